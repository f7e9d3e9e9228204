// The HomeLab 4 machine: memory maps of every setup, the I/O area, the bank
// switch, ROM loading, tape attachment, pictures and snapshots.
#include "machines/HomeLab.h"

#include "firmware/Firmware.h"
#include "machines/Keyboard.h"
#include "tape/Htp.h"
#include "tape/Tape.h"
#include "video/Screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace tumo {
namespace {

namespace fs = std::filesystem;

// Tests a HomeLab from its address map up to whole frames, tapes and snapshots, and calls the
// picture functions on plain byte vectors as well. The fixture builds a new machine for each test
// and zeroes the global cycle counters, on which blanking and frame lengths depend. Map tests
// compare handler pointers, looking through the bank switch where one is mapped. File tests write
// small images into a temporary folder, and many first plant marker values in RAM, the PC or the
// bank, to tell an operation that was refused from one that went ahead.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        // The process id keeps test programs that run side by side apart, and the serial number
        // does so for several folders within one process.
        path = fs::temp_directory_path() / ("tumo-homelab-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        fs::create_directories(path);
    }
    // Being a destructor, this also runs when a failed ASSERT leaves the test early.
    ~TemporaryFolder() { fs::remove_all(path); }
    // Only builds the path and creates nothing, so tests also use it to name files that must be
    // missing.
    std::string file(const std::string& name) const { return (path / name).string(); }

private:
    static inline int serial = 0;
    fs::path path;
};

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // The stream is closed on return, so the file is complete before the machine opens it.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

class HomeLabTest : public ::testing::Test {
protected:
    HomeLabTest() { cycleCount = 0; }

    // The handler the processor reaches at address with the current bank, for reads and writes.
    std::pair<Memory*, Memory*> handlersAt(uint32_t address)
    {
        Cpu& cpu = *machine.cpu();
        Memory* read = cpu.readTable[address];
        Memory* write = cpu.writeTable[address];
        // Where a setup is banked, the table holds the bank switch itself, which is asked for the
        // handler behind it. A tape trap is not unwrapped: at an address that has one, the read
        // handler returned is the trap.
        if (read == &machine.memoryBanks())
            read = machine.memoryBanks().readHandler(address);
        if (write == &machine.memoryBanks())
            write = machine.memoryBanks().writeHandler(address);
        return { read, write };
    }
    // The port number chooses the bank, bit 7 clear for 0 and set for 1. The value written plays
    // no part.
    void selectBank(int bank) { machine.cpu()->ports()->writeTable[bank ? 0x80 : 0x00]->write(bank ? 0x80 : 0x00, 0); }

    Keyboard keys { keyboardSize };
    HomeLab machine { &keys };
};

