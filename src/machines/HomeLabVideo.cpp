// HomeLab 4 picture generation.
#include "machines/HomeLabVideo.h"

#include <vector>

namespace tumo {

namespace {

std::vector<uint16_t> makeScaledScanLines()
{
    // 0xAAAAA is a 20-bit fixed-point step just below 2/3.
    constexpr uint32_t step = 0xAAAAA;
    std::vector<uint16_t> lines(homeLabScaledHeight);
    for (uint32_t row = 0; row < lines.size(); ++row)
        lines[row] = static_cast<uint16_t>((row * step) >> 20);
    return lines;
}

} // namespace

std::span<const uint16_t> homeLabScaledScanLines()
{
    // Built on the first call and kept for the program's life, because the returned span only
    // points into it.
    static const std::vector<uint16_t> lines = makeScaledScanLines();
    return lines;
}

GlyphGrid homeLabGlyphGrid(std::span<const uint8_t> videoCells, std::span<const uint8_t> characterCells,
                           bool thirtyTwoColumns, bool scaled)
{
    static const std::vector<uint16_t> plain = glyphScanLines(homeLabPictureHeight);
    GlyphGrid grid;
    grid.codes = videoCells;
    grid.glyphs = characterCells;
    grid.scanLines = scaled ? homeLabScaledScanLines() : std::span<const uint16_t>(plain);
    grid.rows = 32;
    grid.rowStride = 64;
    grid.columns = thirtyTwoColumns ? 32 : 64;
    // Start 1 and stride 2 select cells 1, 3, ... 63 of a 64-cell row, the ones HomeLabVideoRam
    // writes when columnOffset is 1.
    grid.firstCode = thirtyTwoColumns ? 1 : 0;
    grid.columnStride = thirtyTwoColumns ? 2 : 1;
    grid.doubled = thirtyTwoColumns;
    return grid;
}

void renderHomeLabPicture(std::span<const uint8_t> videoCells, std::span<const uint8_t> characterCells,
                          bool thirtyTwoColumns, int depth, std::span<uint8_t> target)
{
    const int rowBytes = depth == 1 ? homeLabPictureWidth / 8 : homeLabPictureWidth;
    (void)paintGlyphs(homeLabGlyphGrid(videoCells, characterCells, thirtyTwoColumns, false), depth, target, rowBytes);
}

void compositeBlur(std::span<uint8_t> pixels, int rows, int bytesPerRow)
{
    for (int row = 0; row < rows; ++row) {
        uint8_t* line = pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(bytesPerRow);
        int previous = line[0];
        for (int x = 1; x < bytesPerRow; ++x) {
            int value = line[x];
            // previous is the neighbour after blurring, so light trails to the right: 255, 0, 0, 0
            // becomes 255, 127, 63, 31. The result lies between the two values and fits a byte.
            value += (previous - value) * 50 / 100;
            line[x] = static_cast<uint8_t>(value);
            previous = value;
        }
    }
}

} // namespace tumo
