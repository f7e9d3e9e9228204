// Glyph rows expanded through tables built at compile time.
#include "video/GlyphPainter.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tumo {

namespace {

constexpr int glyphBytes = 8 * 256;

// A glyph row's pixels in memory order at depth 8, and each pixel doubled at
// depth 1 (two bytes, the first one leftmost), both as the little-endian words
// that one store writes.
struct GlyphTables {
    std::array<uint64_t, 256> bytes {};
    std::array<std::array<uint64_t, 2>, 256> doubledBytes {};
    std::array<uint16_t, 256> doubledBits {};
};

constexpr GlyphTables makeGlyphTables()
{
    GlyphTables tables;
    for (int bits = 0; bits < 256; ++bits) {
        uint64_t word = 0;
        std::array<uint64_t, 2> wide {};
        uint32_t doubled = 0;
        for (int pixel = 0; pixel < 8; ++pixel) {
            if (!(bits & (0x80 >> pixel)))
                continue;
            word |= uint64_t { 0xFF } << (8 * pixel);
            wide[pixel / 4] |= uint64_t { 0xFFFF } << (16 * (pixel % 4));
            doubled |= 0xC000u >> (2 * pixel); // bits 15..0, leftmost first
        }
        tables.bytes[bits] = word;
        tables.doubledBytes[bits] = wide;
        // The left byte comes first in memory: swap the halves into a little-endian word.
        tables.doubledBits[bits] = static_cast<uint16_t>((doubled >> 8) | ((doubled & 0xFF) << 8));
    }
    return tables;
}

constexpr GlyphTables tables = makeGlyphTables();

// One cell's row of pixels for glyph row bits at out.
template <int Depth, bool Doubled>
inline void storeCell(uint8_t bits, uint8_t* out)
{
    if constexpr (Depth == 1 && !Doubled) {
        *out = bits;
    } else if constexpr (Depth == 1) {
        std::memcpy(out, &tables.doubledBits[bits], 2);
    } else if constexpr (!Doubled) {
        std::memcpy(out, &tables.bytes[bits], 8);
    } else {
        std::memcpy(out, tables.doubledBytes[bits].data(), 16);
    }
}

template <int Depth, bool Doubled>
void drawRow(const uint8_t* glyphLine, const uint8_t* codes, int columns, int columnStride, uint8_t* out)
{
    constexpr int cell = glyphCellBytes(Depth, Doubled);
    for (int column = 0; column < columns; ++column)
        storeCell<Depth, Doubled>(glyphLine[codes[column * columnStride]], out + column * cell);
}

using RowDrawer = void (*)(const uint8_t*, const uint8_t*, int, int, uint8_t*);

RowDrawer rowDrawer(int depth, bool doubled)
{
    if (depth == 1)
        return doubled ? drawRow<1, true> : drawRow<1, false>;
    return doubled ? drawRow<8, true> : drawRow<8, false>;
}

bool fits(const GlyphGrid& grid, int depth, std::span<uint8_t> target, int bytesPerRow)
{
    if ((depth != 1 && depth != 8) || grid.columns <= 0 || grid.rows <= 0 || grid.firstCode < 0
        || grid.rowStride < 0 || grid.columnStride < 0 || grid.glyphs.size() < static_cast<size_t>(glyphBytes))
        return false;
    const int64_t lastCode = int64_t { grid.firstCode } + int64_t { grid.rows - 1 } * grid.rowStride
        + int64_t { grid.columns - 1 } * grid.columnStride;
    if (lastCode >= static_cast<int64_t>(grid.codes.size()))
        return false;
    if (int64_t { bytesPerRow } < int64_t { grid.columns } * glyphCellBytes(depth, grid.doubled))
        return false;
    if (static_cast<uint64_t>(grid.scanLines.size()) * static_cast<uint64_t>(bytesPerRow) > target.size())
        return false;
    uint16_t previous = 0;
    for (uint16_t line : grid.scanLines) {
        if (line >= grid.rows * 8 || line < previous)
            return false;
        previous = line;
    }
    return true;
}

void paintAll(const GlyphGrid& grid, int depth, std::span<uint8_t> target, int bytesPerRow)
{
    const RowDrawer draw = rowDrawer(depth, grid.doubled);
    uint8_t* out = target.data();
    for (uint16_t line : grid.scanLines) {
        const uint8_t* codes = grid.codes.data() + grid.firstCode + (line / 8) * grid.rowStride;
        draw(grid.glyphs.data() + (line % 8) * 256, codes, grid.columns, grid.columnStride, out);
        out += bytesPerRow;
    }
}

} // namespace

