// File digests through Nettle's SHA-256.
#include "core/Digest.h"

#include "core/FileInput.h"

#include <nettle/sha2.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/stat.h>

namespace tumo {

std::string FileDigest::hex() const
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : sha256) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

FileDigest digestOf(std::span<const uint8_t> bytes)
{
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), bytes.data());
    FileDigest digest;
    digest.size = bytes.size();
    sha256_digest(&context, digest.sha256.size(), digest.sha256.data());
    return digest;
}

Result digestFile(const std::string& path, uint64_t limit, FileDigest& digest)
{
    std::string reason;
    std::FILE* file = openInput(path, reason);
    if (!file)
        return Result::failure(reason);
    struct stat status { };
    if (::fstat(::fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
        std::fclose(file);
        return Result::failure("it is no regular file");
    }
    sha256_ctx context;
    sha256_init(&context);
    std::vector<uint8_t> block(size_t { 1 } << 16);
    uint64_t size = 0;
    for (;;) {
        const size_t got = std::fread(block.data(), 1, block.size(), file);
        if (got == 0)
            break;
        size += got;
        if (size > limit) {
            std::fclose(file);
            return Result::failure("it is longer than a tape file can be");
        }
        sha256_update(&context, got, block.data());
    }
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed)
        return Result::failure(std::strerror(error));
    digest.size = size;
    sha256_digest(&context, digest.sha256.size(), digest.sha256.data());
    return {};
}

} // namespace tumo
