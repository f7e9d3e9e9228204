// The pictures both machines draw through the glyph tables, frame after frame
// with cells and glyphs changing in between, compared pixel for pixel with a
// straightforward drawing of random video RAM and character ROM: both depths,
// both column modes, scaled and unscaled, blur on and off.
#include "machines/Aircomp.h"
#include "machines/HomeLab.h"
#include "machines/Keyboard.h"
#include "video/Screen.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tumo {
namespace {

bool lit(int glyph, int pixel)
{
    return (glyph >> (7 - pixel)) & 1;
}

// Scan line k of a picture scaled from 256 rows to 384.
int scaledSource(int row)
{
    return static_cast<int>((static_cast<uint64_t>(row) * 0xAAAAA) >> 20);
}

// The HomeLab 4 picture pixel by pixel, rows of 512 pixels at depth 8 or 64 bytes at depth 1.
std::vector<uint8_t> homeLabReference(HomeLab& machine, int depth, bool scaled, bool thirtyTwo)
{
    const int rows = scaled ? 384 : 256;
    const int rowBytes = depth == 1 ? 64 : 512;
    std::vector<uint8_t> picture(static_cast<size_t>(384 * rowBytes), 0);
    for (int row = 0; row < rows; ++row) {
        const int source = scaled ? scaledSource(row) : row;
        for (int x = 0; x < 512; ++x) {
            const int column = thirtyTwo ? x / 16 : x / 8;
            const int pixel = thirtyTwo ? (x % 16) / 2 : x % 8;
            const int cell = (source / 8) * 64 + (thirtyTwo ? 2 * column + 1 : column);
            const int glyph = machine.characterMemory().peek((source % 8) * 256 + machine.video().peek(cell));
            if (!lit(glyph, pixel))
                continue;
            if (depth == 8)
                picture[static_cast<size_t>(row * 512 + x)] = 0xFF;
            else
                picture[static_cast<size_t>(row * 64 + x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    return picture;
}

std::vector<uint8_t> aircompReference(Aircomp& machine)
{
    std::vector<uint8_t> picture(320 * 200, 0);
    for (int row = 0; row < 200; ++row)
        for (int x = 0; x < 320; ++x) {
            const int code = machine.aircompVideo().peek(1 + (row / 8) * 40 + x / 8);
            if (lit(machine.characterMemory().peek((row % 8) * 256 + code), x % 8))
                picture[static_cast<size_t>(row * 320 + x)] = 0xFF;
        }
    return picture;
}

// Random contents at first, then between frames: a few cells, a frame with no
// change at all, then one glyph byte.
void changeBetweenFrames(int frame, Memory& video, int cells, MemoryRom& glyphs, std::mt19937& random)
{
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> cell(0, cells - 1);
    if (frame == 0) {
        for (int at = 0; at < cells; ++at)
            video.poke(at, byte(random));
        for (int at = 0; at < 2048; ++at)
            glyphs.poke(at, byte(random));
    } else if (frame == 1 || frame == 2) {
        for (int k = 0; k < 20; ++k)
            video.poke(cell(random), byte(random));
    } else if (frame == 4) {
        glyphs.poke(std::uniform_int_distribution<int>(0, 2047)(random), byte(random));
    }
}

TEST(MachinePictures, HomeLabMatchesTheStraightforwardDrawing)
{
    std::mt19937 random(17);
    for (int depth : { 1, 8 })
        for (bool scalesItself : { true, false })
            for (bool blur : { false, true }) {
                if (blur && depth == 1)
                    continue;
                Keyboard keys(keyboardSize);
                HomeLab machine(&keys);
                ScreenOffscreen screen(depth, 512, 384, scalesItself);
                machine.setCompositeBlur(blur);
                const int rowBytes = depth == 1 ? 64 : 512;
                const size_t compared = static_cast<size_t>((scalesItself ? 256 : 384) * rowBytes);
                // Both modes on one renderer: the switch between them redraws the picture.
                for (int mode : { 0, 1, 0 }) {
                    machine.setScreenMode(mode);
                    for (int frame = 0; frame < 6; ++frame) {
                        changeBetweenFrames(frame, machine.video(), 2048, machine.characterMemory(), random);
                        if (depth == 1)
                            machine.renderMono();
                        else
                            machine.renderBytes();
                        std::vector<uint8_t> expected = homeLabReference(machine, depth, !scalesItself, mode == 1);
                        if (blur)
                            compositeBlur(expected, 384, 512);
                        std::vector<uint8_t> drawn(screen.buffer().begin(), screen.buffer().begin() + compared);
                        expected.resize(compared);
                        ASSERT_EQ(drawn, expected) << "depth " << depth << (scalesItself ? ", unscaled" : ", scaled")
                                                   << (blur ? ", blur" : "") << ", mode " << mode << ", frame "
                                                   << frame;
                    }
                }
            }
}

TEST(MachinePictures, AircompMatchesTheStraightforwardDrawing)
{
    std::mt19937 random(18);
    for (bool blur : { false, true }) {
        Keyboard keys(keyboardSize);
        Aircomp machine(&keys);
        ScreenOffscreen screen(8, 320, 200);
        machine.setCompositeBlur(blur);
        for (int frame = 0; frame < 6; ++frame) {
            changeBetweenFrames(frame, machine.aircompVideo(), 1024, machine.characterMemory(), random);
            machine.renderBytes();
            std::vector<uint8_t> expected = aircompReference(machine);
            if (blur)
                compositeBlur(expected, 200, 320);
            std::vector<uint8_t> drawn(screen.buffer().begin(), screen.buffer().begin() + 320 * 200);
            ASSERT_EQ(drawn, expected) << (blur ? "blur" : "no blur") << ", frame " << frame;
        }
    }
}

} // namespace
} // namespace tumo
