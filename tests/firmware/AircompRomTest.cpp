// The Aircomp system ROM running on a bare processor whose video RAM draws
// while it is executed: the display NMI must draw exactly the picture that
// video RAM and the character set describe, leave time for the main program,
// which boots to its banner and echoes typed keys.
#include "core/Z80.h"
#include "firmware/Firmware.h"
#include "machines/Keyboard.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace tumo::firmware {
namespace {

constexpr int frameCycles = 80000;
constexpr int nmiCycles = 50000;
constexpr int scanLines = 200;

// Video RAM as the Aircomp wires it: an opcode fetch draws the cell's glyph
// line into a 1-bit picture of 40 bytes per scan line and reads as NOP, or as
// RST 38h (ending the scan line) when R is 2.
class ExecutedVideo final : public MemoryRam {
public:
    explicit ExecutedVideo(Z80& processor)
        : MemoryRam(1024)
        , cpu(processor)
    {
    }

    int read(int address) override
    {
        if (address != cpu.pc())
            return cells[address & 0x3FF];
        if (lineCounter < scanLines) {
            int code = cells[address & 0x3FF];
            int glyph = characterRom[static_cast<size_t>(((address >> 10) & 7) * 256 + code)];
            int column = ((address & 0x3FF) - 1) % 40;
            int offset = column + lineCounter * 40;
            if (offset >= 0)
                picture[static_cast<size_t>(offset)] = static_cast<uint8_t>(glyph);
        }
        if (cpu.r == 2) {
            ++lineCounter;
            return 0xFF;
        }
        return 0x00;
    }

    std::array<uint8_t, 40 * scanLines> picture {};
    int lineCounter = 0;

private:
    Z80& cpu;
};

// 3800-3FFF: the NMI switch and status, and the keyboard rows.
class AircompIo final : public MemoryUnmapped {
public:
    explicit AircompIo(Input& keys)
        : keyboard(keys)
    {
    }

    int read(int address) override
    {
        switch (address & 0xFF00) {
        case 0x3800: return nmiEnable ? 0 : 1;
        case 0x3A00: {
            for (int row = 0; row < 8; ++row) {
                if (address & (1 << row))
                    continue;
                int down = 0;
                for (int bit = 0; bit < 8; ++bit)
                    down |= keyboard.isPressed(row * 8 + bit) << bit;
                return ~down & 0xFF;
            }
            return 0xFF;
        }
        case 0x3C00: return address & 0xFF;
        case 0x3E00: nmiEnable = false; return 0xFF;
        case 0x3F00: nmiEnable = true; return 0xFF;
        default: return 0xFF;
        }
    }
    void write(int address, int) override
    {
        if ((address & 0xFF00) == 0x3E00)
            nmiEnable = false;
        if ((address & 0xFF00) == 0x3F00)
            nmiEnable = true;
    }

