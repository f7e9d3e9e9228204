// HTP tapes with the real processor: the three trapped ROM routines calling into
// the device, the numbered files of a tape without a name (created in the
// working directory, which the fixture moves into a fresh folder), reading at
// and past the end of the file, and the autostart loader.
#include "tape/Htp.h"

#include "TapeFiles.h"
#include "core/Log.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tumo {
namespace {

using test::Bytes;
using test::readFile;
using test::writeFile;

constexpr uint8_t flagZ = Z80::flagZ, flagC = Z80::flagC;

// Port handler that keeps every output.
class PortLog final : public MemoryUnmapped {
public:
    // Appends in the order of the calls, so a test can check both the number of outputs and the
    // last pair of port and value.
    void write(int port, int value) override { outputs.push_back({ port, value }); }
    std::vector<std::pair<int, int>> outputs;
};

// Gives each test 64 KB of plain RAM in place of the ROM, a port log and a processor. A test
// creates its own Htp after SetUp, since the tape lays its traps over the memory that is mapped by
// then. The tapes are local to the tests, so they are gone before the processor they are attached
// to.
class HtpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        // The working directory belongs to the whole process. TearDown goes back to this one
        // before dir's destructor deletes the folder that the test ran in.
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        cpu.map(&ram, 0, 0xFFFF);
        cpu.ports()->map(&ports, 0, 0xFF);
        cpu.reset();
        // CALL pushes its return address to 0xEFFE and 0xEFFF, well away from the code that call()
        // pokes at 0x0100.
        cpu.setSp(0xF000);
        // Each routine's bit-level part is a run of 0xFF bytes; its end is a RET.
        for (uint16_t start : { Htp::readByteAddress, Htp::writeHeaderAddress, Htp::writeByteAddress })
            ram.poke(start, 0xFF);
        // 0xFF is the opcode of RST 38h. If a trap did not take over, the processor would go to
        // 0x0038 and the check of PC in call() would fail. With the trap, execution goes on at the
        // RET.
        for (uint16_t end : { Htp::readByteContinue, Htp::writeHeaderContinue, Htp::writeByteContinue })
            ram.poke(end, 0xC9);
    }
    void TearDown() override { std::filesystem::current_path(previous); }

    // CALL routine; HALT, with A and F as given. Returns the T-states spent.
    uint64_t call(uint16_t routine, uint8_t a = 0, uint8_t f = 0)
    {
        // 0xCD is CALL with the address low byte first, and 0x76 is HALT. The HALT is not
        // executed: it only marks 0x0103 as the place to return to.
        ram.poke(0x0100, 0xCD);
        ram.poke(0x0101, routine & 0xFF);
        ram.poke(0x0102, routine >> 8);
        ram.poke(0x0103, 0x76);
        cpu.setPc(0x0100);
        cpu.setReg16(AF, static_cast<uint16_t>(a << 8 | f));
        const uint64_t before = cycleCount;
        // The first step executes the CALL; the second meets the trap and executes the RET behind
        // it. Two steps therefore end at 0x0103 only if the trap skipped the whole routine.
        cpu.step();
        cpu.step();
        EXPECT_EQ(cpu.pc(), 0x0103) << "the routine did not return";
        return cycleCount - before;
    }
    uint8_t a() const { return static_cast<uint8_t>(cpu.reg16(AF) >> 8); }
    uint8_t f() const { return static_cast<uint8_t>(cpu.reg16(AF)); }

    void save(const Bytes& bytes)
    {
        // The header routine starts a new recording but adds no byte of its own to the file.
        // Leader and sync must therefore be part of bytes when a complete record is wanted.
        call(Htp::writeHeaderAddress);
        for (uint8_t byte : bytes)
            call(Htp::writeByteAddress, byte);
    }

    // Members are destroyed in reverse order, so the processor goes before the RAM and the ports
    // mapped into it, and the folder goes last.
    test::TempDir dir;
    std::filesystem::path previous;
    MemoryRam ram { 0x10000 };
    PortLog ports;
    Z80 cpu;
    Log log;
};

