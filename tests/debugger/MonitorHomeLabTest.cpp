// Scripted monitor sessions against the real HomeLab 4 with its built-in
// firmware: dumps and listings over the 64 KB setup's banks, registers, reset
// and restart, ROM and character set loads, tapes, binary loads and saves, and
// breakpoints and watchpoints on a running machine.
#include "debugger/Monitor.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "firmware/Firmware.h"
#include "machines/HomeLab.h"
#include "machines/Keyboard.h"
#include "tape/Htp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace tumo {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr const char* welcome = "Welcome to the monitor!\nType ? for help!\n";
constexpr uint16_t programStart = 0x4100;
constexpr uint16_t results = 0x4200;

void writeBytes(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

std::string hex4(int value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

// One dump line as the monitor prints it, built from the bytes expected there.
std::string dumpLine(int address, const Bytes& bytes)
{
    std::string line = " " + hex4(address) + ": ";
    char cell[8];
    for (size_t offset = 0; offset < 16; ++offset) {
        std::snprintf(cell, sizeof cell, offset == 8 ? " %02X " : "%02X ", bytes[offset]);
        line += cell;
    }
    line += ':';
    for (size_t offset = 0; offset < 16; ++offset)
        line += bytes[offset] >= 0x20 && bytes[offset] <= 0x7A ? static_cast<char>(bytes[offset]) : '.';
    return line + "\n";
}

// One listing line: address, the instruction's bytes in a fixed-width column, mnemonic.
std::string listLine(int address, const Bytes& bytes, const std::string& mnemonic)
{
    std::string line = " " + hex4(address) + " ";
    char cell[8];
    for (uint8_t byte : bytes) {
        std::snprintf(cell, sizeof cell, "%02X ", byte);
        line += cell;
    }
    return line + std::string(3 * (4 - bytes.size()), ' ') + mnemonic + "\n";
}

std::string firstLine(const std::string& text)
{
    return text.substr(0, text.find('\n') + 1);
}

size_t count(const std::string& text, const std::string& part)
{
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

std::string hitText(int address)
{
    return "Breakpoint at " + hex4(address) + " reached!\n";
}

Bytes romBytes(const auto& image, size_t from, size_t length)
{
    return Bytes(image.begin() + static_cast<std::ptrdiff_t>(from),
        image.begin() + static_cast<std::ptrdiff_t>(from + length));
}

// The process-wide cycle count starts from zero for every test, before the
// machine is built (which resets the budget and the tape level itself).
struct ClockReset {
    ClockReset() { cycleCount = 0; }
};

// A fresh folder that is the working directory while the test runs, so that
// anything a tape device records by itself lands there; the previous working
// directory comes back afterwards.
class ScratchFolder {
public:
    ScratchFolder()
        : previous(fs::current_path())
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "-" + test->name();
        std::replace(name.begin(), name.end(), '/', '-');
        path
            = fs::temp_directory_path() / ("tumo-monitor-homelab-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(path);
        fs::create_directories(path);
        fs::current_path(path);
    }
    ~ScratchFolder()
    {
        std::error_code error;
        fs::current_path(previous, error);
        fs::remove_all(path, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string file(const std::string& name) const { return (path / name).string(); }

private:
    fs::path previous;
    fs::path path;
};

class MonitorHomeLabTest : public ::testing::Test {
protected:
    MonitorHomeLabTest() { monitor.setHostCommandsEnabled(false); }

    // Opens the monitor from the menu, types the lines and returns its answers
    // after the greeting.
    std::string reply(const std::vector<std::string>& lines)
    {
        console->add(lines);
        monitor.enter(nullptr);
        std::string text = console->takeOutput();
        EXPECT_EQ(text.substr(0, std::string(welcome).size()), welcome);
        return text.substr(std::min(text.size(), std::string(welcome).size()));
    }

    // An output to a port, as the processor's OUT does it.
    void selectBank(int bank)
    {
        int port = bank ? 0x80 : 0x00;
        cpu().ports()->writeTable[port]->write(port, 0);
    }
    int bank() { return machine.memoryBanks().current ? 1 : 0; }

    // Puts code into RAM, starts it there and runs frames until done says so
    // (three at most); the code ends in a loop on itself.
    void runProgram(const Bytes& code, const std::function<bool()>& done)
    {
        for (size_t offset = 0; offset < code.size(); ++offset)
            machine.mainRam().poke(programStart + static_cast<int>(offset), code[offset]);
        cpu().setPc(programStart);
        for (int frame = 0; frame < 3; ++frame) {
            machine.runFrame(false);
            if (done())
                break;
        }
        EXPECT_EQ(cpu().pc(), programStart + code.size() - 2) << "the program ran to its final loop";
    }

    void runProgram(const Bytes& code)
    {
        runProgram(code, [] { return false; });
    }

    int ram(int address) { return machine.mainRam().peek(address); }
    Cpu& cpu() { return *machine.cpu(); }

    ClockReset clocks;
    Log log;
    ScratchFolder folder;
    Keyboard keys { keyboardSize };
    HomeLab machine { &keys };
    ConsoleScripted* console = new ConsoleScripted;
    Monitor monitor { std::unique_ptr<Console>(console), &machine, machine.cpu() };
};

TEST_F(MonitorHomeLabTest, DumpPeeksAndListingReadsInBothBanks)
{
    for (int offset = 0; offset < 16; ++offset) {
        machine.mainRam().poke(0x2000 + offset, 0x10 + offset);
        machine.mainRam().poke(0xC000 + offset, 0x20 + offset);
        machine.mainRam().poke(0xF000 + offset, 0x50 + offset);
        machine.ioArea().poke(offset, 0x60 + offset);
        machine.video().poke(offset, 'A' + offset);
    }
    machine.mainRam().poke(0xE000, 0x3E); // ld a,05h
    machine.mainRam().poke(0xE001, 0x05);
    for (int offset = 2; offset < 16; ++offset)
        machine.mainRam().poke(0xE000 + offset, 0x30 + offset);
    auto ramBytes = [&](int from) {
        Bytes bytes;
        for (int offset = 0; offset < 16; ++offset)
            bytes.push_back(static_cast<uint8_t>(machine.mainRam().peek(from + offset)));
        return bytes;
    };
    Bytes ioStore, videoCells;
    for (int offset = 0; offset < 16; ++offset) {
        ioStore.push_back(static_cast<uint8_t>(0x60 + offset));
        videoCells.push_back(static_cast<uint8_t>('A' + offset));
    }
    const auto& rom = firmware::homeLabSystemRom;

    struct Case {
        int bank;
        int screenMode;
        std::string line;
        std::string first;
    };
    const std::vector<Case> cases {
        { 0, 0, "m 0000", dumpLine(0x0000, romBytes(rom, 0x0000, 16)) },
        { 0, 0, "m 2000", dumpLine(0x2000, romBytes(rom, 0x2000, 16)) },
        // The tape trap serves fetches; peek shows the ROM's own bytes.
        { 0, 0, "m 0670", dumpLine(0x0670, romBytes(rom, 0x0670, 16)) },
        { 0, 0, "m C000", dumpLine(0xC000, ramBytes(0xC000)) },
        { 0, 0, "m E000", dumpLine(0xE000, ramBytes(0xE000)) },
        { 0, 0, "m F000", dumpLine(0xF000, ramBytes(0xF000)) },
        { 0, 0, "d E000", listLine(0xE000, { 0x3E, 0x05 }, "ld a,05h") },
        // A data read of a trapped address gives the byte at its continuation.
        { 0, 0, "d " + hex4(Htp::readByteAddress),
            listLine(Htp::readByteAddress, { rom[Htp::readByteContinue] }, "ret") },
        { 1, 0, "m 2000", dumpLine(0x2000, ramBytes(0x2000)) },
        { 1, 0, "m C000", dumpLine(0xC000, romBytes(rom, 0x3000, 16)) },
        { 1, 0, "m D000", dumpLine(0xD000, romBytes(firmware::homeLabExtensionRom, 0, 16)) },
        // The I/O store, not the keyboard rows a read reaches.
        { 1, 0, "m E000", dumpLine(0xE000, ioStore) },
        { 1, 0, "m F000", dumpLine(0xF000, videoCells) },
        { 1, 0, "m F800", dumpLine(0xF800, videoCells) },
        { 1, 1, "m F000", dumpLine(0xF000, videoCells) },
        // Keyboard row 0 with no key down.
        { 1, 0, "d E000", listLine(0xE000, { 0xFF }, "rst 38h") },
        { 1, 0, "d F000", listLine(0xF000, { 'A' }, "ld b,c") },
        // In 32 columns the processor reaches the odd cell.
        { 1, 1, "d F000", listLine(0xF000, { 'B' }, "ld b,d") },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.line + " in bank " + std::to_string(test.bank) + ", screen mode "
            + std::to_string(test.screenMode));
        selectBank(test.bank);
        machine.setScreenMode(test.screenMode);
        std::string text = reply({ test.line });
        EXPECT_EQ(firstLine(text), test.first);
        EXPECT_EQ(count(text, "\n"), test.line[0] == 'm' ? 20u : 18u);
    }
    machine.setScreenMode(0);
}

TEST_F(MonitorHomeLabTest, DumpOfTheIoAreaLeavesTheAddressLineAloneAndListingMovesIt)
{
    selectBank(1);
    EXPECT_EQ(machine.ioArea().lastAddress, 0);
    reply({ "m E080" });
    EXPECT_EQ(machine.ioArea().lastAddress, 0) << "peek has no side effects";
    reply({ "d E080" });
    EXPECT_EQ(machine.ioArea().lastAddress & 0x80, 0x80) << "the listing reads like the processor";
}

TEST_F(MonitorHomeLabTest, RestartClearsRamToItsPatternAndResetKeepsIt)
{
    selectBank(1);
    machine.mainRam().poke(0x9000, 0x12);
    machine.mainRam().poke(0x9001, 0x34);
    machine.secondRam().poke(0x0100, 0x56);

    std::string text = reply({ "reset", "reg" });
    ASSERT_EQ(text.substr(0, 20), "Machine soft reset.\n");
    EXPECT_EQ(ram(0x9000), 0x12);
    EXPECT_EQ(ram(0x9001), 0x34);
    // The warm start ran to its prompt: PC in the ROM, the stack below the top of RAM.
    EXPECT_LT(cpu().pc(), 0x2000);
    EXPECT_GT(cpu().reg16(SP), 0xBF00);
    EXPECT_LE(cpu().reg16(SP), 0xC000);
    EXPECT_NE(text.find(",IP:" + hex4(cpu().pc()) + ","), std::string::npos) << text;
    EXPECT_NE(text.find(",NMI:0,INT:0 |FL:"), std::string::npos) << text;

    // The warm start clears the screen; restart leaves it.
    machine.video().poke(0x7FF, 0x78);
    text = reply({ "restart", "reg" });
    ASSERT_EQ(text.substr(0, 17), "Machine restart.\n");
    EXPECT_EQ(ram(0x9000), 0x00);
    EXPECT_EQ(ram(0x9001), 0xFF);
    EXPECT_EQ(machine.secondRam().peek(0x0100), 0x00);
    EXPECT_EQ(machine.video().peek(0x7FF), 0x78) << "video RAM survives";
    EXPECT_EQ(bank(), 1) << "so does the bank";
    std::string registers = text.substr(17);
    EXPECT_EQ(registers.substr(0, 8), "AF:FFFF,");
    EXPECT_NE(registers.find(",IP:0000,R:00|SZ-H-PNC\n"), std::string::npos) << registers;
    EXPECT_NE(registers.find(",SP:FFFF,I:00,NMI:0,INT:0 |FL:11111111\n"), std::string::npos) << registers;
    EXPECT_EQ(count(registers, "\n"), 2u);
}

TEST_F(MonitorHomeLabTest, RomLoadsReportTheirOutcome)
{
    Bytes system(0x4000), characters(0x800);
    for (size_t cell = 0; cell < system.size(); ++cell)
        system[cell] = static_cast<uint8_t>(cell * 7 + 3);
    for (size_t cell = 0; cell < characters.size(); ++cell)
        characters[cell] = static_cast<uint8_t>(cell * 5 + 1);
    writeBytes(folder.file("system.rom"), system);
    writeBytes(folder.file("chars.rom"), characters);
    writeBytes(folder.file("empty.rom"), {});
    fs::create_directory(folder.file("folder"));
    const Bytes builtinSystem(firmware::homeLabSystemRom.begin(), firmware::homeLabSystemRom.end());
    const Bytes builtinCharacters(firmware::characterRom.begin(), firmware::characterRom.end());

    struct Case {
        std::string line;
        std::string text;
        bool systemRom;
        const Bytes* contents;
    };
    const std::vector<Case> cases {
        { "loadrom " + folder.file("system.rom"), "ROM loaded successfully.\n", true, &system },
        { "loadrom " + folder.file("missing.rom"), "Error loading ROM.\n", true, &builtinSystem },
        { "loadcharset " + folder.file("chars.rom"), "Character ROM loaded.\n", false, &characters },
        { "loadcharset " + folder.file("missing.rom"), "Error loading character ROM.\n", false,
            &builtinCharacters },
        // An empty file or a folder is no ROM image: the built-in one stays.
        { "loadrom " + folder.file("empty.rom"), "Error loading ROM.\n", true, &builtinSystem },
        { "loadrom " + folder.file("folder"), "Error loading ROM.\n", true, &builtinSystem },
        { "loadcharset " + folder.file("empty.rom"), "Error loading character ROM.\n", false,
            &builtinCharacters },
        { "loadcharset " + folder.file("folder"), "Error loading character ROM.\n", false,
            &builtinCharacters },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.line);
        machine.mainRam().poke(0x9000, 0x12);
        cpu().setPc(0x1234);
        EXPECT_EQ(reply({ test.line }), test.text);
        MemoryRom& rom = test.systemRom ? machine.systemMemory() : machine.characterMemory();
        ASSERT_EQ(static_cast<size_t>(rom.size()), test.contents->size());
        EXPECT_TRUE(std::equal(test.contents->begin(), test.contents->end(), rom.storage(0)));
        // A system ROM load restarts the machine, with or without the file.
        EXPECT_EQ(cpu().pc(), test.systemRom ? 0 : 0x1234);
        EXPECT_EQ(ram(0x9000), test.systemRom ? 0x00 : 0x12);
    }
}

TEST_F(MonitorHomeLabTest, RomLoadsWithoutAFileRestoreTheBuiltInImages)
{
    writeBytes(folder.file("system.rom"), Bytes(0x4000, 0x11));
    writeBytes(folder.file("chars.rom"), Bytes(0x800, 0x22));
    EXPECT_EQ(reply({ "loadrom " + folder.file("system.rom"), "loadrom" }),
        "ROM loaded successfully.\nSystem ROM restored.\n");
    EXPECT_TRUE(std::equal(firmware::homeLabSystemRom.begin(), firmware::homeLabSystemRom.end(),
        machine.systemMemory().storage(0)));
    EXPECT_EQ(reply({ "loadcharset " + folder.file("chars.rom"), "loadcharset" }),
        "Character ROM loaded.\nCharacter ROM restored.\n");
    EXPECT_TRUE(std::equal(
        firmware::characterRom.begin(), firmware::characterRom.end(), machine.characterMemory().storage(0)));
}

// Reads two tape bytes through the ROM into the results.
const Bytes readTwoBytes {
    0x31, 0xF0, 0xBF, // ld sp,0bff0h
    0xCD, 0x7C, 0x06, // call 067ch
    0x32, 0x00, 0x42, // ld (4200h),a
    0xCD, 0x7C, 0x06, // call 067ch
    0x32, 0x01, 0x42, // ld (4201h),a
    0x18, 0xFE, //       jr $
};

TEST_F(MonitorHomeLabTest, AttachAndDetachAnHtpFile)
{
    const std::string path = folder.file("game.htp");
    writeBytes(path, { 0x42, 0x43, 0x44, 0x45 });

    EXPECT_EQ(reply({ "attach " + path }), "");
    auto* htp = dynamic_cast<Htp*>(machine.tapeDevice());
    ASSERT_NE(htp, nullptr);
    EXPECT_EQ(htp->fileName(), path);
    EXPECT_TRUE(htp->hasFile());
    runProgram(readTwoBytes);
    EXPECT_EQ(ram(results), 0x42);
    EXPECT_EQ(ram(results + 1), 0x43);

    // Detaching closes signal images only: the HTP file stays and reads on.
    EXPECT_EQ(reply({ "detach" }), "");
    EXPECT_EQ(machine.tapeDevice(), htp);
    runProgram(readTwoBytes);
    EXPECT_EQ(ram(results), 0x44);
    EXPECT_EQ(ram(results + 1), 0x45);

    // Attaching again starts the file over; without a file name nothing changes.
    EXPECT_EQ(reply({ "a " + path, "attach" }), "");
    runProgram(readTwoBytes);
    EXPECT_EQ(ram(results), 0x42);

    // A missing file gives a tape without one, said nowhere; reads leave A alone.
    EXPECT_EQ(reply({ "attach " + folder.file("missing.htp") }), "");
    htp = dynamic_cast<Htp*>(machine.tapeDevice());
    ASSERT_NE(htp, nullptr);
    EXPECT_FALSE(htp->hasFile());
    machine.mainRam().poke(results, 0x99);
    runProgram(readTwoBytes);
    EXPECT_NE(ram(results), 0x42);
}

TEST_F(MonitorHomeLabTest, LoadBinaryPokesWhereEachHandlerTakesTheOffset)
{
    const Bytes file { 0xA1, 0xA2, 0xA3, 0xA4 };
    writeBytes(folder.file("data.bin"), file);

    struct Case {
        int bank;
        int address;
        MemoryRom* handler;
        int offset; // where the handler takes the bytes; -1 for nowhere
    };
    const std::vector<Case> cases {
        { 0, 0x8000, &machine.mainRam(), 0x8000 },
        { 0, 0xE000, &machine.mainRam(), 0xE000 },
        { 1, 0x2000, &machine.mainRam(), 0x2000 },
        // The 16 KB ROM takes debugger writes below its size.
        { 0, 0x1000, &machine.systemMemory(), 0x1000 },
        { 0, 0x3FFC, &machine.systemMemory(), 0x3FFC },
        // The 4 KB ROMs of bank 1 see offsets far beyond their cells.
        { 1, 0xC000, &machine.mirrorRom(), -1 },
        { 1, 0xD000, &machine.extensionMemory(), -1 },
        // The I/O store is indexed by the address's low twelve bits.
        { 1, 0xE010, &machine.ioArea(), 0x010 },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE("loadbin at " + hex4(test.address) + " in bank " + std::to_string(test.bank));
        selectBank(test.bank);
        MemoryRom& handler = *test.handler;
        Bytes before(static_cast<size_t>(handler.size()));
        for (int cell = 0; cell < handler.size(); ++cell)
            before[static_cast<size_t>(cell)] = static_cast<uint8_t>(handler.peek(cell));
        EXPECT_EQ(reply({ "loadbin " + folder.file("data.bin") + " " + hex4(test.address) }), "");
        Bytes expected = before;
        if (test.offset >= 0)
            std::copy(file.begin(), file.end(), expected.begin() + test.offset);
        for (int cell = 0; cell < handler.size(); ++cell)
            ASSERT_EQ(handler.peek(cell), expected[static_cast<size_t>(cell)]) << "cell " << hex4(cell);
    }

    // Loading stops at the end of the address space.
    selectBank(0);
    machine.mainRam().poke(0x0000, 0x11);
    machine.mainRam().poke(0x0001, 0x22);
    reply({ "loadbin " + folder.file("data.bin") + " FFFE" });
    EXPECT_EQ(ram(0xFFFE), 0xA1);
    EXPECT_EQ(ram(0xFFFF), 0xA2);
    EXPECT_EQ(ram(0x0000), 0x11);
    EXPECT_EQ(ram(0x0001), 0x22);
}

TEST_F(MonitorHomeLabTest, LoadBinaryLeavesVideoRamAloneAtItsProcessorAddresses)
{
    writeBytes(folder.file("data.bin"), { 0xA1, 0xA2, 0xA3, 0xA4 });
    selectBank(1);
    for (int cell = 0; cell < 4; ++cell)
        machine.video().poke(cell, 0x20);
    reply({ "loadbin " + folder.file("data.bin") + " F000" });
    for (int cell = 0; cell < 4; ++cell)
        EXPECT_EQ(machine.video().peek(cell), 0x20);
}

TEST_F(MonitorHomeLabTest, SaveBinaryWritesThePeekedBytes)
{
    for (int cell = 0; cell < 0x800; ++cell)
        machine.video().poke(cell, cell * 3);
    const auto& rom = firmware::homeLabSystemRom;
    Bytes videoTail;
    for (int cell = 0x7F0; cell < 0x800; ++cell)
        videoTail.push_back(static_cast<uint8_t>(cell * 3));

    struct Case {
        int bank;
        std::string range;
        Bytes expected;
    };
    const std::vector<Case> cases {
        { 0, "0000 00FF", romBytes(rom, 0x0000, 0x100) },
        // The tape traps do not show in a saved image.
        { 0, "0660 06EF", romBytes(rom, 0x0660, 0x90) },
        { 0, "2000 3FFF", romBytes(rom, 0x2000, 0x2000) },
        { 1, "C000 C0FF", romBytes(rom, 0x3000, 0x100) },
        { 1, "D000 D00F", romBytes(firmware::homeLabExtensionRom, 0, 16) },
        { 1, "FFF0 FFFF", videoTail },
        { 0, "0010 000F", {} },
    };
    int serial = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE("savebin " + test.range + " in bank " + std::to_string(test.bank));
        selectBank(test.bank);
        const std::string path = folder.file("save" + std::to_string(serial++) + ".bin");
        EXPECT_EQ(reply({ "savebin " + path + " " + test.range }), "");
        ASSERT_TRUE(fs::exists(path));
        EXPECT_EQ(readBytes(path), test.expected);
    }
}

// A file command that fails says so with the reason, and leaves the machine
// and the files as they were.
TEST_F(MonitorHomeLabTest, FailedFileCommandsSayWhy)
{
    fs::create_directory(folder.file("folder.bin"));
    fs::create_directory(folder.file("folder.htp"));
    writeBytes(folder.file("bad.wav"), { 'n', 'o', ' ', 'R', 'I', 'F', 'F' });
    const struct {
        std::string line;
        std::string said;
    } cases[] = {
        { "savebin " + folder.file("no/such.bin") + " 0000 000F",
            "Cannot save " + folder.file("no/such.bin") + ": folder " + folder.file("no")
                + ": No such file or directory.\n" },
        { "savebin " + folder.file("folder.bin") + " 0000 000F",
            "Cannot save " + folder.file("folder.bin") + ": is a folder.\n" },
        { "loadbin " + folder.file("missing.bin") + " 5000",
            "Cannot load " + folder.file("missing.bin") + ": No such file or directory.\n" },
        { "loadbin " + folder.file("folder.bin") + " 5000",
            "Cannot load " + folder.file("folder.bin") + ": is a folder.\n" },
        { "attach " + folder.file("missing.raw"),
            "Cannot attach " + folder.file("missing.raw") + ": No such file or directory.\n" },
        { "attach " + folder.file("bad.wav"),
            "Cannot attach " + folder.file("bad.wav") + ": it is not a RIFF file.\n" },
        // An HTP file that is there but cannot be read is no tape; a missing one is.
        { "attach " + folder.file("folder.htp"),
            "Cannot attach " + folder.file("folder.htp") + ": is a folder.\n" },
    };
    const Bytes before = readBytes(folder.file("bad.wav"));
    machine.mainRam().poke(0x5000, 0x77);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(reply({ c.line }), c.said);
    }
    EXPECT_EQ(machine.mainRam().peek(0x5000), 0x77);
    EXPECT_EQ(readBytes(folder.file("bad.wav")), before);
    EXPECT_TRUE(fs::is_directory(folder.file("folder.bin")));
    EXPECT_FALSE(fs::exists(folder.file("no")));
}

// A line longer than a command line may be is refused whole: cut to fit, it
// could do something other than what was typed.
TEST_F(MonitorHomeLabTest, OverLongLinesAreRefusedWhole)
{
    const std::string refused = "Line too long: a command line holds at most 254 characters; nothing done.\n";
    const std::string longName = folder.file(std::string(300, 'x') + ".bin");
    const struct {
        std::string line;
        bool runs;
    } cases[] = {
        { "savebin " + longName + " 0000 000F", false },
        { "m" + std::string(253, ' ') + "4000", false },
        { "reg" + std::string(251, ' '), true },
        { "reg" + std::string(252, ' '), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.line.size() + 1) + " characters with the line end");
        const std::string said = reply({ c.line });
        if (c.runs)
            EXPECT_NE(said.find("AF:"), std::string::npos) << said;
        else
            EXPECT_EQ(said, refused);
    }
    EXPECT_TRUE(fs::is_empty(folder.file("")));
}

