// The Aircomp: memory map, I/O area, the display drawn by executing video RAM,
// and the frame with its NMI.
#include "machines/Aircomp.h"

#include "firmware/Firmware.h"
#include "video/Screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tumo {
namespace {

class AircompTest : public ::testing::Test {
protected:
    AircompTest() { cycleCount = 0; }

    Keyboard keys { keyboardSize };
    Aircomp machine { &keys };
};

TEST_F(AircompTest, MapsItsMemory)
{
    Cpu& cpu = *machine.cpu();
    struct Case {
        uint16_t address;
        int value;
    } cases[] = {
        { 0x0000, firmware::aircompSystemRom[0] }, { 0x1FFF, firmware::aircompSystemRom[0x1FFF] },
        { 0x2000, 0xFF }, { 0x37FF, 0xFF }, { 0x8000, 0 }, { 0xBFFF, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(cpu.readTable[c.address]->read(c.address), c.value) << std::hex << c.address;
    cpu.writeTable[0x4000]->write(0x4000, 0x12);
    EXPECT_EQ(cpu.readTable[0x4000]->read(0x4000), 0x12);
    // Only the low ten address bits pick the cell: 0xC005, 0xC405 and 0xFC05 all give cell 5.
    cpu.writeTable[0xC005]->write(0xC005, 0x34);
    EXPECT_EQ(cpu.readTable[0xC405]->read(0xC405), 0x34);  // 1 KB seen 16 times
    EXPECT_EQ(cpu.readTable[0xFC05]->read(0xFC05), 0x34);
    cpu.writeTable[0x1000]->write(0x1000, 0x00);
    EXPECT_EQ(cpu.readTable[0x1000]->read(0x1000), firmware::aircompSystemRom[0x1000]);
    for (int port = 0; port < 256; ++port)
        EXPECT_EQ(cpu.ports()->readTable[port], cpu.ports()->unmappedHandler());
}

TEST_F(AircompTest, IoArea)
{
    AircompMemoryIo& io = machine.aircompIoArea();
    EXPECT_EQ(io.read(0x3800), 1);
    // The address alone works the switch: 0x3Fxx turns the NMI on and 0x3Exx turns it off. The
    // value written is 0 both times, and the reads below switch it just the same.
    io.write(0x3F00, 0);
    EXPECT_EQ(io.nmiEnable, 1);
    EXPECT_EQ(io.read(0x3800), 0);
    io.write(0x3E55, 0);
    EXPECT_EQ(io.nmiEnable, 0);
    EXPECT_EQ(io.read(0x3F10), 0xFF);
    EXPECT_EQ(io.nmiEnable, 1);
    EXPECT_EQ(io.read(0x3E10), 0xFF);
    EXPECT_EQ(io.nmiEnable, 0);
    EXPECT_EQ(io.read(0x3900), 0);
    EXPECT_EQ(io.read(0x3B00), 0xFF);
    EXPECT_EQ(io.read(0x3D42), 0xFF);
    EXPECT_EQ(io.read(0x3C5A), 0x5A);
    // The cell is the address's low 12 bits, so 0x3910 is cell 0x910. A write there is dropped,
    // while one to 0x3A10 is stored.
    io.write(0x3910, 0x77);
    EXPECT_NE(io.peek(0x910), 0x77);
    io.write(0x3A10, 0x77);
    EXPECT_EQ(io.peek(0xA10), 0x77);

    keys.setState(0, 1);    // row 0, bit 0
    keys.setState(63, 1);   // row 7, bit 7
    keys.setState(13, 1);   // row 1, bit 5
    struct Case {
        int address, value;
    } rows[] = { { 0x3AFE, 0xFE }, { 0x3A7F, 0x7F }, { 0x3AFD, 0xDF }, { 0x3AFF, 0xFF }, { 0x3AF0, 0xFE } };
    // A 0 bit in the low address byte selects a row, and a pressed key reads 0. 0xFD selects row
    // 1, where bit 5 gives 0xDF. 0xF0 selects rows 0 to 3, yet only the lowest answers: merging
    // rows 0 and 1 would give 0xDE.
    for (const Case& c : rows)
        EXPECT_EQ(io.read(c.address), c.value) << std::hex << c.address;
}

// Keeps the key changes the machine tells.
struct KeyLog final : MachineInputListener {
    void keyChanged(const KeyChange& change) override { changes.push_back(change); }
    void machineInput(const MachineInput&) override { }
    std::vector<KeyChange> changes;
};

TEST_F(AircompTest, AKeyChangeIsToldAtTheCycleOfTheReadThatSawIt)
{
    // Each row read is the only read at its cycle count, so that the change
    // is the read of its bit in the row; a clock behind the processor's would
    // count the reads of several rows at one cycle.
    machine.runFrames(5);
    KeyLog log;
    machine.setInputListener(&log);
    std::vector<uint64_t> starts;
    for (int key : { 13, 63 }) {
        keys.setState(key, 1);
        starts.push_back(cycleCount);
        machine.runFrames(1);
        ASSERT_EQ(log.changes.size(), starts.size());
        const KeyChange& change = log.changes.back();
        EXPECT_EQ(change.key, key);
        EXPECT_GT(change.cycle, starts.back());
        EXPECT_LT(change.cycle, cycleCount);
        EXPECT_EQ(change.ordinal, key % 8);
    }
    machine.setInputListener(nullptr);
}

TEST_F(AircompTest, ExecutingVideoRamDrawsGlyphLines)
{
    ScreenOffscreen screen(1, 320, 200);
    Z80& cpu = machine.processor();
    AircompVideoRam& video = machine.aircompVideo();
    video.poke(1, 0x41);
    video.poke(0, 0x42);
    int glyphLine0 = machine.characterMemory().peek(0x41);
    int glyphLine3 = machine.characterMemory().peek(3 * 256 + 0x41);

    // The filler 0x5A tells an untouched byte from one drawn as 0.
    std::fill(screen.buffer().begin(), screen.buffer().end(), 0x5A);
    cpu.setPc(0xC001);
    cpu.r = 0x10;
    // A read at the PC counts as a fetch: it draws the glyph line and returns a NOP, so the
    // processor moves on to the next cell. Cell 1 is column 0.
    EXPECT_EQ(video.read(0xC001), 0x00);
    EXPECT_EQ(screen.buffer()[0], glyphLine0);

    cpu.setPc(0xCC01);  // PC bits 10-12 = 3
    // The line counter picks the picture line and the PC picks the glyph line, independently: 2 *
    // 40 + 0 = byte 80.
    video.lineCounter = 2;
    EXPECT_EQ(video.read(0xCC01), 0x00);
    EXPECT_EQ(screen.buffer()[80], glyphLine3);

    // A fetch at a 1 KB boundary lands in the last column of the row above.
    cpu.setPc(0xC000);
    video.lineCounter = 1;
    video.read(0xC000);
    EXPECT_EQ(screen.buffer()[39], machine.characterMemory().peek(0x42));
    video.lineCounter = 0;
    std::fill(screen.buffer().begin(), screen.buffer().end(), 0x5A);
    video.read(0xC000);
    EXPECT_TRUE(std::all_of(screen.buffer().begin(), screen.buffer().end(), [](uint8_t b) { return b == 0x5A; }));

    // R = 2 ends the scan line with RST 38h.
    cpu.setPc(0xC028);
    cpu.r = 2;
    EXPECT_EQ(video.read(0xC028), 0xFF);
    EXPECT_EQ(video.lineCounter, 1);

    // After 200 lines nothing more is drawn.
    video.lineCounter = 200;
    cpu.r = 0x10;
    cpu.setPc(0xC001);
    std::fill(screen.buffer().begin(), screen.buffer().end(), 0x5A);
    video.read(0xC001);
    EXPECT_TRUE(std::all_of(screen.buffer().begin(), screen.buffer().end(), [](uint8_t b) { return b == 0x5A; }));

    // A data read draws nothing.
    cpu.setPc(0x1234);
    video.lineCounter = 0;
    EXPECT_EQ(video.read(0xC000), 0x42);
    EXPECT_TRUE(std::all_of(screen.buffer().begin(), screen.buffer().end(), [](uint8_t b) { return b == 0x5A; }));
}

TEST_F(AircompTest, FrameRaisesTheNmiWhenEnabled)
{
    // A program that counts NMIs: the handler at 0x0066 is in ROM, so put a RAM
    // program at 0x4000 and point the NMI there through a ROM copy.
    MemoryRam rom(0x2000);
    for (int cell = 0; cell < 0x2000; ++cell)
        rom.poke(cell, 0x00);  // NOPs
    rom.poke(0x0000, 0x18);  // JR $
    rom.poke(0x0001, 0xFE);
    rom.poke(0x0066, 0x34);  // INC (HL)
    rom.poke(0x0067, 0xED);  // RETN
    rom.poke(0x0068, 0x45);
    Cpu& cpu = *machine.cpu();
    cpu.map(&rom, 0x0000, 0x1FFF);
    cpu.setReg16(HL, 0x4000);
    machine.mainRam().poke(0x4000, 0);
    machine.resetCpu();
    // HL is set again after the reset, because INC (HL) must hit 0x4000 whatever the reset leaves
    // in the register.
    cpu.setReg16(HL, 0x4000);

    EXPECT_EQ(machine.runFrame(false), 80'000);
    EXPECT_EQ(machine.mainRam().peek(0x4000), 0);
    machine.aircompIoArea().nmiEnable = 1;
    uint64_t before = cycleCount;
    machine.runFrame(false);
    machine.runFrame(false);
    EXPECT_EQ(machine.mainRam().peek(0x4000), 2);
    // Instructions are not split at a frame's end, so two frames of 80,000 cycles may miss the sum
    // by a few.
    EXPECT_NEAR(static_cast<double>(cycleCount - before), 160'000.0, 30.0);
    EXPECT_EQ(cpu.nmiLine, 0);
    // The local ROM copy dies with this test body but the machine lives on, so the real ROM is
    // mapped back first.
    cpu.map(&machine.systemMemory(), 0x0000, 0x1FFF);
}

TEST_F(AircompTest, RestartClearsNmiEnableAndRam)
{
    machine.aircompIoArea().nmiEnable = 1;
    machine.mainRam().poke(0x4000, 0x55);
    machine.aircompVideo().lineCounter = 7;
    machine.restart();
    EXPECT_EQ(machine.aircompIoArea().nmiEnable, 0);
    EXPECT_EQ(machine.mainRam().peek(0x4000), 0x00);
    EXPECT_EQ(machine.aircompVideo().lineCounter, 0);
    machine.aircompIoArea().nmiEnable = 1;
    machine.reset();
    EXPECT_EQ(machine.aircompIoArea().nmiEnable, 1);  // survives reset
}

TEST_F(AircompTest, RefusesHomeLabOnlyCommands)
{
    EXPECT_FALSE(machine.attachTape("tape.wav"));
    EXPECT_FALSE(machine.createTape("tape.wav"));
    EXPECT_FALSE(machine.saveSnapshot("state.hls"));
    EXPECT_FALSE(machine.loadSnapshot("state.hls"));
    EXPECT_EQ(machine.kind(), 0);
    Cpu& cpu = *machine.cpu();
    Memory* before = cpu.readTable[0xE000];
    machine.setMemorySetup(0);
    // The handler is compared by pointer: the call must leave the video RAM mapping at 0xE000
    // alone.
    EXPECT_EQ(cpu.readTable[0xE000], before);
}

TEST_F(AircompTest, RenderBytesMatchesTheGlyphs)
{
    ScreenOffscreen screen(8, 320, 200);
    AircompVideoRam& video = machine.aircompVideo();
    for (int cell = 0; cell < 1024; ++cell)
        video.poke(cell, cell & 0xFF);
    machine.renderBytes();
    for (int row : { 0, 7, 24 })
        for (int line : { 0, 5 })
            for (int column : { 0, 39 }) {
                // Cell 0 is off the picture, so the top left character is cell 1. Row 24, column
                // 39 is cell 1000, which holds code 1000 & 0xFF = 0xE8.
                int code = (1 + row * 40 + column) & 0xFF;
                int glyph = machine.characterMemory().peek(line * 256 + code);
                for (int bit = 0; bit < 8; ++bit) {
                    size_t offset = static_cast<size_t>((row * 8 + line) * 320 + column * 8 + bit);
                    EXPECT_EQ(screen.buffer()[offset], (glyph >> (7 - bit)) & 1 ? 0xFF : 0x00);
                }
            }
}

// Keeps a copy of every picture presented; one that does not keep its buffer
// overwrites it after each, as a renderer that converts in place does.
class PresentingScreen final : public Screen {
public:
    explicit PresentingScreen(bool keepsPictures)
        : Screen("presenting", 8, 320, 200)
        , keeps(keepsPictures)
    {
        ready = true;
    }
    void present() override
    {
        presented.assign(pixels.begin(), pixels.begin() + 320 * 200);
        if (!keeps)
            std::fill(pixels.begin(), pixels.end(), uint8_t { 0x55 });
    }
    bool scalesItself() const override { return false; }
    bool keepsBuffer() const override { return keeps; }

    std::vector<uint8_t> presented;

private:
    bool keeps;
};

TEST_F(AircompTest, EveryFramePresentsTheWholePicture)
{
    // Frames with the firmware's display on, cells changed in rows the fetches
    // draw into and in rows below them, and the blur on for two of them.
    AircompVideoRam& video = machine.aircompVideo();
    for (bool keeps : { true, false }) {
        SCOPED_TRACE(keeps ? "kept buffer" : "overwritten buffer");
        PresentingScreen screen(keeps);
        for (int frame = 0; frame < 12; ++frame) {
            if (frame % 2 == 1)
                video.poke(1 + 40 * ((frame * 7) % 25) + frame, 'A' + frame);
            machine.setCompositeBlur(frame == 6 || frame == 7);
            machine.runFrame(true);

            std::vector<uint8_t> expected(320 * 200);
            const std::vector<uint16_t> scanLines = glyphScanLines(200);
            GlyphGrid whole;
            whole.codes = { video.storage(0), 0x400 };
            whole.glyphs = { machine.characterMemory().storage(0), 0x800 };
            whole.scanLines = scanLines;
            whole.columns = 40;
            whole.rows = 25;
            whole.firstCode = 1;
            whole.rowStride = 40;
            ASSERT_TRUE(paintGlyphs(whole, 8, expected, 320));
            if (machine.blurs())
                compositeBlur(expected, 200, 320);
            ASSERT_EQ(screen.presented, expected) << "frame " << frame;
        }
    }
    machine.setCompositeBlur(false);
}

} // namespace
} // namespace tumo