std::vector<uint16_t> glyphScanLines(int count)
{
    std::vector<uint16_t> lines(static_cast<size_t>(std::max(count, 0)));
    for (size_t k = 0; k < lines.size(); ++k)
        lines[k] = static_cast<uint16_t>(k);
    return lines;
}

bool paintGlyphs(const GlyphGrid& grid, int depth, std::span<uint8_t> target, int bytesPerRow)
{
    if (!fits(grid, depth, target, bytesPerRow))
        return false;
    paintAll(grid, depth, target, bytesPerRow);
    return true;
}

bool GlyphPainter::paint(const GlyphGrid& grid, int depth, std::span<uint8_t> target, int bytesPerRow,
    bool retained)
{
    if (!fits(grid, depth, target, bytesPerRow))
        return false;
    const Layout layout { target.data(), target.size(), depth, bytesPerRow, grid.columns, grid.rows,
        grid.firstCode, grid.rowStride, grid.columnStride, grid.doubled };
    const bool same = retained && drawnTarget && layout == drawn
        && std::equal(grid.scanLines.begin(), grid.scanLines.end(), drawnScanLines.begin(), drawnScanLines.end())
        && std::equal(grid.glyphs.begin(), grid.glyphs.begin() + glyphBytes, drawnGlyphs.begin());
    const size_t cells = static_cast<size_t>(grid.rows) * static_cast<size_t>(grid.columns);

    if (!same) {
        paintAll(grid, depth, target, bytesPerRow);
        drawn = layout;
        drawnTarget = target.data();
        drawnScanLines.assign(grid.scanLines.begin(), grid.scanLines.end());
        drawnGlyphs.assign(grid.glyphs.begin(), grid.glyphs.begin() + glyphBytes);
        drawnCodes.resize(cells);
        for (int row = 0; row < grid.rows; ++row)
            for (int column = 0; column < grid.columns; ++column)
                drawnCodes[static_cast<size_t>(row * grid.columns + column)]
                    = grid.codes[static_cast<size_t>(grid.firstCode + row * grid.rowStride
                        + column * grid.columnStride)];
        rowStart.assign(static_cast<size_t>(grid.rows) + 1, static_cast<int>(grid.scanLines.size()));
        for (size_t k = grid.scanLines.size(); k-- > 0;)
            rowStart[grid.scanLines[k] / 8] = static_cast<int>(k);
        for (size_t row = static_cast<size_t>(grid.rows); row-- > 0;)
            rowStart[row] = std::min(rowStart[row], rowStart[row + 1]);
        return true;
    }

    // Only the cells whose code changed; each is drawn on every output row of its character row.
    const int cell = glyphCellBytes(depth, grid.doubled);
    const RowDrawer draw = rowDrawer(depth, grid.doubled);
    for (int row = 0; row < grid.rows; ++row) {
        const uint8_t* codes = grid.codes.data() + grid.firstCode + row * grid.rowStride;
        uint8_t* remembered = drawnCodes.data() + static_cast<size_t>(row * grid.columns);
        for (int column = 0; column < grid.columns; ++column) {
            const uint8_t* code = codes + column * grid.columnStride;
            if (*code == remembered[column])
                continue;
            remembered[column] = *code;
            for (int k = rowStart[static_cast<size_t>(row)]; k < rowStart[static_cast<size_t>(row) + 1]; ++k) {
                const uint8_t* glyphLine = grid.glyphs.data() + (grid.scanLines[static_cast<size_t>(k)] % 8) * 256;
                draw(glyphLine, code, 1, 0, target.data() + static_cast<size_t>(k) * bytesPerRow + column * cell);
            }
        }
    }
    return true;
}

} // namespace tumo
