// Input files. The open is non-blocking, so that a FIFO with no writer does not
// hold the program; blocking is switched back on for the reads, which then see
// the end of such a FIFO at once.
#include "core/FileInput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tumo {

namespace {

// "more than 1,048,576 bytes": the size limit's reason, with the figure grouped.
std::string tooLongReason(size_t limit)
{
    std::string digits = std::to_string(limit);
    for (size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return "it holds more than " + digits + " bytes";
}

} // namespace

std::FILE* openInput(const std::string& path, std::string& reason)
{
    if (path.empty()) {
        reason = "no file name";
        return nullptr;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return nullptr;
    }
    struct stat status { };
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        reason = S_ISDIR(status.st_mode) ? "is a folder" : std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    std::FILE* file
        = flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!file) {
        reason = std::strerror(errno);
        ::close(fd);
    }
    return file;
}

std::optional<std::string> inputProblem(const std::string& path)
{
    std::string reason;
    std::FILE* file = openInput(path, reason);
    if (!file)
        return reason;
    std::fclose(file);
    return std::nullopt;
}

Result readInputInto(const std::string& path, size_t limit,
    const std::function<std::span<uint8_t>(size_t have)>& room, size_t& total)
{
    total = 0;
    std::string reason;
    std::FILE* file = openInput(path, reason);
    if (!file)
        return Result::failure(reason);
    struct stat status { };
    bool tooLong = ::fstat(::fileno(file), &status) == 0 && S_ISREG(status.st_mode)
        && static_cast<uintmax_t>(status.st_size) > limit;
    while (!tooLong) {
        const std::span<uint8_t> into = room(total);
        const size_t wanted = std::min(into.size(), limit + 1 - total);
        const size_t got = std::fread(into.data(), 1, wanted, file);
        total += got;
        if (got < wanted)
            break;
        tooLong = total > limit;
    }
    const bool readFailed = !tooLong && std::ferror(file);
    const int error = errno ? errno : EIO;
    std::fclose(file);
    if (tooLong)
        return Result::failure(tooLongReason(limit));
    if (readFailed)
        return Result::failure(std::strerror(error));
    return {};
}

Result readInput(const std::string& path, size_t limit, std::vector<uint8_t>& bytes)
{
    // A regular file's size is room enough, and one byte more shows its end:
    // the vector does not grow past it.
    constexpr size_t block = 65536;
    bytes.clear();
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (!error && size <= limit)
        bytes.reserve(static_cast<size_t>(size) + 1);
    size_t total = 0;
    Result read = readInputInto(
        path, limit,
        [&](size_t have) {
            const size_t spare = bytes.capacity() > have ? bytes.capacity() - have : 0;
            bytes.resize(have + (spare > 0 ? std::min(block, spare) : block));
            return std::span<uint8_t>(bytes).subspan(have);
        },
        total);
    bytes.resize(read ? total : 0);
    if (!read)
        bytes.shrink_to_fit();
    return read;
}

Result readImage(const std::string& path, size_t room, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (path.empty())
        return Result::failure("no file name");
    std::string reason;
    std::FILE* file = openInput(path, reason);
    if (!file)
        return Result::failure(reason);
    bytes.resize(room);
    const size_t got = std::fread(bytes.data(), 1, room, file);
    const bool failed = std::ferror(file) != 0;
    const int error = errno ? errno : EIO;
    std::fclose(file);
    bytes.resize(got);
    if (failed || got == 0) {
        bytes.clear();
        return Result::failure(failed ? std::strerror(error) : "it is empty");
    }
    return {};
}

} // namespace tumo