TEST_F(HomeLabTest, EverySetupMapsItsRanges)
{
    enum Kind { rom, ram, mirror, extension, io, video, none };
    struct Range {
        uint32_t first, last;
        Kind bank0, bank1;
    };
    struct Setup {
        int index;
        std::vector<Range> ranges;
    };
    // Only setups 0 and 1 differ between the banks. In the others both columns are equal, so
    // writing to a port must not change what the processor sees.
    const std::vector<Setup> setups = {
        { 0, { { 0x0000, 0x1FFF, rom, rom }, { 0x2000, 0x3FFF, rom, ram }, { 0x4000, 0xBFFF, ram, ram },
               { 0xC000, 0xCFFF, ram, mirror }, { 0xD000, 0xDFFF, ram, extension }, { 0xE000, 0xEFFF, ram, io },
               { 0xF000, 0xFFFF, ram, video } } },
        { 1, { { 0x0000, 0x3FFF, rom, ram }, { 0x4000, 0xBFFF, ram, ram }, { 0xC000, 0xCFFF, mirror, ram },
               { 0xD000, 0xDFFF, extension, ram }, { 0xE000, 0xEFFF, io, io }, { 0xF000, 0xFFFF, video, video } } },
        { 2, { { 0x0000, 0x3FFF, rom, rom }, { 0x4000, 0xBFFF, ram, ram }, { 0xC000, 0xDFFF, none, none },
               { 0xE000, 0xEFFF, io, io }, { 0xF000, 0xFFFF, video, video } } },
        { 3, { { 0x0000, 0x3FFF, rom, rom }, { 0x4000, 0x7FFF, ram, ram }, { 0x8000, 0xCFFF, none, none },
               { 0xD000, 0xDFFF, extension, extension }, { 0xE000, 0xEFFF, io, io }, { 0xF000, 0xFFFF, video, video } } },
        { 4, { { 0x0000, 0x3FFF, rom, rom }, { 0x4000, 0x5FFF, ram, ram }, { 0x6000, 0xDFFF, none, none },
               { 0xE000, 0xEFFF, io, io }, { 0xF000, 0xFFFF, video, video } } },
        { 5, { { 0x0000, 0x3FFF, rom, rom }, { 0x4000, 0x57FF, ram, ram }, { 0x5800, 0xDFFF, none, none },
               { 0xE000, 0xEFFF, io, io }, { 0xF000, 0xFFFF, video, video } } },
        { 6, { { 0x0000, 0x3FFF, rom, rom }, { 0x4000, 0x4FFF, ram, ram }, { 0x5000, 0xDFFF, none, none },
               { 0xE000, 0xEFFF, io, io }, { 0xF000, 0xFFFF, video, video } } },
        { 9, { { 0x0000, 0x3FFF, rom, rom }, { 0x4000, 0x4FFF, ram, ram }, { 0x5000, 0xDFFF, none, none },
               { 0xE000, 0xEFFF, io, io }, { 0xF000, 0xFFFF, video, video } } },
    };
    // The same handler is expected for reads and writes, even for ROM: a write does reach the
    // ROM's handler, and it is not sent elsewhere by the table.
    auto handler = [this](Kind kind) -> Memory* {
        switch (kind) {
        case rom: return &machine.systemMemory();
        case ram: return &machine.mainRam();
        case mirror: return &machine.mirrorRom();
        case extension: return &machine.extensionMemory();
        case io: return &machine.ioArea();
        case video: return &machine.video();
        default: return machine.cpu()->unmappedHandler();
        }
    };
    // One machine goes through all the setups, so each must also clear what the last one mapped.
    // Setup 5 has RAM up to 0x57FF, and setup 6 must turn 0x5000 back into unmapped space.
    for (const Setup& setup : setups) {
        machine.setMemorySetup(setup.index);
        EXPECT_EQ(machine.memorySetup(), setup.index);
        for (int bank = 0; bank < 2; ++bank) {
            selectBank(bank);
            for (const Range& range : setup.ranges) {
                Memory* expected = handler(bank ? range.bank1 : range.bank0);
                for (uint32_t address : { range.first, (range.first + range.last) / 2, range.last }) {
                    auto [read, write] = handlersAt(address);
                    EXPECT_EQ(read, expected) << "setup " << setup.index << " bank " << bank << " at " << std::hex << address;
                    EXPECT_EQ(write, expected) << "setup " << setup.index << " bank " << bank << " at " << std::hex << address;
                }
            }
        }
    }
}

TEST_F(HomeLabTest, StartsInBankZeroWithRamAtTheTop)
{
    Cpu& cpu = *machine.cpu();
    // In bank 1 this address belongs to the I/O area. Reading the written byte back shows that the
    // machine starts in bank 0, where RAM lies there.
    cpu.writeTable[0xE800]->write(0xE800, 0x5A);
    EXPECT_EQ(cpu.readTable[0xE800]->read(0xE800), 0x5A);
    struct Case {
        int port;
        int bank;
    } cases[] = { { 0x7F, 0 }, { 0x80, 1 }, { 0xFF, 1 }, { 0x00, 0 }, { 0x81, 1 }, { 0x7E, 0 } };
    for (const Case& c : cases) {
        // The data differs from port to port to show that it is ignored. current holds the bank as
        // an address offset: port 0x7F gives 0 and port 0x80 gives 0x10000.
        cpu.ports()->writeTable[c.port]->write(c.port, 0x5A ^ c.port);
        EXPECT_EQ(machine.memoryBanks().current, static_cast<uint32_t>(c.bank) * 0x10000) << c.port;
        EXPECT_EQ(cpu.ports()->readTable[c.port]->read(c.port), 0);
    }
}

TEST_F(HomeLabTest, SixteenKilobyteSetupShowsTheExtensionRom)
{
    machine.setMemorySetup(HomeLab::setup16k);
    Cpu& cpu = *machine.cpu();
    EXPECT_EQ(cpu.readTable[0xD000]->read(0xD000), firmware::homeLabExtensionRom[0]);
    // This setup's RAM ends at 0x7FFF, so 0x8000 is unmapped and reads 0.
    EXPECT_EQ(cpu.readTable[0x8000]->read(0x8000), 0);
}

// Stands in for a tape device: it keeps each bit the I/O area sends out, in order, and answers
// reads with whatever input holds.
struct RecordingTape final : Tape {
    void writeBit(int bit) override { written.push_back(bit); }
    int readBit() override { return input; }
    std::vector<int> written;
    int input = 0;
};

