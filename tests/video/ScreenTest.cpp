// Renderer base, the off-screen renderer and the full-screen scaling arithmetic.
#include "video/Screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace tumo {
namespace {

// The expected buffer is four times the visible picture: 512 x 384 at one bit needs 512 / 8 * 384
// = 24,576 bytes, and the table asks for 98,304. The spare room lets a larger source rectangle be
// set later without a new buffer.
TEST(ScreenTest, BufferAndBitmapDescriptionFollowTheDepth)
{
    struct Case {
        int depth;
        int width;
        int height;
        size_t bytes;
    };
    const Case cases[] = { { 1, 512, 384, 98'304 }, { 8, 512, 384, 786'432 }, { 8, 512, 256, 524'288 },
        { 1, 320, 200, 32'000 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " bits, " << c.width << " x " << c.height);
        ScreenOffscreen screen(c.depth, c.width, c.height);
        EXPECT_EQ(screen.buffer().size(), c.bytes);
        EXPECT_EQ(screen.depth(), c.depth);
        const BitmapHeader& header = screen.bitmap().header;
        EXPECT_EQ(header.size, 40u);
        EXPECT_EQ(header.width, c.width);
        // A negative height tells Windows that the rows are stored top first. The bitmap file
        // written by encodeBmp has a positive height and reversed rows, so the two headers must
        // not be shared unchanged.
        EXPECT_EQ(header.height, -c.height);
        EXPECT_EQ(header.planes, 1);
        EXPECT_EQ(header.bitCount, c.depth);
        EXPECT_EQ(header.compression, 0u);
        EXPECT_EQ(header.imageSize, 0u);
        EXPECT_EQ(header.coloursUsed, 0u);
        const ScreenRect source = screen.source();
        EXPECT_EQ(source.x, 0);
        EXPECT_EQ(source.y, 0);
        EXPECT_EQ(source.width, c.width);
        EXPECT_EQ(source.height, c.height);
        EXPECT_TRUE(screen.isReady());
        EXPECT_EQ(screen.rendererName(), "Offscreen");
    }
}

TEST(ScreenTest, ColourTables)
{
    ScreenOffscreen mono(1, 512, 384);
    const auto& two = mono.bitmap().colours;
    // The OR is 0 only if all three channels are 0, and the AND on the next line is 255 only if
    // all three are 255, so one comparison covers a whole colour.
    EXPECT_EQ(two[0].red | two[0].green | two[0].blue, 0);
    EXPECT_EQ(two[1].red & two[1].green & two[1].blue, 255);
    EXPECT_EQ(two[1].reserved, 0);

    ScreenOffscreen grey(8, 512, 256);
    for (int i = 0; i < 256; ++i) {
        const ScreenColour& entry = grey.bitmap().colours[static_cast<size_t>(i)];
        ASSERT_EQ(entry.red, i);
        ASSERT_EQ(entry.green, i);
        ASSERT_EQ(entry.blue, i);
        ASSERT_EQ(entry.reserved, 0);
    }
}

TEST(ScreenTest, SingletonFollowsTheLiveRenderer)
{
    // This holds only while no other test in the process leaves a renderer alive.
    EXPECT_EQ(Screen::instance(), nullptr);
    {
        ScreenOffscreen first(1, 512, 384);
        EXPECT_EQ(Screen::instance(), &first);
    }
    EXPECT_EQ(Screen::instance(), nullptr);
    // The application destroys the old renderer before it builds the next one.
    auto gdiLike = std::make_unique<ScreenOffscreen>(1, 512, 384, false);
    gdiLike.reset();
    auto scaling = std::make_unique<ScreenOffscreen>(8, 512, 256, true);
    EXPECT_EQ(Screen::instance(), scaling.get());
    EXPECT_TRUE(Screen::instance()->scalesItself());
    scaling.reset();
    EXPECT_EQ(Screen::instance(), nullptr);
}

TEST(ScreenTest, OffscreenPresentsOnlyWhenReady)
{
    ScreenOffscreen screen(8, 320, 200);
    EXPECT_FALSE(screen.scalesItself());
    screen.present();
    screen.refresh();
    // Both calls count as a presentation, refresh included.
    EXPECT_EQ(screen.presentCount(), 2);

    // Depths other than 1 and 8 and impossible sizes give a renderer that never
    // becomes ready: it has no buffer, draws nothing and saves nothing.
    const int broken[][3] = { { 4, 512, 384 }, { 8, 0, 384 }, { 1, 512, -1 }, { 8, Screen::maxSide + 1, 2 } };
    // In order, the rows fail on an unsupported depth, an empty width, a negative height and a
    // width one above the limit.
    for (const auto& b : broken) {
        SCOPED_TRACE(testing::Message() << b[0] << " bits, " << b[1] << " x " << b[2]);
        ScreenOffscreen bad(b[0], b[1], b[2], true);
        EXPECT_FALSE(bad.isReady());
        EXPECT_TRUE(bad.buffer().empty());
        bad.refresh();
        bad.present();
        EXPECT_EQ(bad.presentCount(), 0);
        EXPECT_FALSE(bad.saveBmp(testing::TempDir() + "never.bmp"));
    }
}

TEST(ScreenTest, SourceAndDestinationRectangles)
{
    ScreenOffscreen screen(1, 512, 384);
    screen.setDestination(640, 480, 64, 48);
    screen.setSource(512, 256, 0, 0);
    // Moving the off-screen renderer must leave the destination alone: x and y are still 64 and 48
    // below, not 100.
    screen.moveTo(100, 100);
    const ScreenRect destination = screen.destination();
    EXPECT_EQ(destination.width, 640);
    EXPECT_EQ(destination.height, 480);
    EXPECT_EQ(destination.x, 64);
    EXPECT_EQ(destination.y, 48);
    const ScreenPicture picture = screen.picture();
    EXPECT_EQ(picture.width, 512);
    EXPECT_EQ(picture.height, 256);
    EXPECT_EQ(picture.depth, 1);
    // The picture refers to the renderer's own memory and is no copy, so it must not outlive the
    // screen and it shows later drawing.
    EXPECT_EQ(picture.pixels.data(), screen.buffer().data());
    EXPECT_EQ(picture.colours.size(), 256u);
    // The bitmap description keeps the size the buffer was built for.
    EXPECT_EQ(screen.bitmap().header.height, -384);
}

TEST(ScreenTest, FullScreenSteps)
{
    // Steps are source pixels per surface pixel in 1/2^20 units, rounded down: 512 * 2^20 / 640 =
    // 838,860.8 becomes 838,860. The lost fraction is what later makes rows drift slightly.
    EXPECT_EQ(fullScreenStep(512, 640), 838'860u);
    EXPECT_EQ(fullScreenStep(256, 480), 559'240u);
    EXPECT_EQ(fullScreenStep(512, 512), 1u << 20);
    EXPECT_EQ(fullScreenStep(256, 384), 699'050u);
    EXPECT_EQ(fullScreenStep(640, 320), 2u << 20);
}

// Where scaling puts each source pixel, from the closed form of the running
// accumulators: the x accumulator has taken (row * width + i) steps when byte i
// of a row is written, the row's own advance is what accumulated since the row
// began.
struct Expected {
    int srcWidth;
    int srcHeight;
    // Initialised in the order pitch, rows, x, y. The pitch is both the length of a surface row
    // and the width the picture is scaled to, even when x is not 0.
    SurfaceLayout layout;
};

void checkScaling(const Expected& e)
{
    SCOPED_TRACE(testing::Message() << e.srcWidth << " x " << e.srcHeight << " into pitch " << e.layout.pitch
                                    << ", " << e.layout.rows << " rows at " << e.layout.x << ", "
                                    << e.layout.y);
    const size_t picture = static_cast<size_t>(e.srcWidth) * static_cast<size_t>(e.srcHeight);
    // Four pictures long, like a renderer's buffer, because the carry can make the last byte of a
    // row read one pixel past the picture.
    std::vector<uint8_t> source(picture * 4);
    // The i / 251 term is needed: i * 7 alone repeats every 256 bytes, so all rows of a 512-pixel
    // picture would be equal and a wrong source row would go unnoticed.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i * 7 + i / 251);
    // Exactly as large as the layout needs. The 0xEE filling marks bytes that scaling must not
    // touch.
    std::vector<uint8_t> surface(
        static_cast<size_t>(e.layout.pitch) * static_cast<size_t>(e.layout.y + e.layout.rows), 0xEE);
    ASSERT_TRUE(scaleFullScreen(source, e.srcWidth, e.srcHeight, surface, e.layout));

    // The products below need 64 bits: 479 rows * 640 bytes * 838,860 is about 2.6 * 10^11.
    const uint64_t xStep = fullScreenStep(e.srcWidth, e.layout.pitch);
    const uint64_t yStep = fullScreenStep(e.srcHeight, e.layout.rows);
    // The x accumulator advances only for bytes written, so the columns left of x do not count.
    const uint64_t perRow = static_cast<uint64_t>(e.layout.pitch - e.layout.x);
    for (uint64_t row = 0; row < static_cast<uint64_t>(e.layout.rows); ++row) {
        const uint64_t sourceRow = row * yStep >> 20;
        ASSERT_LT(sourceRow, static_cast<uint64_t>(e.srcHeight));
        // Only the fraction passes to the next row. For 512 pixels on a pitch of 640, row 1 starts
        // with 640 * 838,860 mod 2^20 = 1,048,064, which is 512 short of a whole pixel.
        const uint64_t carried = row * perRow * xStep & ((1u << 20) - 1);
        for (uint64_t i = 0; i < static_cast<uint64_t>(e.layout.pitch); ++i) {
            const size_t at
                = static_cast<size_t>((e.layout.y + row) * static_cast<uint64_t>(e.layout.pitch) + i);
            if (i < static_cast<uint64_t>(e.layout.x)) {
                ASSERT_EQ(surface[at], 0xEE) << "row " << row << " byte " << i;
                continue;
            }
            const uint64_t column = (carried + (i - static_cast<uint64_t>(e.layout.x)) * xStep) >> 20;
            // Less or equal on purpose: with a carry the column may reach srcWidth, which is the
            // first pixel of the following source row.
            ASSERT_LE(column, static_cast<uint64_t>(e.srcWidth));
            ASSERT_EQ(surface[at], source[sourceRow * static_cast<uint64_t>(e.srcWidth) + column])
                << "row " << row << " byte " << i;
        }
    }
    // The rows above layout.y must keep their filling.
    for (size_t at = 0; at < static_cast<size_t>(e.layout.pitch * e.layout.y); ++at)
        ASSERT_EQ(surface[at], 0xEE);
}

TEST(ScreenTest, FullScreenScalingMatchesTheClosedForm)
{
    // In the last case the step still comes from the full pitch of 800, so the 784 bytes written
    // per row reach only about column 313 of 320.
    const Expected cases[] = {
        { 512, 256, { 640, 480, 0, 0 } }, // the HomeLab picture on the usual mode
        { 512, 256, { 512, 384, 0, 0 } },
        { 320, 200, { 640, 400, 0, 0 } },
        { 512, 256, { 512, 256, 0, 0 } }, // identity
        { 512, 384, { 320, 200, 0, 0 } }, // shrinking
        { 320, 200, { 800, 600, 16, 3 } },
    };
    for (const Expected& e : cases)
        checkScaling(e);
}

TEST(ScreenTest, FullScreenFractionCarriesIntoTheNextRow)
{
    // 512 pixels on a pitch of 640: a row's steps fall 512 / 2^20 short of the
    // picture width, so from the second row on the fraction left over makes the
    // last byte of a row land on the first pixel of the next source row.
    const int width = 512;
    const int height = 256;
    // Only the first pixel of each source row is non-zero, so a non-zero byte on the surface tells
    // which row it was read from.
    std::vector<uint8_t> source(static_cast<size_t>(width * height) * 4, 0);
    for (int row = 0; row < height; ++row)
        source[static_cast<size_t>(row * width)] = static_cast<uint8_t>(row + 1);
    std::vector<uint8_t> surface(640 * 480, 0xEE);
    ASSERT_TRUE(scaleFullScreen(source, width, height, surface, { 640, 480, 0, 0 }));
    // Byte 639 reads column 639 * 838,860 >> 20 = 511, still inside source row 0.
    EXPECT_EQ(surface[639], 0) << "the first row has no carry yet";
    EXPECT_EQ(surface[640 + 0], 1) << "row 1 starts on source row 0";
    // With the carry of 1,048,064 the same byte reads column 512. Surface row 1 uses source row 0,
    // so this is the pixel marked 2.
    EXPECT_EQ(surface[640 + 639], 2) << "and ends on the first pixel of source row 1";
    // Identity scaling has nothing to carry: a plain copy.
    std::vector<uint8_t> copy(static_cast<size_t>(width * height), 0);
    ASSERT_TRUE(scaleFullScreen(source, width, height, copy, { width, height, 0, 0 }));
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), source.begin()));
}

TEST(ScreenTest, FullScreenScalingRejectsWhatDoesNotFit)
{
    // One byte behind the picture is the least that scaling accepts here, and the first call
    // proves that this source is enough. Each later call then fails for its own reason only.
    std::vector<uint8_t> source(512 * 256 + 1, 1);
    std::vector<uint8_t> surface(640 * 480, 0xEE);
    const std::vector<uint8_t> untouched = surface;
    EXPECT_TRUE(scaleFullScreen(source, 512, 256, surface, { 640, 480, 0, 0 }));
    surface = untouched;

    const std::vector<uint8_t> tight(512 * 256, 1);
    EXPECT_FALSE(scaleFullScreen(tight, 512, 256, surface, { 640, 480, 0, 0 }))
        << "no byte behind the picture";
    EXPECT_FALSE(scaleFullScreen(source, 512, 256, surface, { 640, 481, 0, 0 })) << "surface too short";
    // 81 + 400 rows end at row 481 of a surface that has 480.
    EXPECT_FALSE(scaleFullScreen(source, 512, 256, surface, { 640, 400, 0, 81 })) << "offset past the end";
    EXPECT_FALSE(scaleFullScreen(source, 512, 256, surface, { 640, 480, 640, 0 })) << "column past the row";
    EXPECT_FALSE(scaleFullScreen(source, 512, 256, surface, { 0, 480, 0, 0 }));
    EXPECT_FALSE(scaleFullScreen(source, 0, 256, surface, { 640, 480, 0, 0 }));
    EXPECT_FALSE(scaleFullScreen(source, 512, 256, surface, { -640, 480, 0, 0 }));
    // A refused call must return before it writes its first byte.
    EXPECT_EQ(surface, untouched);
}

} // namespace
} // namespace tumo