// A whole record: leader, sync, the name "AB", one block of two bytes at 0x4016.
const Bytes record = { 0x00, 0x00, 0xA5, 'A', 'B', 0x00, 0x16, 0x40, 2, 0, 0x11, 0x22, 0x99, 0x00 };

TEST_F(HtpTest, TapeWithoutNameRecordsToTheFirstFreeNumberedFile)
{
    {
        // The inner scope destroys this tape, and with it its traps, before the second tape below
        // takes over the same routines.
        Htp tape(cpu);
        EXPECT_EQ(Tape::instance(), &tape);
        EXPECT_FALSE(tape.hasFile());
        save(record);
        EXPECT_EQ(tape.fileName(), "0000.htp");
        // The fixture writes neither address, so handling the traps must have stored the word
        // 0x06C9 here, low byte first.
        EXPECT_EQ(ram.peek(0x400C), 0xC9);
        EXPECT_EQ(ram.peek(0x400D), 0x06);
        EXPECT_EQ(readFile("0000.htp"), record) << "written as soon as the record is complete";
        // The next recording replaces the same file.
        save({ 'C' });
        EXPECT_EQ(readFile("0000.htp"), record) << "an unfinished recording is not written yet";
        EXPECT_TRUE(tape.finishRecording());
        EXPECT_EQ(readFile("0000.htp"), (Bytes { 'C' }));
        // One output for each recorded byte and none for the header routine: 14 for the record and
        // 1 for the 'C' make 15.
        EXPECT_EQ(ports.outputs.size(), record.size() + 1);
        EXPECT_EQ(ports.outputs.back(), (std::pair<int, int> { 0xFF, 'C' }));
    }
    // A new tape finds 0000.htp taken.
    Htp tape(cpu);
    save({ 'D' });
    EXPECT_EQ(tape.fileName(), "0001.htp");
    EXPECT_TRUE(tape.finishRecording());
    EXPECT_EQ(readFile("0001.htp"), (Bytes { 'D' }));
    EXPECT_EQ(readFile("0000.htp"), (Bytes { 'C' }));
}

// When a recording is written: the record's end, the next recording, a read,
// a rewind, the tape's end; never half of it.
TEST_F(HtpTest, ARecordingReplacesTheFileWholeAtItsEnd)
{
    const Bytes old = { 0x00, 0xA5, 'O', 'L', 'D' };
    // The end action gets the owning pointer, not the tape, so that one case can destroy the tape
    // to end the recording.
    struct Case {
        const char* what;
        Bytes bytes;
        std::function<void(std::unique_ptr<Htp>&)> end;
        bool writtenBeforeTheEnd;
    };
    // In the two-block case the name is empty: 0, 0xA5, 0. Then come address 0x5000, length 1, the
    // data byte 7, one more byte and a 1, which announces another block. That one has address
    // 0x5100, length 1 and the data byte 8, and its closing 0 completes the record. The bytes 1, 2
    // hold no leader or sync, so those recordings stay open until something ends them.
    const Case cases[] = {
        { "a complete record", record, [](auto&) {}, true },
        { "two blocks", { 0, 0xA5, 0, 0, 0x50, 1, 0, 7, 0, 1, 0, 0x51, 1, 0, 8, 0, 0 }, [](auto&) {}, true },
        { "the next recording", { 1, 2 }, [this](auto&) { call(Htp::writeHeaderAddress); }, false },
        { "a read", { 1, 2 }, [this](auto&) { call(Htp::readByteAddress); }, false },
        { "a rewind", { 1, 2 }, [](auto& tape) { tape->rewind(); }, false },
        { "the tape's end", { 1, 2 }, [](auto& tape) { tape.reset(); }, false },
    };
    for (const Case& c : cases) {
        // Puts the old contents back for each case, so that the first check can tell a file not
        // yet written from one replaced too early.
        ASSERT_TRUE(writeFile("t.htp", old));
        auto tape = std::make_unique<Htp>(cpu, "t.htp");
        save(c.bytes);
        EXPECT_EQ(readFile("t.htp"), c.writtenBeforeTheEnd ? c.bytes : old) << c.what;
        c.end(tape);
        EXPECT_EQ(readFile("t.htp"), c.bytes) << c.what;
        EXPECT_EQ(
            std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 1)
            << c.what << ": no temporary file is left";
    }
}

