// zlib's one-call compress and uncompress, with the sizes checked both ways.
#include "core/Compress.h"

#include <zlib.h>

#include <utility>

namespace tumo {

uint32_t crc32Of(std::span<const uint8_t> bytes)
{
    return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

std::vector<uint8_t> compressBytes(std::span<const uint8_t> bytes)
{
    uLongf length = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<uint8_t> packed(length);
    if (compress2(packed.data(), &length, bytes.data(), static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION)
        != Z_OK)
        return {};
    packed.resize(length);
    return packed;
}

Result uncompressBytes(std::span<const uint8_t> packed, size_t size, std::vector<uint8_t>& out)
{
    std::vector<uint8_t> bytes(size);
    uLongf length = static_cast<uLongf>(size);
    uLong used = static_cast<uLong>(packed.size());
    // One byte of room more than promised tells a longer stream from an exact one.
    bytes.push_back(0);
    length = static_cast<uLongf>(bytes.size());
    const int status = uncompress2(bytes.data(), &length, packed.data(), &used);
    if (status != Z_OK || length != size || used != packed.size())
        return Result::failure("its compressed data is broken");
    bytes.resize(size);
    out = std::move(bytes);
    return {};
}

} // namespace tumo