TEST_F(HomeLabTest, IoAreaFollowsAddressLineSeven)
{
    HomeLabMemoryIo& io = machine.ioArea();
    RecordingTape tape;
    io.tape = &tape;
    // The outputs react to a change of address bit 7 between two accesses, so the previous address
    // must be known. From 0, the read at 0xE880 is a rise: the tape gets a 1 and the beeper goes
    // high.
    io.lastAddress = 0;
    io.read(0xE880);
    EXPECT_EQ(tape.written, std::vector<int>({ 1 }));
    EXPECT_EQ(machine.sound().currentLevel(0), Beeper::highLevel);
    io.write(0xE800, 0x12);
    EXPECT_EQ(tape.written, std::vector<int>({ 1 }));  // writes leave the tape output alone
    EXPECT_EQ(machine.sound().currentLevel(0), 0);
    EXPECT_EQ(io.peek(0x800), 0x12);
    io.read(0xE820);  // same bit 7 as the last access: nothing changes
    EXPECT_EQ(tape.written.size(), 1u);
    // The tape is a local object and the machine outlives it, so the pointer is taken away before
    // the test returns.
    io.tape = nullptr;
}

TEST_F(HomeLabTest, IoAreaReadsKeysBlankingAndTape)
{
    HomeLabMemoryIo& io = machine.ioArea();
    RecordingTape tape;
    io.tape = &tape;
    // Starts with bit 7 already high in the remembered address, the state the other test ends its
    // first step in.
    io.lastAddress = 0x80;

    // Bit 0 of row 2 shows blanking: it reads 0 from cycle 48,000 to the end of each 60,000-cycle
    // frame. Cycle 119,999 is position 59,999 of the second frame, still blanked, and 120,000
    // starts the third.
    cycleCount = 47'999;
    EXPECT_EQ(io.read(0xE802), 0xFF);
    cycleCount = 48'000;
    EXPECT_EQ(io.read(0xE802), 0xFE);
    cycleCount = 60'000 + 59'999;
    EXPECT_EQ(io.read(0xE802), 0xFE);
    cycleCount = 120'000;
    // The low five address bits pick a row of four keys, so row 2 holds keys 8 to 11. Keys 9 and
    // 11 clear bits 1 and 3: 0xFF - 0x0A = 0xF5. Bit 0 belongs to blanking, which is why key 8
    // does not show.
    keys.setState(9, 1);
    keys.setState(11, 1);
    keys.setState(8, 1);
    EXPECT_EQ(io.read(0xE802), 0xF5);  // keys 9 and 11 read 0; key 8 is not seen here
    keys.clear();

    keys.setState(76, 1);
    keys.setState(79, 1);
    EXPECT_EQ(io.read(0xE813), 0xF6);  // row 19: keys 76-79
    EXPECT_EQ(io.read(0xE81F), 0xFF);  // rows 20-31 read nothing
    keys.setState(0, 1);
    // Address bit 5 is not decoded: 0xE820 & 0x1F is 0, so row 0 answers and key 0 clears bit 0.
    EXPECT_EQ(io.read(0xE820), 0xFE);
    keys.clear();

    // Row 3 carries the tape input in bit 0. The four addresses differ only in bits 7 and 11,
    // which must not matter for reading it.
    for (int address : { 0xE003, 0xE083, 0xE803, 0xE883 }) {
        tape.input = 1;
        EXPECT_EQ(io.read(address), 0xFF) << std::hex << address;
        tape.input = 0;
        EXPECT_EQ(io.read(address), 0xFE) << std::hex << address;
    }
    io.tape = nullptr;
}