TEST_F(MonitorHomeLabTest, BreakpointOnTheWarmStartStopsARunningFrame)
{
    // Boot to the prompt first.
    machine.restart();
    for (int frame = 0; frame < 3; ++frame)
        machine.runFrame(false);
    const int outputVector
        = ram(firmware::homeLab::outputVector) | ram(firmware::homeLab::outputVector + 1) << 8;
    machine.mainRam().poke(firmware::homeLab::outputVector, 0);
    machine.mainRam().poke(firmware::homeLab::outputVector + 1, 0);

    const uint16_t warmStart = firmware::homeLab::warmStart;
    EXPECT_EQ(reply({ "b " + hex4(warmStart) }), "Breakpoint at " + hex4(warmStart) + " now set.\n");
    console->add({ "reg", "m " + hex4(warmStart), "x" });
    // The Reset key: the NMI line stays up while frames run.
    cpu().setNmi(true);
    for (int frame = 0; frame < 3 && console->output().empty(); ++frame)
        machine.runFrame(false);
    ASSERT_FALSE(console->output().empty()) << "the breakpoint fired";
    std::string text = console->takeOutput();
    EXPECT_EQ(text.substr(0, 28), hitText(warmStart));
    EXPECT_NE(text.find(",IP:0066,"), std::string::npos) << text;
    EXPECT_NE(text.find(",NMI:1,"), std::string::npos) << text;
    EXPECT_NE(text.find(dumpLine(warmStart, romBytes(firmware::homeLabSystemRom, warmStart, 16))),
        std::string::npos)
        << text;
    EXPECT_EQ(console->pendingLines(), 0u);
    EXPECT_EQ(console->closeCount, 2);

    // Going on from the fetch runs the warm start to its end.
    for (int frame = 0; frame < 3; ++frame)
        machine.runFrame(false);
    cpu().setNmi(false);
    EXPECT_EQ(console->takeOutput(), "") << "one NMI, one hit";
    EXPECT_EQ(
        ram(firmware::homeLab::outputVector) | ram(firmware::homeLab::outputVector + 1) << 8, outputVector);
    EXPECT_LE(cpu().reg16(SP), 0xC000);
    EXPECT_GT(cpu().reg16(SP), 0xBF00);
}

