// Renderer base: the pixel buffer and its bitmap description, the off-screen
// renderer, and the full-screen scaling arithmetic.
#include "video/Screen.h"

#include "video/Screenshot.h"

#include <cstddef>
#include <utility>

namespace tumo {

namespace {

uint64_t renderersBuilt = 0;

} // namespace

Screen::Screen(std::string rendererName, int depth, int width, int height)
    : name(std::move(rendererName))
    , pixelDepth(depth)
    , serialNumber(++renderersBuilt)
{
    bitmapInfo.header.width = width;
    bitmapInfo.header.height = -height;
    bitmapInfo.header.bitCount = static_cast<uint16_t>(depth);
    srcWidth = width;
    srcHeight = height;

    const bool usable
        = (depth == 1 || depth == 8) && width > 0 && height > 0 && width <= maxSide && height <= maxSide;
    if (!usable)
        return;
    // Four pictures' worth; the full-screen scaler relies on there being at
    // least one byte behind the picture.
    pixels.assign(static_cast<size_t>(rowBytes(width, depth)) * static_cast<size_t>(height) * 4, 0);

    if (depth == 1) {
        bitmapInfo.colours[1] = { 255, 255, 255, 0 };
    } else {
        for (int i = 0; i < 256; ++i) {
            const auto grey = static_cast<uint8_t>(i);
            bitmapInfo.colours[static_cast<size_t>(i)] = { grey, grey, grey, 0 };
        }
    }
}

Screen::~Screen() = default;

void Screen::setSource(int width, int height, int x, int y)
{
    srcWidth = width;
    srcHeight = height;
    srcX = x;
    srcY = y;
}

void Screen::setDestination(int width, int height, int x, int y)
{
    dstWidth = width;
    dstHeight = height;
    dstX = x;
    dstY = y;
}

Result Screen::saveBmp(const std::string& path) const
{
    return writeScreenshot(encodeBmp(picture()), path);
}

ScreenPicture Screen::picture() const
{
    return { pixelDepth, srcWidth, srcHeight, pixels, bitmapInfo.colours };
}

ScreenOffscreen::ScreenOffscreen(int depth, int width, int height, bool scalesByItself)
    : Screen("Offscreen", depth, width, height)
    , scales(scalesByItself)
{
    ready = !pixels.empty();
}

void ScreenOffscreen::present()
{
    if (ready)
        ++presented;
}

uint32_t fullScreenStep(int source, int target)
{
    return static_cast<uint32_t>(static_cast<double>(source) / static_cast<double>(target) * 1048576.0);
}

bool scaleFullScreen(std::span<const uint8_t> source, int srcWidth, int srcHeight, std::span<uint8_t> surface,
    const SurfaceLayout& layout)
{
    constexpr uint64_t fraction = (1u << 20) - 1;
    if (srcWidth <= 0 || srcHeight <= 0 || layout.pitch <= 0 || layout.rows <= 0 || layout.x < 0
        || layout.x >= layout.pitch || layout.y < 0)
        return false;
    // Steps must fit the 12-bit integer part of the accumulators.
    if (srcWidth / layout.pitch >= 4096 || srcHeight / layout.rows >= 4096)
        return false;
    const size_t width = static_cast<size_t>(srcWidth);
    const size_t pitch = static_cast<size_t>(layout.pitch);
    if (source.size() <= width * static_cast<size_t>(srcHeight))
        return false;
    if (surface.size() < (static_cast<size_t>(layout.y) + static_cast<size_t>(layout.rows)) * pitch)
        return false;

    // Over a row the x position advances by at most srcWidth, and the rows read
    // stay below srcHeight, so every read lies within the picture and the one
    // byte behind it.
    const uint64_t xStep = fullScreenStep(srcWidth, layout.pitch);
    const uint64_t yStep = fullScreenStep(srcHeight, layout.rows);
    uint64_t xAccumulator = 0;
    uint64_t yAccumulator = 0;
    size_t sourceRow = 0;
    for (size_t row = 0; row < static_cast<size_t>(layout.rows); ++row) {
        size_t in = sourceRow * width;
        size_t out = (static_cast<size_t>(layout.y) + row) * pitch + static_cast<size_t>(layout.x);
        const size_t end = (static_cast<size_t>(layout.y) + row + 1) * pitch;
        for (; out < end; ++out) {
            surface[out] = source[in];
            xAccumulator += xStep;
            in += xAccumulator >> 20;
            xAccumulator &= fraction;
        }
        yAccumulator += yStep;
        sourceRow += yAccumulator >> 20;
        yAccumulator &= fraction;
    }
    return true;
}

} // namespace tumo
