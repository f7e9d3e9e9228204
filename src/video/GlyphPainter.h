// Character-cell pictures: a grid of character codes drawn through a glyph
// table of 8 lines by 256 codes, eight cells of a glyph line at a time (one
// 8-byte store at depth 1, 64 bytes at depth 8, twice that with every pixel
// doubled), into every output row that shows the line. A painter remembers
// what it drew, so that a retained picture is brought up to date by drawing
// only the cells whose code or glyph changed (row by row: a character row in
// which any code changed is drawn again whole).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tumo {

// The output rows of one character row by glyph line: line l is shown on rows
// [l] to [l + 1] - 1 (none when they are equal).
using RowLines = std::array<int, 9>;

// What to draw and how the cells lie in memory. Cell (row, column) has its code
// at codes[firstCode + row * rowStride + column * columnStride]; glyph line l of
// code c is glyphs[l * 256 + c], the leftmost pixel in bit 7. Output row k of
// the picture shows scan line scanLines[k] (character row scanLines[k] / 8, glyph
// line scanLines[k] % 8); the list never goes down, so that vertical scaling is
// a matter of listing scan lines more than once.
struct GlyphGrid {
    std::span<const uint8_t> codes;
    std::span<const uint8_t> glyphs;
    std::span<const uint16_t> scanLines;
    int columns = 0;
    int rows = 0;
    int firstCode = 0;
    int rowStride = 0;
    int columnStride = 1;
    bool doubled = false; // every pixel twice across
};

// The bytes one cell takes in an output row.
constexpr int glyphCellBytes(int depth, bool doubled)
{
    return (depth == 1 ? 1 : 8) * (doubled ? 2 : 1);
}

// Output rows 0..count-1 showing scan lines 0..count-1 once each.
std::vector<uint16_t> glyphScanLines(int count);

// Draws every cell into target, rows of bytesPerRow bytes, at depth 1 or 8
// (0xFF lit, 0x00 dark). False, with nothing drawn, when the grid or the target
// is too small for the picture.
[[nodiscard]] bool paintGlyphs(const GlyphGrid& grid, int depth, std::span<uint8_t> target, int bytesPerRow);

class GlyphPainter {
public:
    // Brings target up to date. When retained is true and the last paint went
    // into the same target with the same grid layout and depth, only the
    // character rows with a code changed since then are drawn (or a byte
    // between strided codes: the row comes out as it was), and nothing else
    // unless a glyph or the scan lines changed; otherwise every cell is.
    // False, with nothing drawn, as for paintGlyphs.
    [[nodiscard]] bool paint(
        const GlyphGrid& grid, int depth, std::span<uint8_t> target, int bytesPerRow, bool retained);
    // The next paint draws every cell.
    void forget() { drawn = {}; }

private:
    struct Layout {
        const uint8_t* target = nullptr;
        size_t targetSize = 0;
        int depth = 0;
        int bytesPerRow = 0;
        int columns = 0;
        int rows = 0;
        int firstCode = 0;
        int rowStride = 0;
        int columnStride = 0;
        bool doubled = false;
        bool operator==(const Layout&) const = default;
    };

    Layout drawn; // what the last paint into a retained target drew; target null: nothing
    std::vector<uint8_t> drawnCodes; // row by row, from each row's first code to its last
    // The glyphs of the last paint, and each code's eight glyph lines as one word.
    std::array<uint8_t, 8 * 256> seenGlyphs {};
    std::array<uint64_t, 256> columns {};
    // The scan lines of the last paint, and the output rows of each character row's lines.
    std::vector<uint16_t> seenScanLines;
    std::vector<RowLines> rowLines;
};

} // namespace tumo