TEST_F(MonitorHomeLabTest, BreakpointOnATapeTrapWrapsTheTrapBeforeAndAfterReattaching)
{
    const std::string path = folder.file("tape.htp");
    const Bytes tape { 0x5C, 0x3D, 0x00, 0x01 };
    Bytes recorded(256, 0x00);
    recorded.push_back(0xA5);

    struct Case {
        uint16_t address;
        Bytes program;
        size_t hits;
        std::function<void()> check;
    };
    const std::vector<Case> cases {
        { Htp::readByteAddress, { 0x31, 0xF0, 0xBF, 0xCD, 0x7C, 0x06, 0x32, 0x00, 0x42, 0x18, 0xFE }, 1,
            [&] { EXPECT_EQ(ram(results), tape[0]) << "each attach starts at the first byte"; } },
        { Htp::writeHeaderAddress, { 0x31, 0xF0, 0xBF, 0xCD, 0xAD, 0x06, 0x18, 0xFE }, 1,
            [&] {
                EXPECT_EQ(ram(Htp::outputVector), Htp::outputEntry & 0xFF);
                EXPECT_EQ(ram(Htp::outputVector + 1), Htp::outputEntry >> 8);
                EXPECT_TRUE(machine.finishRecording()) << "a recording is written when it ends";
                EXPECT_EQ(readBytes(path), recorded);
            } },
        // Leader, sync and one byte of its own: every call is a hit.
        { Htp::writeByteAddress,
            { 0x31, 0xF0, 0xBF, 0xCD, 0xAD, 0x06, 0x3E, 0x5A, 0xCD, 0xCC, 0x06, 0x18, 0xFE }, 258,
            [&] {
                Bytes expected = recorded;
                expected.push_back(0x5A);
                EXPECT_TRUE(machine.finishRecording());
                EXPECT_EQ(readBytes(path), expected);
            } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE("breakpoint at " + hex4(test.address));
        writeBytes(path, tape);
        const std::string set = "Breakpoint at " + hex4(test.address) + " now set.\n";
        EXPECT_EQ(reply({ "attach " + path, "b " + hex4(test.address) }), set);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round ? "after re-attaching" : "first attach");
            runProgram(
                test.program, [&] { return count(console->output(), hitText(test.address)) >= test.hits; });
            std::string text = console->takeOutput();
            EXPECT_EQ(count(text, hitText(test.address)), test.hits);
            EXPECT_EQ(count(text, "\n"), test.hits) << "nothing but the hits";
            auto* htp = dynamic_cast<Htp*>(machine.tapeDevice());
            ASSERT_NE(htp, nullptr);
            EXPECT_EQ(htp->fileName(), path);
            test.check();
            // Attaching again rebuilds the traps under the breakpoint; leaving the
            // monitor puts the breakpoint back in front of them.
            writeBytes(path, tape);
            reply({ "attach " + path });
        }
        EXPECT_EQ(reply({ "rmb" }), "All breakpoints removed.\n");
        // Without the breakpoint the trap alone serves the routine.
        runProgram(test.program);
        EXPECT_EQ(console->takeOutput(), "");
        test.check();
    }
}