// A recording that cannot be written completely leaves the file as it was.
TEST_F(HtpTest, ARecordingThatCannotBeWrittenLeavesTheOldFile)
{
    const Bytes old = { 0x00, 0xA5, 'O', 'L', 'D' };
    ASSERT_TRUE(writeFile("t.htp", old));
    test::FileSizeLimit limit(100);
    ASSERT_TRUE(limit.ok());
    bool finished;
    std::string reason;
    {
        Htp tape(cpu, "t.htp");
        save(Bytes(500, 0x33));
        const Result result = tape.finishRecording();
        finished = result.ok();
        reason = result.reason();
    }
    limit.lift();
    EXPECT_FALSE(finished);
    EXPECT_NE(reason.find("File too large"), std::string::npos) << reason;
    EXPECT_EQ(readFile("t.htp"), old);
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 1);
    EXPECT_NE(log.text().find("Cannot write t.htp"), std::string_view::npos) << log.text();
}

// Past the end the trap says so with NC (and 0xFF, NZ, as a ROM that ignores
// the flag always read there).
TEST_F(HtpTest, ReadByteGivesTheFileBytesWithZAndCAndThenTheEndWithNC)
{
    ASSERT_TRUE(writeFile("t.htp", { 0x00, 0x42, 0x80 }));
    Htp tape(cpu, "t.htp");
    ASSERT_TRUE(tape.hasFile());
    const uint8_t others = Z80::flagS | Z80::flagY | Z80::flagH | Z80::flagX | Z80::flagP | Z80::flagN;
    const struct {
        uint8_t a;
        bool z, c;
    } expected[] = { { 0x00, true, true }, { 0x42, false, true }, { 0x80, false, true },
        { 0xFF, false, false }, { 0xFF, false, false } };
    for (uint8_t flagsBefore : { uint8_t { 0 }, static_cast<uint8_t>(others | flagZ | flagC) }) {
        tape.rewind();
        for (const auto& e : expected) {
            const uint64_t cycles = call(Htp::readByteAddress, 0x33, flagsBefore);
            EXPECT_EQ(cycles, 17u + 10u) << "the trap costs nothing; only CALL and RET count";
            EXPECT_EQ(a(), e.a);
            EXPECT_EQ((f() & flagZ) != 0, e.z);
            EXPECT_EQ((f() & flagC) != 0, e.c);
            EXPECT_EQ(f() & others, flagsBefore & others);
        }
    }
}

// The write trap's carry says whether the tape took the byte: clear from the
// first byte on when the recording cannot go to its file, and at the byte
// that completes a record when writing the file failed; once clear it stays
// clear for the rest of the recording. The result says why.
TEST_F(HtpTest, WriteByteSaysWhetherTheTapeTookTheByte)
{
    ASSERT_TRUE(std::filesystem::create_directory("folder.htp"));
    struct Case {
        const char* what;
        std::string path;
        size_t refusedFrom; // the first byte written with NC (record.size(): none)
        const char* reason;
    };
    std::vector<Case> cases = {
        { "a file that can be written", "t.htp", record.size(), "" },
        { "a folder", "folder.htp", 0, "is a folder" },
        { "a missing folder", "missing/t.htp", 0, "missing" },
    };
    if (std::filesystem::exists("/dev/full"))
        cases.push_back({ "a full disk", "/dev/full", record.size() - 1, "No space left on device" });
    if (::geteuid() != 0) { // root may write it
        ASSERT_TRUE(writeFile("locked.htp", {}));
        std::filesystem::permissions("locked.htp", std::filesystem::perms::owner_read);
        cases.push_back({ "a file that may not be written", "locked.htp", 0, "Permission denied" });
    }
    const uint8_t others = Z80::flagS | Z80::flagZ | Z80::flagH | Z80::flagP | Z80::flagN;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Htp tape(cpu, c.path);
        call(Htp::writeHeaderAddress);
        for (size_t i = 0; i < record.size(); ++i) {
            call(Htp::writeByteAddress, record[i], others);
            EXPECT_EQ((f() & flagC) != 0, i < c.refusedFrom) << "byte " << i;
            EXPECT_EQ(f() & others, others) << "only the carry changes";
            EXPECT_EQ(a(), record[i]);
        }
        call(Htp::writeByteAddress, 0x55);
        EXPECT_EQ((f() & flagC) != 0, c.refusedFrom == record.size()) << "a byte behind the record";
        const Result result = Tape::instance()->recordingResult();
        EXPECT_EQ(result.ok(), c.refusedFrom == record.size());
        EXPECT_NE(result.reason().find(c.reason), std::string::npos) << result.reason();
        EXPECT_EQ(tape.finishRecording().reason(), result.reason());
    }
    // A byte with no recording begun goes nowhere.
    Htp tape(cpu, "t.htp");
    call(Htp::writeByteAddress, 0x12, flagC);
    EXPECT_FALSE(f() & flagC);
}

