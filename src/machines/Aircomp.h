// The Aircomp: a 4 MHz Z80 with 8 KB of ROM, 16 KB of RAM and 1 KB of video
// RAM whose picture the processor draws by executing it. It shares the
// HomeLab's ROM handling and beeper.
#pragma once

#include "machines/HomeLab.h"

namespace tumo {

// Video RAM, 1 KB seen 16 times over C000-FFFF. An opcode fetch from it draws
// the glyph line of the cell's code into the pixel buffer and returns NOP, or
// RST 38h when the refresh register reads 2, which ends a scan line.
class AircompVideoRam final : public MemoryRam {
public:
    static constexpr int lines = 200;
    static constexpr int columns = 40;

    AircompVideoRam(Z80& processor, MemoryRom& characterRom);

    // A fetch draws; a read is of the cell unless PC is on it, which makes
    // it a fetch too.
    int read(int address) override;
    int fetch(int address) override;
    void write(int address, int value) override { cells[address & mask] = static_cast<uint8_t>(value); }
    void reset() override;

    int lineCounter = 0;

private:
    Z80& cpu;
    // The character ROM's cells, which stay where they are for its lifetime.
    const uint8_t* glyphs;
    int glyphMask;
};

// The I/O area 3800-3FFF: the display NMI switch and the keyboard.
class AircompMemoryIo final : public MemoryRam, public Clock {
public:
    explicit AircompMemoryIo(KeyboardRecorder* keyboard);

    int read(int address) override;
    void write(int address, int value) override;
    void poke(int address, int value) override { cells[address & mask] = static_cast<uint8_t>(value); }
    void reset() override;

    KeyboardRecorder* keyboard;
    uint8_t nmiEnable = 0;
};

class Aircomp final : public HomeLab {
public:
    static constexpr uint32_t clock = 4'000'000;
    static constexpr int pictureWidth = 320;
    static constexpr int pictureHeight = 200;

    explicit Aircomp(Input* keyboard);

    void reset() override;
    void resetCpu() override;
    void restart() override;
    int runFrame(bool render) override;
    void setup(int word) override;
    int kind() const override { return 0; }
    // The Aircomp has one memory map, no cassette interface and no snapshot
    // format: these refuse, with a log line.
    void setMemorySetup(int) override {}
    Result attachTape(const std::string& path) override;
    Result createTape(const std::string& path) override;
    Result loadSnapshot(const std::string& path) override;
    Result saveSnapshot(const std::string& path) override;
    void setInputDevice(Input* input) override { keyMatrix.setSource(input); }
    void renderMono() override {}
    void renderBytes() override;

    AircompVideoRam& aircompVideo() { return aircompVideoRam; }
    AircompMemoryIo& aircompIoArea() { return aircompIo; }

private:
    MemoryRom unpopulatedRom;
    AircompMemoryIo aircompIo;
    AircompVideoRam aircompVideoRam;
    // The rows the fetches draw into, and the picture below them (see renderBytes).
    GlyphPainter topPainter;
    GlyphPainter painter;
    uint64_t paintedScreen = 0; // the renderer whose buffer holds what painter drew last, or 0
};

} // namespace tumo