TEST_F(MonitorHomeLabTest, ReattachingInsideATrapHitKeepsTheBreakpointAndStartsTheTapeOver)
{
    const std::string path = folder.file("tape.htp");
    writeBytes(path, { 0x5C, 0x3D });
    EXPECT_EQ(reply({ "attach " + path, "b 067C" }), "Breakpoint at 067C now set.\n");
    // The trap of the first call has served before the monitor opens.
    console->add({ "attach " + path, "x" });
    runProgram(readTwoBytes, [&] { return count(console->output(), hitText(0x067C)) >= 2; });
    EXPECT_EQ(console->takeOutput(), hitText(0x067C) + hitText(0x067C));
    EXPECT_EQ(ram(results), 0x5C);
    EXPECT_EQ(ram(results + 1), 0x5C) << "the second call read the new tape's first byte";
}

TEST_F(MonitorHomeLabTest, WatchpointInTheBankedAreaFiresInEitherBank)
{
    machine.mainRam().poke(0xC000, 0x77);
    machine.mirrorRom().poke(0, 0x6A);
    EXPECT_EQ(reply({ "w C000" }), "Watchpoint at C000 now set.\n");
    const Bytes program {
        0x31, 0xF0, 0xBF, // ld sp,0bff0h
        0xD3, 0x00, //       out (00h),a: bank 0
        0x3A, 0x00, 0xC0, // ld a,(0c000h): RAM
        0x32, 0x00, 0x42, // ld (4200h),a
        0xD3, 0x80, //       out (80h),a: bank 1
        0x3A, 0x00, 0xC0, // ld a,(0c000h): ROM copy
        0x32, 0x01, 0x42, // ld (4201h),a
        0x3E, 0x99, //       ld a,99h
        0x32, 0x00, 0xC0, // ld (0c000h),a: into the ROM copy, which ignores it
        0xD3, 0x00, //       out (00h),a
        0x32, 0x00, 0xC0, // ld (0c000h),a: RAM
        0x18, 0xFE, //       jr $
    };
    // Inside the first two hits the dump shows the bank the program selected.
    console->add({ "m C000", "x", "m C000", "x" });
    runProgram(program, [&] { return count(console->output(), hitText(0xC000)) >= 4; });
    std::string text = console->takeOutput();
    EXPECT_EQ(count(text, hitText(0xC000)), 4u);
    Bytes ramBytes { 0x77 }, mirrorBytes = romBytes(firmware::homeLabSystemRom, 0x3000, 16);
    mirrorBytes[0] = 0x6A;
    for (int offset = 1; offset < 16; ++offset)
        ramBytes.push_back(static_cast<uint8_t>(ram(0xC000 + offset)));
    const std::string firstHit = hitText(0xC000) + dumpLine(0xC000, ramBytes);
    const std::string secondHit = hitText(0xC000) + dumpLine(0xC000, mirrorBytes);
    EXPECT_EQ(text.substr(0, firstHit.size()), firstHit);
    size_t second = text.find(hitText(0xC000), 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(text.substr(second, secondHit.size()), secondHit);
    EXPECT_EQ(text.substr(text.size() - 2 * hitText(0xC000).size()), hitText(0xC000) + hitText(0xC000));
    EXPECT_EQ(ram(results), 0x77);
    EXPECT_EQ(ram(results + 1), 0x6A);
    EXPECT_EQ(machine.mirrorRom().peek(0), 0x6A);
    EXPECT_EQ(ram(0xC000), 0x99);
    EXPECT_EQ(bank(), 0);
    EXPECT_EQ(reply({ "b" }), "Breakpoints:\n1 : C000\n");
}

TEST_F(MonitorHomeLabTest, WatchpointComesBackOverANewMemorySetupWhenTheMonitorIsLeft)
{
    selectBank(0);
    machine.mainRam().poke(0xD000, 0x77);
    EXPECT_EQ(reply({ "w D000" }), "Watchpoint at D000 now set.\n");
    const Bytes readD000 {
        0x31, 0xF0, 0x7F, // ld sp,7ff0h
        0x3A, 0x00, 0xD0, // ld a,(0d000h)
        0x32, 0x00, 0x42, // ld (4200h),a
        0x18, 0xFE, //       jr $
    };
    auto hits = [&] { return count(console->output(), hitText(0xD000)); };
    runProgram(readD000, [&] { return hits() >= 1; });
    EXPECT_EQ(console->takeOutput(), hitText(0xD000));
    EXPECT_EQ(ram(results), 0x77);

    // The 16 KB setup puts the extension ROM at D000, over the watchpoint.
    machine.setMemorySetup(HomeLab::setup16k);
    const int extension = firmware::homeLabExtensionRom[0];
    ASSERT_NE(extension, 0x77);
    runProgram(readD000);
    EXPECT_EQ(console->takeOutput(), "") << "mapped over until the monitor is left";
    EXPECT_EQ(ram(results), extension);

    EXPECT_EQ(reply({ "x" }), "");
    machine.mainRam().poke(results, 0);
    runProgram(readD000, [&] { return hits() >= 1; });
    EXPECT_EQ(console->takeOutput(), hitText(0xD000));
    EXPECT_EQ(ram(results), extension) << "the watchpoint forwards to the handler mapped now";
    EXPECT_EQ(reply({ "rmb D000" }), "Breakpoint at D000 removed.\n");
    runProgram(readD000);
    EXPECT_EQ(console->takeOutput(), "");
    EXPECT_EQ(ram(results), extension);
}

} // namespace
} // namespace tumo
