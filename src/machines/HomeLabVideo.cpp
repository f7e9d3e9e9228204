// HomeLab 4 picture generation.
#include "machines/HomeLabVideo.h"

#include <algorithm>
#include <cstring>

namespace tumo {

namespace {

// Each bit of a nibble doubled: bits 3..0 become the bit pairs 7-6 .. 1-0.
constexpr uint8_t doubleNibble(int nibble)
{
    int result = 0;
    for (int bit = 0; bit < 4; ++bit)
        if (nibble & (1 << bit))
            result |= 3 << (2 * bit);
    return static_cast<uint8_t>(result);
}

void expandPixels(uint8_t glyph, int repeat, uint8_t* out)
{
    for (int bit = 7; bit >= 0; --bit) {
        uint8_t pixel = (glyph >> bit) & 1 ? 0xFF : 0x00;
        for (int copy = 0; copy < repeat; ++copy)
            *out++ = pixel;
    }
}

} // namespace

void renderHomeLabPicture(std::span<const uint8_t> videoCells, std::span<const uint8_t> characterCells,
                          bool thirtyTwoColumns, int depth, std::span<uint8_t> target)
{
    const int rowBytes = depth == 1 ? homeLabPictureWidth / 8 : homeLabPictureWidth;
    uint8_t* out = target.data();
    for (int row = 0; row < 32; ++row) {
        const uint8_t* codes = videoCells.data() + row * 64;
        for (int line = 0; line < 8; ++line, out += rowBytes) {
            const uint8_t* glyphs = characterCells.data() + line * 256;
            if (!thirtyTwoColumns) {
                for (int column = 0; column < 64; ++column) {
                    uint8_t glyph = glyphs[codes[column]];
                    if (depth == 1)
                        out[column] = glyph;
                    else
                        expandPixels(glyph, 1, out + 8 * column);
                }
            } else {
                for (int column = 0; column < 32; ++column) {
                    uint8_t glyph = glyphs[codes[2 * column + 1]];
                    if (depth == 1) {
                        out[2 * column] = doubleNibble(glyph >> 4);
                        out[2 * column + 1] = doubleNibble(glyph & 0x0F);
                    } else {
                        expandPixels(glyph, 2, out + 16 * column);
                    }
                }
            }
        }
    }
}

void scaleHomeLabPicture(std::span<const uint8_t> source, int bytesPerRow, std::span<uint8_t> target)
{
    // 0xAAAAA is a 20-bit fixed-point step just below 2/3.
    constexpr uint32_t step = 0xAAAAA;
    constexpr uint32_t one = 1u << 20;
    uint32_t sourceRow = 0;
    uint32_t fraction = 0;
    for (int row = 0; row < homeLabScaledHeight; ++row) {
        std::memcpy(target.data() + static_cast<size_t>(row) * static_cast<size_t>(bytesPerRow),
                    source.data() + static_cast<size_t>(sourceRow) * static_cast<size_t>(bytesPerRow),
                    static_cast<size_t>(bytesPerRow));
        fraction += step;
        sourceRow += fraction / one;
        fraction %= one;
    }
}

void compositeBlur(std::span<uint8_t> pixels, int rows, int bytesPerRow)
{
    for (int row = 0; row < rows; ++row) {
        uint8_t* line = pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(bytesPerRow);
        int previous = line[0];
        for (int x = 1; x < bytesPerRow; ++x) {
            int value = line[x];
            value += (previous - value) * 50 / 100;
            line[x] = static_cast<uint8_t>(value);
            previous = value;
        }
    }
}

} // namespace tumo