// Whoever tells the user takes a recording's failure from the tape: each
// failure is given once, a failed recording after it again, and one nobody
// took yet survives the next recording's start, which begins without it.
TEST_F(HtpTest, EachFailureIsTakenOnce)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    Htp tape(cpu, "/dev/full");
    EXPECT_TRUE(tape.takeRecordingFailure()) << "nothing recorded, nothing failed";
    save(record);
    EXPECT_EQ(tape.takeRecordingFailure().reason(), "No space left on device");
    EXPECT_TRUE(tape.takeRecordingFailure()) << "taken already";
    EXPECT_FALSE(tape.recordingResult()) << "the recording still failed";
    save(record);
    EXPECT_EQ(tape.takeRecordingFailure().reason(), "No space left on device") << "a new failure";
    // An unfinished recording that fails when the next one begins.
    save({ 1, 2 });
    call(Htp::writeHeaderAddress);
    EXPECT_TRUE(tape.recordingResult()) << "the new recording has lost nothing yet";
    EXPECT_EQ(tape.takeRecordingFailure().reason(), "No space left on device");
    EXPECT_TRUE(tape.takeRecordingFailure());
}

TEST_F(HtpTest, FileStaysOpenBetweenRecordingAndReading)
{
    Htp tape(cpu, "new.htp");
    EXPECT_FALSE(tape.hasFile()) << "the file does not exist yet";
    save({ 1, 2, 3 });
    // This read ends the recording, and the position stays behind its three bytes until the
    // rewind.
    call(Htp::readByteAddress);
    EXPECT_EQ(a(), 0xFF) << "reading goes on behind the recording";
    tape.rewind();
    for (uint8_t expected : { 1, 2, 3 }) {
        call(Htp::readByteAddress);
        EXPECT_EQ(a(), expected);
    }
    // A recording begins at the start of the file, wherever reading had got to: the result is 9
    // alone, not 1, 2, 3, 9.
    save({ 9 });
    EXPECT_TRUE(tape.finishRecording());
    EXPECT_EQ(readFile("new.htp"), (Bytes { 9 }));
}

// Reading from a tape without a file changes no register; a byte written
// without a recording is not taken (NC).
TEST_F(HtpTest, WithoutFileTheTrapsSkipTheRoutinesAndChangeNothing)
{
    Htp tape(cpu, "missing.htp");
    cpu.setReg16(BC, 0x1234);
    call(Htp::readByteAddress, 0x5A, 0x81);
    EXPECT_EQ(a(), 0x5A);
    EXPECT_EQ(f(), 0x81);
    call(Htp::writeByteAddress, 0x77, 0x81);
    EXPECT_EQ(f(), 0x80);
    EXPECT_TRUE(ports.outputs.empty());
    EXPECT_EQ(cpu.reg16(BC), 0x1234);
    EXPECT_FALSE(std::filesystem::exists("missing.htp"));
    // The signal path is not used by this tape.
    tape.play();
    tape.writeBit(1);
    EXPECT_EQ(tape.readBit(), 0);
}

