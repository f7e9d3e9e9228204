// The glyph painter against a straightforward drawing, pixel by pixel, on
// random codes and glyphs: grids whose width is not a multiple of the eight
// cells drawn at a time, strided cells, doubled pixels, scan lines shown twice
// or not at all, and a retained target brought up to date across changes.
#include "video/GlyphPainter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tumo {
namespace {

// Owns the buffers that grid only views. A vector that is resized or reassigned must be set in
// grid again, and a copied Picture would have a grid that still views the source's buffers.
struct Picture {
    std::vector<uint8_t> codes;
    std::vector<uint8_t> glyphs = std::vector<uint8_t>(8 * 256);
    std::vector<uint16_t> scanLines;
    GlyphGrid grid;
};

// Pixel x of output row k: lit or dark, as the grid describes it.
bool lit(const Picture& picture, int k, int x)
{
    const GlyphGrid& grid = picture.grid;
    const int line = grid.scanLines[static_cast<size_t>(k)];
    const int pixel = grid.doubled ? x / 2 : x;
    const int column = pixel / 8;
    const int code = picture.codes[static_cast<size_t>(
        grid.firstCode + (line / 8) * grid.rowStride + column * grid.columnStride)];
    // Glyph bytes are stored by row first: row 0 of the 256 codes, then row 1, and so on up to row
    // 7.
    return (picture.glyphs[static_cast<size_t>((line % 8) * 256 + code)] >> (7 - pixel % 8)) & 1;
}

// The picture into a target of bytesPerRow bytes a row; bytes beyond the cells keep fill.
std::vector<uint8_t> reference(const Picture& picture, int depth, int bytesPerRow, size_t size, uint8_t fill)
{
    // The size may exceed what the rows need. Starting from fill lets a comparison of whole
    // buffers also catch writes past the cells or past the last row.
    std::vector<uint8_t> target(size, fill);
    const int width = picture.grid.columns * 8 * (picture.grid.doubled ? 2 : 1);
    for (size_t k = 0; k < picture.grid.scanLines.size(); ++k) {
        uint8_t* row = target.data() + k * static_cast<size_t>(bytesPerRow);
        // At depth 1 lit pixels are only ORed in, so the cell bytes must be cleared of fill first.
        // Depth 8 writes a full byte for each pixel and needs no clearing.
        if (depth == 1)
            std::fill(row, row + width / 8, 0);
        for (int x = 0; x < width; ++x) {
            const bool on = lit(picture, static_cast<int>(k), x);
            if (depth == 8)
                row[x] = on ? 0xFF : 0x00;
            else if (on)
                row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    return target;
}

Picture randomPicture(
    std::mt19937& random, int columns, int rows, int columnStride, bool doubled, bool scaled)
{
    std::uniform_int_distribution<int> byte(0, 255);
    Picture picture;
    // Three bytes come before the first cell and five follow each row's cells. They hold random
    // codes too, so a painter that ignores firstCode or rowStride draws a wrong picture.
    picture.codes.resize(static_cast<size_t>(3 + rows * (columns * columnStride + 5)));
    for (uint8_t& code : picture.codes)
        code = static_cast<uint8_t>(byte(random));
    for (uint8_t& bits : picture.glyphs)
        bits = static_cast<uint8_t>(byte(random));
    // Scaled: every scan line shown zero, one or two times, in order.
    for (int line = 0; line < rows * 8; ++line) {
        // Repeating or skipping lines keeps the list from ever going down, which the painter
        // requires.
        const int times = scaled ? std::uniform_int_distribution<int>(0, 2)(random) : 1;
        for (int t = 0; t < times; ++t)
            picture.scanLines.push_back(static_cast<uint16_t>(line));
    }
    GlyphGrid& grid = picture.grid;
    // The views are taken only now, after the vectors have reached their final size. Returning the
    // picture moves the buffers or builds it in place, so the views stay good.
    grid.codes = picture.codes;
    grid.glyphs = picture.glyphs;
    grid.scanLines = picture.scanLines;
    grid.columns = columns;
    grid.rows = rows;
    grid.firstCode = 3;
    grid.rowStride = columns * columnStride + 5;
    grid.columnStride = columnStride;
    grid.doubled = doubled;
    return picture;
}

struct Shape {
    int columns;
    int rows;
    int columnStride;
};

// Widths 1, 3, 13 and 21 leave a remainder after groups of eight cells, while 8 and 64 come out
// even. Strides 2 and 3 put unused codes between the cells.
const Shape shapes[] = { { 1, 1, 1 }, { 3, 2, 1 }, { 8, 3, 2 }, { 13, 4, 1 }, { 21, 2, 3 }, { 64, 5, 1 } };

TEST(GlyphPainterTest, MatchesTheStraightforwardDrawing)
{
    // A fixed seed gives the same pictures on each run, so a failure can be repeated.
    std::mt19937 random(1717);
    for (const Shape& shape : shapes)
        for (int depth : { 1, 8 })
            for (bool doubled : { false, true })
                for (bool scaled : { false, true }) {
                    SCOPED_TRACE(testing::Message()
                        << shape.columns << " columns, stride " << shape.columnStride << ", depth " << depth
                        << (doubled ? ", doubled" : "") << (scaled ? ", scaled" : ""));
                    const Picture picture = randomPicture(
                        random, shape.columns, shape.rows, shape.columnStride, doubled, scaled);
                    // Rows wider than the cells: the bytes after them stay as they were.
                    const int bytesPerRow = shape.columns * glyphCellBytes(depth, doubled) + 7;
                    // Five more bytes after the last row show whether painting runs past the end
                    // of the picture.
                    const size_t size = picture.scanLines.size() * static_cast<size_t>(bytesPerRow) + 5;
                    std::vector<uint8_t> target(size, 0x5A);
                    ASSERT_TRUE(paintGlyphs(picture.grid, depth, target, bytesPerRow));
                    EXPECT_EQ(target, reference(picture, depth, bytesPerRow, size, 0x5A));

                    std::vector<uint8_t> painted(size, 0x5A);
                    GlyphPainter painter;
                    // With the last argument false the painter must draw the whole picture over
                    // the fill pattern, just as the free function does.
                    ASSERT_TRUE(painter.paint(picture.grid, depth, painted, bytesPerRow, false));
                    EXPECT_EQ(painted, target);
                }
}

TEST(GlyphPainterTest, RetainedTargetFollowsEveryChange)
{
    std::mt19937 random(1718);
    std::uniform_int_distribution<int> byte(0, 255);
    for (const Shape& shape : shapes)
        for (int depth : { 1, 8 })
            for (bool doubled : { false, true }) {
                SCOPED_TRACE(testing::Message()
                    << shape.columns << " columns, depth " << depth << (doubled ? ", doubled" : ""));
                Picture picture
                    = randomPicture(random, shape.columns, shape.rows, shape.columnStride, doubled, true);
                // Same shape but each scan line shown once. Only its scan line list is used, to
                // change the scaling at frame 4.
                const Picture unscaled
                    = randomPicture(random, shape.columns, shape.rows, shape.columnStride, doubled, false);
                const int bytesPerRow = shape.columns * glyphCellBytes(depth, doubled);
                // Scaling shows a line at most twice, so two times rows * 8 output rows is enough
                // for any frame.
                const size_t size
                    = 2 * static_cast<size_t>(shape.rows) * 8 * static_cast<size_t>(bytesPerRow);
                std::vector<uint8_t> target(size, 0);
                GlyphPainter painter;
                std::uniform_int_distribution<size_t> code(0, picture.codes.size() - 1);
                // Frame 0 draws afresh, and frames 2 and 6 repeat the frame before them with
                // nothing changed. The painter and the target live through all seven frames, so a
                // change that goes unnoticed leaves old pixels behind.
                for (int frame = 0; frame < 7; ++frame) {
                    SCOPED_TRACE(testing::Message() << "frame " << frame);
                    // Frame 3 flips the two middle pixels in one row of one glyph. A random 100
                    // gives index 800, which is row 3 of code 32, so any cell showing that code
                    // has to be redrawn although the codes are the same.
                    if (frame == 1)
                        picture.codes[code(random)] ^= 0x41; // one cell, or a byte between the cells
                    else if (frame == 3)
                        picture.glyphs[static_cast<size_t>(byte(random)) * 8] ^= 0x18;
                    else if (frame == 4)
                        picture.scanLines = unscaled.scanLines;
                    else if (frame == 5)
                        for (int k = 0; k < 5; ++k)
                            picture.codes[code(random)] = static_cast<uint8_t>(byte(random));
                    // Frame 4 assigns a list of another length, which may also move its buffer, so
                    // the view has to be set again before painting.
                    picture.grid.scanLines = picture.scanLines;
                    ASSERT_TRUE(painter.paint(picture.grid, depth, target, bytesPerRow, true));
                    // The number of rows can change at frame 4. Only the rows now shown are
                    // compared, as those below may still hold an earlier frame.
                    const size_t shown = picture.scanLines.size() * static_cast<size_t>(bytesPerRow);
                    const std::vector<uint8_t> expected = reference(picture, depth, bytesPerRow, shown, 0);
                    ASSERT_EQ(
                        std::vector<uint8_t>(target.begin(), target.begin() + static_cast<ptrdiff_t>(shown)),
                        expected);
                }
            }
}

TEST(GlyphPainterTest, RefusesWhatDoesNotFit)
{
    std::mt19937 random(1719);
    Picture picture = randomPicture(random, 13, 2, 1, false, false);
    // Exactly enough for depth 8: 16 scan lines of 13 cells, 8 bytes to a cell, 1,664 bytes in
    // all. One byte less in a row or in the target must be refused.
    std::vector<uint8_t> target(16 * 13 * 8, 0x33);
    const std::vector<uint8_t> untouched = target;
    GlyphPainter painter;
    EXPECT_FALSE(paintGlyphs(picture.grid, 4, target, 13 * 8)); // no such depth
    EXPECT_FALSE(paintGlyphs(picture.grid, 8, target, 13 * 8 - 1)); // rows too short
    EXPECT_FALSE(paintGlyphs(picture.grid, 8, std::span<uint8_t>(target).first(16 * 13 * 8 - 1), 13 * 8));
    // The list now begins 0, 1, 2, 1.
    picture.scanLines[3] = 1; // going down
    picture.grid.scanLines = picture.scanLines;
    EXPECT_FALSE(painter.paint(picture.grid, 8, target, 13 * 8, true));
    picture.scanLines[3] = 16; // past the last row
    picture.grid.scanLines = picture.scanLines;
    EXPECT_FALSE(painter.paint(picture.grid, 8, target, 13 * 8, true));
    // Puts the valid list back, so that the codes are the only thing wrong in the last call.
    picture.scanLines[3] = 3;
    picture.grid.scanLines = picture.scanLines;
    // There are 3 + 2 * 18 = 39 codes and the last cell uses index 33. Dropping nine leaves
    // indexes 0 to 29, so the last four cells have no code.
    picture.grid.codes = std::span<const uint8_t>(picture.codes).first(picture.codes.size() - 9);
    EXPECT_FALSE(painter.paint(picture.grid, 8, target, 13 * 8, false)); // codes run short
    // A refused call must not have painted part of the picture before giving up.
    EXPECT_EQ(target, untouched);
}

} // namespace
} // namespace tumo