    bool nmiEnable = false;

private:
    Input& keyboard;
};

class ErasedRom final : public MemoryUnmapped {
public:
    int read(int) override { return 0xFF; }
};

class AircompBench {
public:
    AircompBench()
    {
        for (size_t i = 0; i < aircompSystemRom.size(); ++i)
            rom.poke(static_cast<int>(i), aircompSystemRom[i]);
        cpu.map(&rom, 0x0000, 0x1FFF);
        cpu.map(&erased, 0x2000, 0x37FF);
        cpu.map(&io, 0x3800, 0x3FFF);
        cpu.map(&ram, 0x4000, 0x7FFF);
        cpu.map(&video, 0xC000, 0xFFFF);
    }

    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            if (io.nmiEnable)
                cpu.setNmi(true);
            video.lineCounter = 0;
            cpu.run(nmiCycles);
            cpu.setNmi(false);
            cpu.run(frameCycles - nmiCycles);
        }
    }
    // Holds key index (with shift key 0 where asked) for 4 frames, then
    // releases it for 3.
    void press(int index, bool shifted = false)
    {
        keyboard.setState(0, shifted ? 1 : 0);
        keyboard.setState(index, 1);
        frames(4);
        keyboard.setState(index, 0);
        keyboard.setState(0, 0);
        frames(3);
    }

    // The text of row r (cells 1 + 40r ...), without trailing blanks.
    std::string row(int r)
    {
        std::string text;
        for (int c = 0; c < 40; ++c) {
            char32_t shown = characterOf(video.storage(0)[1 + 40 * r + c]);
            text += shown == cursorCharacter ? std::string("▒")
                                             : std::string(1, shown ? static_cast<char>(shown) : '?');
        }
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }

    // The picture video RAM describes, drawn without executing it.
    std::array<uint8_t, 40 * scanLines> expectedPicture()
    {
        std::array<uint8_t, 40 * scanLines> picture {};
        for (int r = 0; r < 25; ++r)
            for (int line = 0; line < 8; ++line)
                for (int c = 0; c < 40; ++c) {
                    int code = video.storage(0)[1 + 40 * r + c];
                    picture[static_cast<size_t>((r * 8 + line) * 40 + c)]
                        = characterRom[static_cast<size_t>(line * 256 + code)];
                }
        return picture;
    }

    static constexpr char32_t cursorCharacter = U'▒';

    Z80 cpu;
    MemoryRom rom { 8192 };
    ErasedRom erased;
    Input keyboard { keyboardSize };
    AircompIo io { keyboard };
    MemoryRam ram { 65536 };
    ExecutedVideo video { cpu };
};

const std::string banner = "Tumo " + std::string(version) + " Aircomp";

TEST(AircompRom, BootsWithTheDisplayOnAndItsBanner)
{
    AircompBench bench;
    bench.frames(3);
    EXPECT_TRUE(bench.io.nmiEnable);
    EXPECT_EQ(bench.row(0), banner);
    EXPECT_EQ(bench.row(1), ">▒");
    EXPECT_EQ(bench.video.lineCounter, scanLines);
    EXPECT_EQ(bench.video.picture, bench.expectedPicture());
}

TEST(AircompRom, DrawsEveryCodeAtEveryCellInOneFrame)
{
    AircompBench bench;
    bench.frames(3);
    for (int cell = 1; cell <= 1000; ++cell)
        bench.video.storage(0)[cell] = static_cast<uint8_t>(cell * 7);
    bench.frames(1);
    EXPECT_EQ(bench.video.lineCounter, scanLines);
    EXPECT_EQ(bench.video.picture, bench.expectedPicture());
}

TEST(AircompRom, DisplayEndsWellInsideTheFrame)
{
    AircompBench bench;
    bench.frames(3);
    bench.video.lineCounter = 0;
    bench.cpu.setNmi(true);
    uint64_t start = cycleCount;
    while (bench.video.lineCounter < scanLines && cycleCount - start < frameCycles)
        bench.cpu.step();
    bench.cpu.setNmi(false);
    EXPECT_EQ(bench.video.lineCounter, scanLines);
    EXPECT_LT(cycleCount - start, static_cast<uint64_t>(nmiCycles));
}

TEST(AircompRom, EchoesTypedKeys)
{
    AircompBench bench;
    bench.frames(3);
    for (int letter : { 40, 37, 44, 44, 47 }) // h e l l o
        bench.press(letter);
    bench.press(8);
    bench.press(33 + ('W' - 'A'), true);
    bench.press(18); // 2
    bench.press(28, true); // <
    bench.press(15); // END rubs the < out
    bench.press(13); // Return
    bench.press(11); // TAB
    bench.press(26, true); // "
    EXPECT_EQ(bench.row(1), ">hello W2");
    EXPECT_EQ(bench.row(2), ">       \"▒");
    bench.press(61); // cursor up
    EXPECT_EQ(bench.row(1), ">hello W2▒");
}

} // namespace
} // namespace tumo::firmware
