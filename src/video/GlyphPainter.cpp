// Glyph rows expanded eight cells at a time. Each code's eight glyph lines are
// kept as one word (the code's column of the glyph table); eight cells' words,
// transposed as an 8 x 8 byte matrix in vector registers, give each glyph
// line's bits for those cells in eight bytes. At depth 1 those bytes are the
// output, at depth 8 they are spread into pixels in the registers; either way
// they are stored once into every output row that shows the line, so a
// repeated scan line costs its stores and no copy.
#include "video/GlyphPainter.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tumo {

namespace {

constexpr int glyphBytes = 8 * 256;

using Bytes16 = uint8_t __attribute__((vector_size(16)));
using Words2 = uint64_t __attribute__((vector_size(16)));
using Lanes8 = uint16_t __attribute__((vector_size(16)));

// The low or the high halves of a and b interleaved in units of 1, 2, 4 or 8
// bytes (one unpack instruction each on x86).
template <int Unit, bool High> [[gnu::always_inline]] inline Bytes16 interleave(Bytes16 a, Bytes16 b)
{
    constexpr int h = High ? 8 : 0;
    if constexpr (Unit == 1)
        return __builtin_shufflevector(a, b, h, h + 16, h + 1, h + 17, h + 2, h + 18, h + 3, h + 19, h + 4,
            h + 20, h + 5, h + 21, h + 6, h + 22, h + 7, h + 23);
    else if constexpr (Unit == 2)
        return __builtin_shufflevector(a, b, h, h + 1, h + 16, h + 17, h + 2, h + 3, h + 18, h + 19, h + 4,
            h + 5, h + 20, h + 21, h + 6, h + 7, h + 22, h + 23);
    else if constexpr (Unit == 4)
        return __builtin_shufflevector(a, b, h, h + 1, h + 2, h + 3, h + 16, h + 17, h + 18, h + 19, h + 4,
            h + 5, h + 6, h + 7, h + 20, h + 21, h + 22, h + 23);
    else
        return __builtin_shufflevector(a, b, h, h + 1, h + 2, h + 3, h + 4, h + 5, h + 6, h + 7, h + 16,
            h + 17, h + 18, h + 19, h + 20, h + 21, h + 22, h + 23);
}

[[gnu::always_inline]] inline Bytes16 lowWord(uint64_t word)
{
    return reinterpret_cast<Bytes16>(Words2 { word, 0 });
}

inline Bytes16 pick(Bytes16 spread, Bytes16 mask)
{
    return reinterpret_cast<Bytes16>((spread & mask) == mask);
}

// Cells whose bytes (pixel mask bits) are repeated over 16 bytes each, or over
// 8 bytes each two to a vector, as pixels at depth 8.
template <bool Doubled> [[gnu::always_inline]] inline void storeSpread(Bytes16 spread, uint8_t* out)
{
    constexpr Bytes16 doubledMask { 0x80, 0x80, 0x40, 0x40, 0x20, 0x20, 0x10, 0x10, 8, 8, 4, 4, 2, 2, 1, 1 };
    constexpr Bytes16 mask { 0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1, 0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1 };
    if constexpr (Doubled) {
        const Bytes16 left = pick(interleave<8, false>(spread, spread), doubledMask);
        const Bytes16 right = pick(interleave<8, true>(spread, spread), doubledMask);
        std::memcpy(out, &left, 16);
        std::memcpy(out + 16, &right, 16);
    } else {
        const Bytes16 pixels = pick(spread, mask);
        std::memcpy(out, &pixels, 16);
    }
}

// One glyph line of eight cells, its bits (cell c in byte c) in the low or the
// high half of a vector, as pixels at out.
template <int Depth, bool Doubled, bool High>
[[gnu::always_inline]] inline void storeLine(Bytes16 bits, uint8_t* out)
{
    const uint64_t word = reinterpret_cast<Words2>(bits)[High ? 1 : 0];
    if constexpr (Depth == 1 && !Doubled) {
        std::memcpy(out, &word, 8);
    } else if constexpr (Depth == 1) {
        // Each cell's byte in a 16-bit lane, its bits moved apart (bit i to bit
        // 2i) and doubled; the byte of the left pixels goes first in memory.
        Lanes8 lanes = reinterpret_cast<Lanes8>(interleave<1, High>(bits, Bytes16 {}));
        lanes = (lanes | (lanes << 4)) & 0x0F0F;
        lanes = (lanes | (lanes << 2)) & 0x3333;
        lanes = (lanes | (lanes << 1)) & 0x5555;
        lanes |= lanes << 1;
        lanes = (lanes >> 8) | (lanes << 8);
        std::memcpy(out, &lanes, 16);
    } else {
        // Every cell's byte repeated over its pixels, then each pixel's own bit picked out.
        constexpr int cell = glyphCellBytes(Depth, Doubled);
        const Bytes16 two = interleave<1, High>(bits, bits);
        const Bytes16 fourLow = interleave<2, false>(two, two);
        const Bytes16 fourHigh = interleave<2, true>(two, two);
        storeSpread<Doubled>(interleave<4, false>(fourLow, fourLow), out);
        storeSpread<Doubled>(interleave<4, true>(fourLow, fourLow), out + 2 * cell);
        storeSpread<Doubled>(interleave<4, false>(fourHigh, fourHigh), out + 4 * cell);
        storeSpread<Doubled>(interleave<4, true>(fourHigh, fourHigh), out + 6 * cell);
    }
}

// Glyph line Line of eight cells (count of them real; bits as for storeLine)
// into every output row that shows it.
template <int Depth, bool Doubled, int Line>
[[gnu::always_inline]] inline void drawLine(
    Bytes16 bits, int count, const RowLines& lines, uint8_t* out, int bytesPerRow)
{
    constexpr bool high = Line % 2 == 1;
    constexpr int bytes = 8 * glyphCellBytes(Depth, Doubled);
    for (int k = lines[Line]; k < lines[Line + 1]; ++k) {
        uint8_t* to = out + static_cast<ptrdiff_t>(k) * bytesPerRow;
        if (count == 8) {
            storeLine<Depth, Doubled, high>(bits, to);
        } else {
            uint8_t pixels[bytes];
            storeLine<Depth, Doubled, high>(bits, pixels);
            std::memcpy(to, pixels, static_cast<size_t>(count * glyphCellBytes(Depth, Doubled)));
        }
    }
}

// Eight cells (count of them real) into every output row of their character
// row, from their words (byte l: glyph line l). An 8 x 8 byte transposition by
// three rounds of interleaving turns the words into the glyph lines, two to a
// vector.
template <int Depth, bool Doubled>
[[gnu::always_inline]] inline void drawCells(
    const uint64_t (&words)[8], int count, const RowLines& lines, uint8_t* out, int bytesPerRow)
{
    const Bytes16 pair0 = interleave<1, false>(lowWord(words[0]), lowWord(words[1]));
    const Bytes16 pair1 = interleave<1, false>(lowWord(words[2]), lowWord(words[3]));
    const Bytes16 pair2 = interleave<1, false>(lowWord(words[4]), lowWord(words[5]));
    const Bytes16 pair3 = interleave<1, false>(lowWord(words[6]), lowWord(words[7]));
    const Bytes16 quad0 = interleave<2, false>(pair0, pair1);
    const Bytes16 quad1 = interleave<2, true>(pair0, pair1);
    const Bytes16 quad2 = interleave<2, false>(pair2, pair3);
    const Bytes16 quad3 = interleave<2, true>(pair2, pair3);
    const Bytes16 lines01 = interleave<4, false>(quad0, quad2);
    const Bytes16 lines23 = interleave<4, true>(quad0, quad2);
    const Bytes16 lines45 = interleave<4, false>(quad1, quad3);
    const Bytes16 lines67 = interleave<4, true>(quad1, quad3);
    drawLine<Depth, Doubled, 0>(lines01, count, lines, out, bytesPerRow);
    drawLine<Depth, Doubled, 1>(lines01, count, lines, out, bytesPerRow);
    drawLine<Depth, Doubled, 2>(lines23, count, lines, out, bytesPerRow);
    drawLine<Depth, Doubled, 3>(lines23, count, lines, out, bytesPerRow);
    drawLine<Depth, Doubled, 4>(lines45, count, lines, out, bytesPerRow);
    drawLine<Depth, Doubled, 5>(lines45, count, lines, out, bytesPerRow);
    drawLine<Depth, Doubled, 6>(lines67, count, lines, out, bytesPerRow);
    drawLine<Depth, Doubled, 7>(lines67, count, lines, out, bytesPerRow);
}

// Each code's glyph lines, line l in byte l.
void makeGlyphColumns(const uint8_t* glyphs, std::array<uint64_t, 256>& columns)
{
    columns.fill(0);
    for (int line = 0; line < 8; ++line)
        for (size_t code = 0; code < 256; ++code)
            columns[code] |= uint64_t { glyphs[static_cast<size_t>(line) * 256 + code] } << (8 * line);
}

// The output rows of character row row by glyph line, lines[l] to lines[l + 1];
// the search starts at output row from. Returns the row after the character row's last.
int characterRowLines(std::span<const uint16_t> scanLines, int row, int from, RowLines& lines)
{
    size_t k = static_cast<size_t>(from);
    for (int line = 0; line <= 8; ++line) {
        while (k < scanLines.size() && scanLines[k] < row * 8 + line)
            ++k;
        lines[static_cast<size_t>(line)] = static_cast<int>(k);
    }
    return lines[8];
}

// The bytes from a character row's first code to its last.
size_t codeSpan(const GlyphGrid& grid)
{
    return static_cast<size_t>((grid.columns - 1) * grid.columnStride + 1);
}

const uint8_t* rowCodes(const GlyphGrid& grid, int row)
{
    return grid.codes.data() + grid.firstCode + static_cast<ptrdiff_t>(row) * grid.rowStride;
}

template <int Depth, bool Doubled>
void drawCharacterRow(const GlyphGrid& grid, const std::array<uint64_t, 256>& columns, const RowLines& lines,
    int row, uint8_t* target, int bytesPerRow)
{
    constexpr int cell = glyphCellBytes(Depth, Doubled);
    const uint8_t* codes = rowCodes(grid, row);
    const int stride = grid.columnStride;
    int first = 0;
    for (; first + 8 <= grid.columns; first += 8) {
        const uint8_t* at = codes + first * stride;
        const uint64_t words[8] = { columns[at[0]], columns[at[stride]], columns[at[2 * stride]],
            columns[at[3 * stride]], columns[at[4 * stride]], columns[at[5 * stride]],
            columns[at[6 * stride]], columns[at[7 * stride]] };
        drawCells<Depth, Doubled>(words, 8, lines, target + first * cell, bytesPerRow);
    }
    if (first < grid.columns) {
        uint64_t words[8] {};
        for (int c = first; c < grid.columns; ++c)
            words[c - first] = columns[codes[c * stride]];
        drawCells<Depth, Doubled>(words, grid.columns - first, lines, target + first * cell, bytesPerRow);
    }
}

using RowDrawer
    = void (*)(const GlyphGrid&, const std::array<uint64_t, 256>&, const RowLines&, int, uint8_t*, int);

RowDrawer rowDrawer(int depth, bool doubled)
{
    if (depth == 1)
        return doubled ? drawCharacterRow<1, true> : drawCharacterRow<1, false>;
    return doubled ? drawCharacterRow<8, true> : drawCharacterRow<8, false>;
}

// Everything but the scan line list.
bool layoutFits(const GlyphGrid& grid, int depth, std::span<uint8_t> target, int bytesPerRow)
{
    if ((depth != 1 && depth != 8) || grid.columns <= 0 || grid.rows <= 0 || grid.firstCode < 0
        || grid.rowStride < 0 || grid.columnStride < 0
        || grid.glyphs.size() < static_cast<size_t>(glyphBytes))
        return false;
    const int64_t lastCode = int64_t { grid.firstCode } + int64_t { grid.rows - 1 } * grid.rowStride
        + int64_t { grid.columns - 1 } * grid.columnStride;
    if (lastCode >= static_cast<int64_t>(grid.codes.size()))
        return false;
    if (int64_t { bytesPerRow } < int64_t { grid.columns } * glyphCellBytes(depth, grid.doubled))
        return false;
    return static_cast<uint64_t>(grid.scanLines.size()) * static_cast<uint64_t>(bytesPerRow) <= target.size();
}

bool scanLinesFit(const GlyphGrid& grid)
{
    uint16_t previous = 0;
    for (uint16_t line : grid.scanLines) {
        if (line >= grid.rows * 8 || line < previous)
            return false;
        previous = line;
    }
    return true;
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
    if (!layoutFits(grid, depth, target, bytesPerRow) || !scanLinesFit(grid))
        return false;
    std::array<uint64_t, 256> columns;
    makeGlyphColumns(grid.glyphs.data(), columns);
    const RowDrawer draw = rowDrawer(depth, grid.doubled);
    RowLines lines;
    int from = 0;
    for (int row = 0; row < grid.rows; ++row) {
        from = characterRowLines(grid.scanLines, row, from, lines);
        draw(grid, columns, lines, row, target.data(), bytesPerRow);
    }
    return true;
}

bool GlyphPainter::paint(
    const GlyphGrid& grid, int depth, std::span<uint8_t> target, int bytesPerRow, bool retained)
{
    if (!layoutFits(grid, depth, target, bytesPerRow))
        return false;
    // The scan lines are checked only when they differ from the last paint's.
    const bool sameLines = static_cast<int>(rowLines.size()) == grid.rows
        && std::equal(
            grid.scanLines.begin(), grid.scanLines.end(), seenScanLines.begin(), seenScanLines.end());
    if (!sameLines && !scanLinesFit(grid))
        return false;
    const Layout layout { target.data(), target.size(), depth, bytesPerRow, grid.columns, grid.rows,
        grid.firstCode, grid.rowStride, grid.columnStride, grid.doubled };
    const bool sameGlyphs = std::equal(seenGlyphs.begin(), seenGlyphs.end(), grid.glyphs.begin());
    if (!sameGlyphs) {
        std::copy_n(grid.glyphs.begin(), glyphBytes, seenGlyphs.begin());
        makeGlyphColumns(seenGlyphs.data(), columns);
    }
    if (!sameLines) {
        seenScanLines.assign(grid.scanLines.begin(), grid.scanLines.end());
        rowLines.resize(static_cast<size_t>(grid.rows));
        int from = 0;
        for (int row = 0; row < grid.rows; ++row)
            from = characterRowLines(grid.scanLines, row, from, rowLines[static_cast<size_t>(row)]);
    }
    const RowDrawer draw = rowDrawer(depth, grid.doubled);

    if (!retained || !sameGlyphs || !sameLines || !drawn.target || !(layout == drawn)) {
        for (int row = 0; row < grid.rows; ++row)
            draw(grid, columns, rowLines[static_cast<size_t>(row)], row, target.data(), bytesPerRow);
        if (!retained) {
            forget();
            return true;
        }
        drawn = layout;
        drawnCodes.resize(static_cast<size_t>(grid.rows) * codeSpan(grid));
        for (int row = 0; row < grid.rows; ++row)
            std::memcpy(drawnCodes.data() + static_cast<size_t>(row) * codeSpan(grid), rowCodes(grid, row),
                codeSpan(grid));
        return true;
    }

    // Only the character rows in which a code changed (or a byte between the
    // codes, which draws the row again as it was).
    for (int row = 0; row < grid.rows; ++row) {
        const uint8_t* codes = rowCodes(grid, row);
        uint8_t* remembered = drawnCodes.data() + static_cast<size_t>(row) * codeSpan(grid);
        if (std::memcmp(codes, remembered, codeSpan(grid)) == 0)
            continue;
        std::memcpy(remembered, codes, codeSpan(grid));
        draw(grid, columns, rowLines[static_cast<size_t>(row)], row, target.data(), bytesPerRow);
    }
    return true;
}

} // namespace tumo
