// Encodes pictures built from the input as GIF and bitmap files and checks that
// the GIF decodes to exactly the picture's pixels, that the code stream is
// well formed, and that the bitmap has the size its header gives.
//
// Input: byte 0 picks the depth and how the pixels are made, bytes 1-4 the
// width and height, the rest feeds the pixels. Pixels come either straight
// from the input (repeated to fill the picture) or from a generator seeded by
// it that mixes runs and noise over a few colours, so that large pictures reach
// the coder's table limits and clear codes.
#include "video/Screenshot.h"

#include "GifDecoder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

std::array<tumo::ScreenColour, 256> greyRamp()
{
    std::array<tumo::ScreenColour, 256> table {};
    for (size_t i = 0; i < 256; ++i)
        table[i] = { static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0 };
    return table;
}

void check(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "GIF check failed: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    const int depth = data[0] & 1 ? 8 : 1;
    const bool generated = data[0] & 2;
    const int width = 1 + (data[1] | (data[2] & 0x01) << 8); // 1..512
    const int height = 1 + (data[3] | (data[4] & 0x01) << 8); // 1..512
    const uint8_t* feed = data + 5;
    const size_t feedSize = size - 5;

    const size_t stride = static_cast<size_t>(tumo::rowBytes(width, depth));
    std::vector<uint8_t> pixels(stride * static_cast<size_t>(height));
    if (generated) {
        // Runs of random length over a palette of 2^k colours, k from the input.
        std::seed_seq seeds(feed, feed + feedSize);
        std::mt19937 random(seeds);
        const uint32_t colours = 1u << (data[0] >> 2 & 7);
        const uint32_t longest = 1u + (data[0] >> 5) * 40u;
        for (size_t i = 0; i < pixels.size();) {
            const uint8_t value = static_cast<uint8_t>((random() % colours) * (256 / colours));
            for (uint32_t run = random() % longest + 1; run > 0 && i < pixels.size(); --run)
                pixels[i++] = value;
        }
    } else if (feedSize > 0) {
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = feed[i % feedSize];
    }

    const auto grey = greyRamp();
    const tumo::ScreenPicture picture { depth, width, height, pixels, grey };
    const tumo::giftest::DecodedGif gif = tumo::giftest::decodeGif(tumo::encodeGif(picture));
    check(gif.error.empty(), gif.error.c_str());
    check(!gif.trailingCodes, "codes past the last pixel");
    check(gif.width == width && gif.height == height, "size");
    for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
        for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
            uint8_t expected = pixels[y * stride + x * static_cast<size_t>(depth) / 8];
            if (depth == 1)
                expected = (expected >> (7 - x % 8)) & 1 ? 0xFF : 0x00;
            check(gif.pixels[y * static_cast<size_t>(width) + x] == expected, "pixel");
        }
    }
    for (size_t i = 0; i + 1 < gif.subBlocks.size(); ++i)
        check(gif.subBlocks[i] == 251 || gif.subBlocks[i] == 252, "sub-block length");

    const std::vector<uint8_t> bmp = tumo::encodeBmp(picture);
    const size_t fileRow = (stride + 3) & ~size_t { 3 };
    check(bmp.size() == 54 + (size_t { 4 } << depth) + fileRow * static_cast<size_t>(height), "bitmap size");
    return 0;
}
