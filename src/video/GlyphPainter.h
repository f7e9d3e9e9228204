// Character-cell pictures: a grid of character codes drawn through a glyph
// table of 8 lines by 256 codes, each glyph row expanded through lookup tables
// (one byte store per cell at depth 1, one 8-byte store at depth 8, twice that
// with every pixel doubled). A painter remembers what it drew, so that a
// retained picture is brought up to date by drawing only the cells whose code
// or glyph changed.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tumo {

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
    // into the same target with the same grid layout and depth, only the cells
    // whose code or glyph changed since then are drawn; otherwise every cell is.
    // False, with nothing drawn, as for paintGlyphs.
    [[nodiscard]] bool paint(const GlyphGrid& grid, int depth, std::span<uint8_t> target, int bytesPerRow,
        bool retained);
    // The next paint draws every cell.
    void forget() { drawnTarget = nullptr; }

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

    const uint8_t* drawnTarget = nullptr;
    Layout drawn;
    std::vector<uint16_t> drawnScanLines;
    std::vector<uint8_t> drawnCodes; // row by row, columns each
    std::vector<uint8_t> drawnGlyphs; // the 2,048 glyph bytes drawn with
    std::vector<int> rowStart; // first output row of each character row, and the end
};

} // namespace tumo
