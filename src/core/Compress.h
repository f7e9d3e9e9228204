// Compression of the machine states a recording holds, and its check sum,
// through zlib.
#pragma once

#include "core/Result.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tumo {

// The CRC-32 of the bytes (the common polynomial).
uint32_t crc32Of(std::span<const uint8_t> bytes);

// The bytes deflated, in zlib's format.
std::vector<uint8_t> compressBytes(std::span<const uint8_t> bytes);

// Inflates packed into exactly size bytes. A failure, with out unchanged, when
// the data is broken or does not come to that size.
Result uncompressBytes(std::span<const uint8_t> packed, size_t size, std::vector<uint8_t>& out);

} // namespace tumo