TEST_F(HtpTest, WriteErrorsAreLoggedOncePerRecording)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // On Linux, writing to /dev/full fails with "no space left on device", so this recording
    // cannot succeed.
    Htp tape(cpu, "/dev/full");
    save({ 1, 2, 3 });
    EXPECT_FALSE(tape.finishRecording());
    EXPECT_FALSE(tape.finishRecording()) << "the failure stays with the recording";
    const std::string_view text = log.text();
    const std::string line = "Cannot write /dev/full";
    const size_t first = text.find(line);
    ASSERT_NE(first, std::string_view::npos) << text;
    // Searching from one character behind the first hit would find a second report, had the
    // repeated finishRecording() logged one.
    EXPECT_EQ(text.find(line, first + 1), std::string_view::npos) << text;
    save({ 4 });
    EXPECT_FALSE(tape.finishRecording());
    EXPECT_NE(log.text().find(line, first + 1), std::string_view::npos) << "a new recording reports again";
    // The device itself must still be there; replacing it with a regular file would change the
    // type.
    EXPECT_EQ(std::filesystem::status("/dev/full").type(), std::filesystem::file_type::character);
}

TEST_F(HtpTest, DestroyingTheTapeRestoresTheRom)
{
    const uint16_t addresses[] = { Htp::readByteAddress, Htp::writeHeaderAddress, Htp::writeByteAddress };
    auto tape = std::make_unique<Htp>(cpu);
    for (uint16_t address : addresses) {
        EXPECT_TRUE(cpu.readTable[address]->isTrap());
        // The trap sits in the read table in place of the RAM, yet peek() still shows the byte
        // underneath without running the trap.
        EXPECT_EQ(cpu.readTable[address]->peek(address), 0xFF);
    }
    tape.reset();
    for (uint16_t address : addresses)
        EXPECT_EQ(cpu.readTable[address], &ram);
    EXPECT_EQ(Tape::instance(), nullptr);
    // The next tape traps the routines again.
    Htp next(cpu);
    for (uint16_t address : addresses)
        EXPECT_TRUE(cpu.readTable[address]->isTrap());
}

