// Digests of the files a run reads (its tapes), so that a later run can tell
// whether it is given the same file: the length and the SHA-256 of the bytes.
#pragma once

#include "core/ByteStream.h"
#include "core/Result.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace tumo {

struct FileDigest {
    uint64_t size = 0;
    std::array<uint8_t, 32> sha256 {};

    bool operator==(const FileDigest&) const = default;
    // The SHA-256 as 64 lower-case hexadecimal digits.
    std::string hex() const;
};

// A digest in files: the size (64 bits), then the SHA-256.
inline void writeDigest(ByteWriter& out, const FileDigest& digest)
{
    out.u64(digest.size);
    out.bytes(digest.sha256);
}

inline FileDigest readDigest(ByteReader& in)
{
    FileDigest digest;
    digest.size = in.u64();
    in.copy(digest.sha256);
    return digest;
}

// The digest of bytes held in memory.
FileDigest digestOf(std::span<const uint8_t> bytes);

// Reads path to its end, a block at a time, and digests it. A failure, with
// digest unchanged, when it cannot be read, is no regular file (a device or a
// pipe gives other bytes each time) or is longer than limit bytes.
Result digestFile(const std::string& path, uint64_t limit, FileDigest& digest);

} // namespace tumo
