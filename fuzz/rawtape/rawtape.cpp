// Fuzzes raw tape images: any file loads byte for byte, and recording over it
// by the input's own bytes keeps the image consistent.
#include "../FuzzFile.h"
#include "tape/TapeImage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tumo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fuzz::FuzzFile file("rawtape");
    if (!file.write(data, size))
        return 0;

    TapeImageRaw image(file.path(), false);
    if (!image.isOpen() || image.length() != size)
        std::abort();
    for (size_t i = 0; i < size; ++i)
        if (image.read(static_cast<int32_t>(i)) != data[i])
            std::abort();
    if (image.read(static_cast<int32_t>(size)) != 0 || image.read(-1) != 0)
        std::abort();

    // Record changes at indices taken from the input, pairs of bytes each, kept
    // small so that the image grows by a bounded amount.
    uint32_t furthest = 0;
    for (size_t i = 0; i + 1 < size && i < 64; i += 2) {
        const int32_t index = data[i] << 4 | (data[i + 1] & 0x0F);
        image.write(index, data[i + 1] >> 7);
        furthest = std::max(furthest, static_cast<uint32_t>(index));
    }
    if (image.length() != std::max<uint32_t>(static_cast<uint32_t>(size), furthest))
        std::abort();
    return 0;
}