TEST(LoadHtpTest, LoadsBlocksAndStartsProgramsAtTheProgramArea)
{
    Log log;
    test::TempDir dir;
    ASSERT_TRUE(dir.ok());
    const Bytes name { 0x00, 0x00, 0xA5, 'A', 'B', 0x00 };
    const auto file = [&](std::initializer_list<Bytes> blocks) {
        Bytes bytes = name;
        for (const Bytes& block : blocks)
            bytes.insert(bytes.end(), block.begin(), block.end());
        return bytes;
    };
    const struct {
        const char* what;
        Bytes bytes;
        bool loaded;
        uint16_t pc;
        std::vector<std::pair<uint16_t, uint8_t>> memory; // expected bytes
    } cases[] = {
        { "program at 0x4016", file({ { 0x16, 0x40, 3, 0, 1, 2, 3, 0x99, 0x00 } }), true, 0x179D,
            { { 0x4016, 1 }, { 0x4017, 2 }, { 0x4018, 3 } } },
        { "block elsewhere", file({ { 0x00, 0x50, 3, 0, 1, 2, 3, 0x99, 0x00 } }), true, 0x1234,
            { { 0x5000, 1 }, { 0x5002, 3 } } },
        { "lead-in, then two blocks, the last at 0x4016",
            [&] {
                Bytes b { 'x', 'y' };
                Bytes rest = file({ { 0x00, 0x60, 1, 0, 7, 0, 0x01 }, { 0x16, 0x40, 1, 0, 8, 0, 0x00 } });
                b.insert(b.end(), rest.begin(), rest.end());
                return b;
            }(),
            true, 0x179D, { { 0x6000, 7 }, { 0x4016, 8 } } },
        { "program area first, another block last",
            file({ { 0x16, 0x40, 1, 0, 7, 0, 0x01 }, { 0x00, 0x60, 1, 0, 8, 0, 0x00 } }), true, 0x1234,
            { { 0x4016, 7 }, { 0x6000, 8 } } },
        { "block wraps at the top of memory", file({ { 0xFF, 0xFF, 2, 0, 5, 6, 0, 0 } }), true, 0x1234,
            { { 0xFFFF, 5 }, { 0x0000, 6 } } },
        { "continuation byte is the last byte", file({ { 0x00, 0x50, 1, 0, 1, 0, 0x01 } }), true, 0x1234,
            { { 0x5000, 1 }, { 0x6000, 0x00 } } },
        { "starts with the sync byte", { 0xA5, 'A', 0x00, 0x00, 0x50, 1, 0, 1, 0, 0 }, false, 0x1234, {} },
        { "ends in the leader", { 'x', 0x00, 0x00, 0x00 }, false, 0x1234, {} },
        { "no sync after the leader", { 0x00, 0x00, 0x5A, 'A', 0x00, 0x00, 0x50, 1, 0, 1, 0, 0 }, false,
            0x1234, {} },
        { "empty", {}, false, 0x1234, {} },
        { "ends after the name", file({}), false, 0x1234, {} },
        { "ends inside the first block header", file({ { 0x00, 0x50, 1 } }), false, 0x1234, {} },
        { "ends inside a later block header", file({ { 0x00, 0x50, 1, 0, 1, 0, 0x01, 0x00, 0x60 } }), false,
            0x1234, {} },
        { "ends inside the data", file({ { 0x00, 0x50, 4, 0, 1, 2 } }), false, 0x1234, {} },
        { "ends before the check byte", file({ { 0x16, 0x40, 2, 0, 1, 2 } }), false, 0x1234, {} },
        { "ends before the continuation byte", file({ { 0x16, 0x40, 2, 0, 1, 2, 3 } }), false, 0x1234, {} },
        { "a later block ends inside its data",
            file({ { 0x00, 0x60, 1, 0, 7, 7, 0x01 }, { 0x16, 0x40, 0, 1, 8 } }), false, 0x1234, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryRam ram(0x10000);
        Z80 cpu;
        cpu.map(&ram, 0, 0xFFFF);
        cpu.setPc(0x1234);
        const std::string path = dir / "load.htp";
        ASSERT_TRUE(writeFile(path, c.bytes));
        MemoryRam untouched(0x10000);
        EXPECT_EQ(loadHtp(path, cpu).ok(), c.loaded);
        EXPECT_EQ(cpu.pc(), c.pc);
        if (!c.loaded) {
            EXPECT_TRUE(std::equal(ram.storage(0), ram.storage(0x10000), untouched.storage(0)));
            EXPECT_NE(log.text().find("Cannot load tape file"), std::string_view::npos) << log.text();
            continue;
        }
        for (const auto& [address, value] : c.memory)
            EXPECT_EQ(ram.peek(address), value) << "at " << address;
    }
    Z80 cpu;
    EXPECT_FALSE(loadHtp(dir / "missing.htp", cpu));
}

// Sources that are no tape: refused at once, memory untouched.
TEST(LoadHtpTest, EndlessEmptyAndFolderSourcesLoadNothing)
{
    test::TempDir dir;
    ASSERT_TRUE(dir.ok());
    // The fifo has no writer, so an ordinary blocking open for reading would wait forever and hang
    // the test.
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.htp").c_str(), 0600), 0);
    for (const std::string& source : { std::string("/dev/zero"), dir / "fifo.htp", dir.path().string() }) {
        MemoryRam ram(0x10000);
        Z80 cpu;
        cpu.map(&ram, 0, 0xFFFF);
        cpu.setPc(0x1234);
        EXPECT_FALSE(loadHtp(source, cpu)) << source;
        EXPECT_EQ(cpu.pc(), 0x1234) << source;
    }
}

} // namespace
} // namespace tumo
