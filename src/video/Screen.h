// The screen renderer family. A renderer owns the pixel buffer the machine draws
// each frame's picture into, describes that buffer as a bitmap, and puts it on
// some display. Exactly one renderer exists at a time, reached through
// Screen::instance(); the window renderers of the desktop front end derive from
// this base, and ScreenOffscreen keeps the picture in memory only.
#pragma once

#include "core/Result.h"
#include "core/Singleton.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tumo {

// One colour table entry in the byte order of bitmap files.
struct ScreenColour {
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    uint8_t reserved = 0;
};

// The 40-byte bitmap header, field for field as bitmap files store it.
struct BitmapHeader {
    uint32_t size = 40;
    int32_t width = 0;
    int32_t height = 0; // negative: rows top first, as the buffer holds them
    uint16_t planes = 1;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t imageSize = 0;
    int32_t xPixelsPerMetre = 0;
    int32_t yPixelsPerMetre = 0;
    uint32_t coloursUsed = 0;
    uint32_t coloursImportant = 0;
};

// The header and the colour table that follows it: black and white at depth 1,
// a grey ramp (entry i = i, i, i) at depth 8.
struct BitmapInfo {
    BitmapHeader header;
    std::array<ScreenColour, 256> colours {};
};

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Bytes in one buffer row: eight pixels a byte at depth 1 (most significant bit
// leftmost), one pixel a byte at depth 8.
constexpr int rowBytes(int width, int depth)
{
    return (width * depth + 7) / 8;
}

// A picture in a pixel buffer: height rows of rowBytes(width, depth) bytes, top
// row first, and the colour table its values index.
struct ScreenPicture {
    int depth = 0;
    int width = 0;
    int height = 0;
    std::span<const uint8_t> pixels;
    std::span<const ScreenColour> colours;
};

class Screen : public Singleton<Screen> {
public:
    // The largest picture side a renderer accepts; the machines need 512.
    static constexpr int maxSide = 4096;

    virtual ~Screen();

    // Puts the buffer on the display; draws nothing while the renderer is not ready.
    virtual void present() = 0;
    // Draws the last picture again (the window was uncovered or resized).
    virtual void refresh() { present(); }
    // Hands the colour table to a display that needs a palette of its own.
    virtual void updatePalette() { }
    virtual bool isReady() const { return ready; }
    // True when the renderer stretches the source picture to its output itself;
    // the machine then draws its picture unscaled.
    virtual bool scalesItself() const = 0;
    // The output's origin in screen coordinates moved (the window moved).
    virtual void moveTo(int, int) { }
    virtual void setSource(int width, int height, int x, int y);
    virtual void setDestination(int width, int height, int x, int y);
    // Saves the source picture as a bitmap file; a failure when nothing was saved.
    virtual Result saveBmp(const std::string& path) const;
    // True when nothing but the machine writes into the buffer, so that a picture
    // drawn there last frame is still there: the machine then draws only what
    // changed. A renderer that converts or clears its buffer in place answers false.
    virtual bool keepsBuffer() const { return false; }
    // Different for every renderer the process builds, so that a new renderer is
    // told apart from an old one at the same address.
    uint64_t serial() const { return serialNumber; }

    const std::string& rendererName() const { return name; }
    int depth() const { return pixelDepth; }
    // The whole buffer, four pictures' worth, rows top first.
    std::span<uint8_t> buffer() { return pixels; }
    std::span<const uint8_t> buffer() const { return pixels; }
    const BitmapInfo& bitmap() const { return bitmapInfo; }
    ScreenRect source() const { return { srcX, srcY, srcWidth, srcHeight }; }
    ScreenRect destination() const { return { dstX, dstY, dstWidth, dstHeight }; }
    // The source picture as the screenshot writers take it.
    ScreenPicture picture() const;

protected:
    // Registers the renderer as the Screen singleton and builds the buffer, the
    // bitmap description and the source rectangle for a picture of width x
    // height at depth 1 or 8. For any other depth or size the buffer stays
    // empty; a renderer then never becomes ready. Derived renderers set ready
    // when their own set-up has finished.
    Screen(std::string rendererName, int depth, int width, int height);

    std::string name;
    int pixelDepth;
    std::vector<uint8_t> pixels;
    BitmapInfo bitmapInfo;
    int srcX = 0;
    int srcY = 0;
    int srcWidth = 0;
    int srcHeight = 0;
    int dstX = 0;
    int dstY = 0;
    int dstWidth = 0;
    int dstHeight = 0;
    bool ready = false;

private:
    uint64_t serialNumber;
};

// A renderer that keeps the picture in memory only: for the tests and the
// headless front end. Whether it claims to scale by itself is chosen at
// construction, so both of the machine's drawing paths can run against it.
class ScreenOffscreen final : public Screen {
public:
    ScreenOffscreen(int depth, int width, int height, bool scalesByItself = false);

    void present() override;
    bool scalesItself() const override { return scales; }
    bool keepsBuffer() const override { return true; }
    // Frames presented while ready.
    int presentCount() const { return presented; }

private:
    bool scales;
    int presented = 0;
};

// Full-screen scaling. The picture is scaled by nearest neighbour into a display
// surface in 12.20 fixed point: step = trunc(source / target x 2^20), computed in
// double precision. Every surface row is filled from its start column to the end
// of the row; the x accumulator is not reset between rows, so its fraction
// carries into the next row.
struct SurfaceLayout {
    int pitch = 0; // bytes in one surface row
    int rows = 0; // rows of the display mode
    int x = 0; // offset of the picture in the surface
    int y = 0;
};

uint32_t fullScreenStep(int source, int target);

// Scales a picture of one byte per pixel (row stride srcWidth) into surface.
// Because of the carried fraction the last byte of a row can show the first
// pixel of the next source row, so source must hold one byte past the picture
// (a renderer's buffer always does). False, with nothing written, when the sizes
// do not fit the spans.
[[nodiscard]] bool scaleFullScreen(std::span<const uint8_t> source, int srcWidth, int srcHeight,
    std::span<uint8_t> surface, const SurfaceLayout& layout);

} // namespace tumo