TEST_F(HomeLabTest, BlankingFlagFollowsTheClockAndTheKeysBetweenReads)
{
    // The flag reads 1 for the first 48,000 cycles of each 60,000-cycle frame.
    HomeLabMemoryIo& io = machine.ioArea();
    io.lastAddress = 0;
    Keyboard other(keyboardSize);
    other.setState(10, 1);
    struct Step {
        uint64_t cycle;
        int key; // set key (negative: clear all keys), or 0 for none
        Input* keyboard;
        int value;
    };
    const Step steps[] = {
        { 0, 0, &keys, 0xFF },
        { 47'999, 0, &keys, 0xFF },
        { 48'000, 0, &keys, 0xFE },
        { 59'999, 0, &keys, 0xFE },
        { 60'000, 0, &keys, 0xFF },
        { 48'000, 0, &keys, 0xFE }, // the clock set back
        { 48'001, 9, &keys, 0xFC },
        { 48'002, 0, &keys, 0xFC },
        { 48'003, -1, &keys, 0xFE },
        { 48'004, 0, &other, 0xFA }, // another keyboard
        { 120'005, 0, &other, 0xFB },
        { 120'006, 0, &keys, 0xFF },
    };
    for (const Step& s : steps) {
        cycleCount = s.cycle;
        if (s.key > 0)
            keys.setState(s.key, 1);
        else if (s.key < 0)
            keys.clear();
        machine.keyRecorder().setSource(s.keyboard);
        EXPECT_EQ(io.read(0xE802), s.value) << s.cycle;
    }
    machine.keyRecorder().setSource(&keys);
}

TEST_F(HomeLabTest, StoredSetupNineGivesTheFourKilobyteMap)
{
    machine.setMemorySetup(9);
    Cpu& cpu = *machine.cpu();
    EXPECT_EQ(cpu.readTable[0x4FFF], &machine.mainRam());
    EXPECT_EQ(cpu.readTable[0x5000], cpu.unmappedHandler());
}

TEST_F(HomeLabTest, SystemRomLoadsAndFallsBack)
{
    TemporaryFolder folder;
    // The image is longer than the 0x4000 bytes of ROM, and what lies beyond them must do no harm.
    // The pattern makes neighbouring cells differ: cell 0x1234 gets 0x6F.
    std::vector<uint8_t> image(20'000);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7 + 3);
    std::string path = folder.file("system.rom");
    writeBytes(path, image);

    machine.mainRam().poke(0x5000, 0x42);
    EXPECT_TRUE(machine.loadSystemRom(path));
    for (int cell : { 0, 0x1234, 0x3FFF })
        EXPECT_EQ(machine.systemMemory().peek(cell), image[static_cast<size_t>(cell)]);
    EXPECT_NE(machine.mainRam().peek(0x5000), 0x42);  // loading restarts the machine

    // A failed load does not keep the previous image: the call returns false and the built-in
    // firmware is back in place.
    EXPECT_FALSE(machine.loadSystemRom(folder.file("missing.rom")));
    for (int cell : { 0, 0x1234, 0x3FFF })
        EXPECT_EQ(machine.systemMemory().peek(cell), firmware::homeLabSystemRom[static_cast<size_t>(cell)]);

    std::string font = folder.file("font.rom");
    writeBytes(font, std::vector<uint8_t>(100, 0xAA));
    EXPECT_TRUE(machine.loadCharacterRom(font));
    EXPECT_EQ(machine.characterMemory().peek(99), 0xAA);
    EXPECT_EQ(machine.characterMemory().peek(100), firmware::characterRom[100]);  // the rest stays
    EXPECT_FALSE(machine.loadCharacterRom(""));
    EXPECT_EQ(machine.characterMemory().peek(99), firmware::characterRom[99]);
}

TEST_F(HomeLabTest, ResetRaisesTheNmiForTenFrames)
{
    // The NMI goes to 0x0066 once; the line is low again afterwards.
    Cpu& cpu = *machine.cpu();
    machine.reset();
    EXPECT_EQ(cpu.nmiLine, 0);
    // reset() runs the ten frames itself. The last instruction may overrun the final frame, which
    // leaves cycleBudget negative by that amount: a budget of -4 goes with 600,004 cycles.
    EXPECT_EQ(cycleCount, 10u * 60'000u + static_cast<uint64_t>(-cycleBudget));
}

TEST_F(HomeLabTest, RestartRestoresThePowerOnPattern)
{
    machine.mainRam().poke(0x4000, 0x99);
    // The marker is the opposite of the 0xFF that the power-on pattern puts in this cell, so a
    // restart that skipped the second RAM would show.
    machine.secondRam().poke(0x1001, 0x00);
    machine.video().poke(5, 0x41);
    machine.cpu()->setPc(0x1234);
    machine.restart();
    EXPECT_EQ(machine.mainRam().peek(0x4000), 0x00);
    EXPECT_EQ(machine.secondRam().peek(0x1001), 0xFF);
    // Video RAM is not part of the pattern and keeps its contents over a restart.
    EXPECT_EQ(machine.video().peek(5), 0x41);
    EXPECT_EQ(machine.cpu()->pc(), 0);
}

TEST_F(HomeLabTest, AutostartWantsAnHtpExtension)
{
    struct Case {
        const char* path;
    } refused[] = { { "game.ht" }, { "game" }, { "game.wav" }, { "dir.htp/game" }, { "game.htpx" } };
    for (const Case& c : refused) {
        // A restart would overwrite this marker, so finding it afterwards shows that the name was
        // turned down before the machine was touched. In "dir.htp/game" the extension belongs to
        // the folder and does not count.
        machine.mainRam().poke(0x5000, 0x42);
        EXPECT_FALSE(machine.autostart(c.path, 1)) << c.path;
        EXPECT_EQ(machine.mainRam().peek(0x5000), 0x42) << c.path << ": refused without restarting";
    }
    TemporaryFolder folder;
    std::string path = folder.file("GAME.HTP");
    // A record with one block of two bytes at 0x4016.
    writeBytes(path, { 0x00, 0x00, 0xA5, 'G', 0x00, 0x16, 0x40, 0x02, 0x00, 0xC3, 0x00, 0x00, 0x00 });
    // The upper-case extension is accepted too. After the zeros and the 0xA5 come the name, ended
    // by a 0, then address 0x4016 and length 2, both low byte first, and the data, whose first
    // byte is 0xC3.
    EXPECT_TRUE(machine.autostart(path, 1));
    EXPECT_EQ(machine.mainRam().peek(0x4016), 0xC3);
    EXPECT_EQ(machine.cpu()->pc(), 0x179D);
}

TEST_F(HomeLabTest, AutostartOfABrokenFileLeavesTheMachineAsItWas)
{
    // Each file has the .htp extension but does not load: the machine is not
    // restarted, its memory and processor stay as they were.
    TemporaryFolder folder;
    std::filesystem::create_directory(folder.file("folder.htp"));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } broken[] = {
        { "empty.htp", {} },
        { "leader.htp", { 0x00, 0x00, 0x00 } },
        { "nosync.htp", { 0x00, 0x00, 0x5A, 'G', 0x00, 0x16, 0x40, 0x01, 0x00, 0xC3, 0x00, 0x00 } },
        { "header.htp", { 0x00, 0xA5, 'G', 0x00, 0x16, 0x40 } },
        { "syncfirst.htp", { 0xA5, 'G', 0x00, 0x16, 0x40, 0x01, 0x00, 0xC3, 0x00, 0x00 } },
    };
    std::vector<std::string> paths { folder.file("missing.htp"), folder.file("folder.htp") };
    for (const Case& c : broken) {
        paths.push_back(folder.file(c.name));
        writeBytes(paths.back(), c.bytes);
    }
    for (const std::string& path : paths) {
        // The first marker and the one in the second RAM sit in cells a restart rewrites, 0x4016
        // is where the broken records would load, and the PC would go to 0. Together they reveal
        // both a restart and a partial load.
        machine.mainRam().poke(0x4000, 0x99);
        machine.mainRam().poke(0x4016, 0x77);
        machine.secondRam().poke(0x1001, 0x00);
        machine.cpu()->setPc(0x1234);
        EXPECT_FALSE(machine.autostart(path, 1)) << path;
        EXPECT_EQ(machine.mainRam().peek(0x4000), 0x99) << path;
        EXPECT_EQ(machine.mainRam().peek(0x4016), 0x77) << path;
        EXPECT_EQ(machine.secondRam().peek(0x1001), 0x00) << path;
        EXPECT_EQ(machine.cpu()->pc(), 0x1234) << path;
    }
}

TEST_F(HomeLabTest, TapesByExtension)
{
    TemporaryFolder folder;
    // An Htp device is present from the start, before any tape is attached.
    ASSERT_NE(dynamic_cast<Htp*>(machine.tapeDevice()), nullptr);

    std::string raw = folder.file("tape.raw");
    writeBytes(raw, std::vector<uint8_t>(1000, 128));
    EXPECT_TRUE(machine.attachTape(raw));
    Tape* rawDevice = machine.tapeDevice();
    EXPECT_EQ(dynamic_cast<Htp*>(rawDevice), nullptr);
    EXPECT_NE(machine.tapeImage, nullptr);

    // Files that do not open leave the device in place, closed.
    for (const char* name : { "missing.raw", "missing.wav" }) {
        // The failure still closes the tape that was open: the device object is the same one as
        // before, but its image is gone.
        EXPECT_FALSE(machine.attachTape(folder.file(name))) << name;
        EXPECT_EQ(machine.tapeDevice(), rawDevice) << name;
        EXPECT_EQ(machine.tapeImage, nullptr) << name;
    }
    std::string bad = folder.file("noise.wav");
    writeBytes(bad, std::vector<uint8_t>(64, 0x17));
    EXPECT_FALSE(machine.attachTape(bad));
    EXPECT_EQ(machine.tapeDevice(), rawDevice);

    // No such file exists, yet attaching succeeds. Unlike a .raw or .wav name, an .htp name only
    // has to bring back the Htp device.
    EXPECT_TRUE(machine.attachTape(folder.file("program.HTP")));
    EXPECT_NE(dynamic_cast<Htp*>(machine.tapeDevice()), nullptr);

    EXPECT_TRUE(machine.createTape(folder.file("record.wav")));
    EXPECT_NE(machine.tapeImage, nullptr);
    machine.closeTape();
    EXPECT_EQ(machine.tapeImage, nullptr);
    EXPECT_TRUE(fs::exists(folder.file("record.wav")));
}

TEST_F(HomeLabTest, MemorySetupReplacesTheTapeTrapsCleanly)
{
    Cpu& cpu = *machine.cpu();
    // The order goes from a banked setup to plain ones and back to setup 0 from another. Each time
    // the trap must wrap the handler of the new map: the bank switch in setup 1, and the ROM
    // itself where both banks show ROM.
    for (int index : { 1, 0, 3, 0 }) {
        machine.setMemorySetup(index);
        Memory* entry = cpu.readTable[Htp::readByteAddress];
        // This has to be an ASSERT, since the cast below is valid only for a trap.
        ASSERT_TRUE(entry->isTrap()) << index;
        EXPECT_EQ(static_cast<MemoryWrapper*>(entry)->wrapped(), index == 1 ? static_cast<Memory*>(&machine.memoryBanks())
                                                                            : &machine.systemMemory());
    }
}

TEST_F(HomeLabTest, ThirtyTwoColumnsReachOnlyOddCells)
{
    machine.setMemorySetup(HomeLab::setup32k);
    Cpu& cpu = *machine.cpu();
    machine.setScreenMode(1);
    machine.video().poke(0, 0x11);
    // In this mode address bit 0 is taken as 1, so 0xF000 and 0xF001 both reach cell 1. Cell 0
    // keeps its 0x11, which shows again once the mode is back to 0.
    cpu.writeTable[0xF000]->write(0xF000, 0x41);
    EXPECT_EQ(machine.video().peek(1), 0x41);
    cpu.writeTable[0xF001]->write(0xF001, 0x42);
    EXPECT_EQ(machine.video().peek(1), 0x42);
    EXPECT_EQ(cpu.readTable[0xF000]->read(0xF000), 0x42);
    EXPECT_EQ(machine.video().peek(0), 0x11);
    machine.setScreenMode(0);
    EXPECT_EQ(cpu.readTable[0xF000]->read(0xF000), 0x11);
    EXPECT_EQ(cpu.readTable[0xF800]->read(0xF800), 0x11);  // the 2 KB are seen twice
}

TEST(HomeLabVideo, RendersBothModesAndDepths)
{
    // The picture has 32 rows of 64 cells, and a glyph's line n is found at n * 256 + code.
    std::vector<uint8_t> video(2048, 0), glyphs(2048, 0);
    video[0] = 0x01;      // row 0, column 0
    video[1] = 0x02;      // row 0, column 1 (odd: the 32-column mode's first cell)
    video[64 + 5] = 0xFF;  // row 1, column 5
    glyphs[0 * 256 + 0x01] = 0x81;
    glyphs[3 * 256 + 0x02] = 0xC5;
    glyphs[7 * 256 + 0xFF] = 0x0F;

    std::vector<uint8_t> mono(64 * 256, 0x55);
    renderHomeLabPicture(video, glyphs, false, 1, mono);
    EXPECT_EQ(mono[0], 0x81);
    EXPECT_EQ(mono[3 * 64 + 1], 0xC5);
    EXPECT_EQ(mono[(8 + 7) * 64 + 5], 0x0F);
    // Empty glyph lines must be written as 0 over the 0x55 filler, not skipped.
    EXPECT_EQ(mono[64], 0x00);

    std::vector<uint8_t> bytes(512 * 256, 0x55);
    renderHomeLabPicture(video, glyphs, false, 8, bytes);
    // Depth 8 gives each pixel a byte, leftmost bit first: 0x81 lights the first and last of
    // eight.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
              std::vector<uint8_t>({ 0xFF, 0, 0, 0, 0, 0, 0, 0xFF }));

    renderHomeLabPicture(video, glyphs, true, 1, mono);
    // Glyph 0xC5 = 1100 0101 doubled: 1111 0000, 0011 0011.
    EXPECT_EQ(mono[3 * 64 + 0], 0xF0);
    EXPECT_EQ(mono[3 * 64 + 1], 0x33);
    EXPECT_EQ(mono[0], 0x00);  // the even cell with glyph 0x81 is not shown
    renderHomeLabPicture(video, glyphs, true, 8, bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 3 * 512, bytes.begin() + 3 * 512 + 16),
              std::vector<uint8_t>({ 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF }));
}

TEST(HomeLabVideo, ScalesTo384Rows)
{
    std::span<const uint16_t> lines = homeLabScaledScanLines();
    ASSERT_EQ(lines.size(), 384u);
    struct Case {
        int output, source;
    } cases[] = { { 0, 0 }, { 1, 0 }, { 2, 1 }, { 3, 1 }, { 4, 2 }, { 382, 254 }, { 383, 255 } };
    for (const Case& c : cases)
        EXPECT_EQ(lines[static_cast<size_t>(c.output)], c.source) << c.output;
}

TEST(HomeLabVideo, CompositeBlurMovesHalfWay)
{
    std::vector<uint8_t> row = { 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x10 };
    // The row is changed in place from left to right, each byte becoming the mean of itself and
    // the already blurred one before it: (0xFF + 0x00) / 2 = 0x7F, then (0x7F + 0xFF) / 2 = 0xBF.
    compositeBlur(row, 1, 6);
    EXPECT_EQ(row, std::vector<uint8_t>({ 0xFF, 0x7F, 0xBF, 0x5F, 0xAF, 0x5F }));
}

TEST_F(HomeLabTest, FramesDrawIntoTheRenderer)
{
    struct Case {
        int depth;
        bool scales;
        size_t rowBytes;
        int rows;
    } cases[] = { { 1, true, 64, 256 }, { 1, false, 64, 384 }, { 8, true, 512, 256 }, { 8, false, 512, 384 } };
    for (int cell = 0; cell < 2048; ++cell)
        machine.video().poke(cell, 0x20);
    machine.video().poke(64, 'A');  // row 1, column 0
    for (const Case& c : cases) {
        // A screen that scales by itself receives the 256 lines as they are; for the others the
        // machine spreads them over 384 rows.
        ScreenOffscreen screen(c.depth, 512, 384, c.scales);
        std::fill(screen.buffer().begin(), screen.buffer().end(), 0x5A);
        EXPECT_EQ(machine.runFrame(true), 60'000);
        EXPECT_EQ(screen.presentCount(), 1);
        std::vector<uint8_t> expected(512 * 256 / (c.depth == 1 ? 8 : 1));
        std::span<const uint8_t> cells(machine.video().storage(0), 2048);
        std::span<const uint8_t> glyphs(machine.characterMemory().storage(0), 2048);
        renderHomeLabPicture(cells, glyphs, false, c.depth, expected);
        // Row 8 (the top of character row 1) in the picture; scaled, it first appears at output row 13.
        size_t outputRow = c.scales ? 8 : 13;
        EXPECT_TRUE(std::equal(expected.begin() + 8 * static_cast<long>(c.rowBytes),
                               expected.begin() + 9 * static_cast<long>(c.rowBytes),
                               screen.buffer().begin() + static_cast<long>(outputRow * c.rowBytes)))
            << "depth " << c.depth << (c.scales ? " scaling" : " fixed");
    }
    // No renderer: the frame still runs.
    EXPECT_EQ(machine.runFrame(true), 60'000);
}

TEST_F(HomeLabTest, SnapshotRoundTrip)
{
    TemporaryFolder folder;
    Cpu& cpu = *machine.cpu();
    // Each register pair gets its own value, so a swapped pair shows up in the file. AF is number
    // 0 and holds 0x1111, BC is next with 0x2222, and PC holds 0x7777.
    for (int reg = 0; reg < reg16Count; ++reg)
        cpu.setReg16(reg, static_cast<uint16_t>(0x1111 * (reg + 1)));
    for (int cell = 0; cell < 0x10000; ++cell) {
        machine.mainRam().poke(cell, cell * 3);
        machine.secondRam().poke(cell, cell * 5);
    }
    for (int cell = 0; cell < 2048; ++cell)
        machine.video().poke(cell, cell * 7);
    selectBank(1);
    std::string path = folder.file("state.hls");
    ASSERT_TRUE(machine.saveSnapshot(path));

    std::vector<uint8_t> file = readBytes(path);
    ASSERT_EQ(file.size(), static_cast<size_t>(HomeLab::snapshotSize));
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "HL01");
    EXPECT_EQ(file[4] | file[5] << 8, 0x2222);    // BC
    EXPECT_EQ(file[10] | file[11] << 8, 0x1111);  // AF
    EXPECT_EQ(file[20] | file[21] << 8, 0x7777);  // PC
    EXPECT_EQ(file[28] | file[29] << 8, 0x6666);  // IY
    for (size_t offset : { 24u, 25u, 30u, 45u, 116'782u, 117'293u })
        EXPECT_EQ(file[offset], 0) << offset;
    EXPECT_EQ(file[117'294], 1);

    // Registers and memory are wiped so that the values checked later can only come from the file.
    // Video RAM needs its own loop because a restart leaves it alone.
    for (int reg = 0; reg < reg16Count; ++reg)
        cpu.setReg16(reg, 0);
    machine.restart();
    for (int cell = 0; cell < 2048; ++cell)
        machine.video().poke(cell, 0);
    // Planted after the restart, which could overwrite it, and before the load, which must leave
    // it alone.
    machine.mainRam().poke(0xC123, 0x77);
    // The snapshot was taken in bank 1, so loading has to switch the bank back.
    selectBank(0);
    ASSERT_TRUE(machine.loadSnapshot(path));
    for (int reg = 0; reg < reg16Count; ++reg)
        EXPECT_EQ(cpu.reg16(reg), static_cast<uint16_t>(0x1111 * (reg + 1))) << reg;
    EXPECT_EQ(machine.mainRam().peek(0xBFFF), (0xBFFF * 3) & 0xFF);
    EXPECT_EQ(machine.mainRam().peek(0xC123), 0x77);  // 0xC000 up is not in the snapshot
    EXPECT_EQ(machine.secondRam().peek(0xFFFF), (0xFFFF * 5) & 0xFF);
    EXPECT_EQ(machine.video().peek(2047), (2047 * 7) & 0xFF);
    EXPECT_EQ(machine.memoryBanks().current, 0x10000u);
}

TEST_F(HomeLabTest, SnapshotLoadEdgeCases)
{
    TemporaryFolder folder;
    std::vector<uint8_t> image(HomeLab::snapshotSize, 0);
    image[0] = 'X';  // the magic is not checked
    image[20] = 0x34;
    image[21] = 0x12;
    image[HomeLab::snapshotSize - 1] = 1;

    struct Case {
        const char* name;
        size_t size;
        int bankByte;
        bool loads;
        uint32_t bank;
    } cases[] = {
        { "whole", HomeLab::snapshotSize, 1, true, 1 },
        { "no bank byte", HomeLab::snapshotSize - 1, -1, true, 0 },
        { "odd bank byte", HomeLab::snapshotSize, 7, true, 0 },
        { "short", HomeLab::snapshotSize - 2, -1, false, 1 },
    };
    for (const Case& c : cases) {
        selectBank(1);
        machine.cpu()->setPc(0x4444);
        std::vector<uint8_t> bytes(image.begin(), image.begin() + static_cast<long>(c.size));
        if (c.bankByte >= 0)
            bytes.back() = static_cast<uint8_t>(c.bankByte);
        std::string path = folder.file("edge.hls");
        writeBytes(path, bytes);
        EXPECT_EQ(machine.loadSnapshot(path).ok(), c.loads) << c.name;
        EXPECT_EQ(machine.cpu()->pc(), c.loads ? 0x1234 : 0x4444) << c.name;
        EXPECT_EQ(machine.memoryBanks().current, c.bank * 0x10000u) << c.name;
    }
    EXPECT_FALSE(machine.loadSnapshot(folder.file("missing.hls")));
    EXPECT_FALSE(machine.saveSnapshot(folder.file("no/such/folder/x.hls")));
}

} // namespace
} // namespace tumo

namespace tumo {
namespace {

// The setup's images take the built-in ones' place; a short image leaves the
// rest of the ROM as a fresh one reads.
TEST(HomeLabSetupTest, RomImagesReplaceTheBuiltInOnes)
{
    struct Case {
        std::vector<uint8_t> system;
        std::vector<uint8_t> font;
        int systemByte;
        int lastSystemByte;
        int fontByte;
    } cases[] = {
        { std::vector<uint8_t>(0x4000, 0x3C), std::vector<uint8_t>(0x800, 0x81), 0x3C, 0x3C, 0x81 },
        { std::vector<uint8_t>(0x4000, 0x3C), {}, 0x3C, 0x3C, firmware::characterRom[0] },
        { {}, std::vector<uint8_t>(0x800, 0x81), firmware::homeLabSystemRom[0],
            firmware::homeLabSystemRom[0x3FFF], 0x81 },
        { std::vector<uint8_t>(0x100, 0x3C), {}, 0x3C, 0x4F, firmware::characterRom[0] },
    };
    for (const Case& c : cases) {
        Keyboard keys(keyboardSize);
        HomeLab machine(&keys, { c.system, c.font, HomeLab::setup64k, false });
        EXPECT_EQ(machine.systemMemory().peek(0), c.systemByte);
        EXPECT_EQ(machine.systemMemory().peek(0x3FFF), c.lastSystemByte);
        EXPECT_EQ(machine.characterMemory().peek(0), c.fontByte);
        // Bank 1's copy of the ROM's top 4 KB is the image's.
        EXPECT_EQ(machine.mirrorRom().peek(0xFFF), c.lastSystemByte);
    }
}

} // namespace
} // namespace tumo
