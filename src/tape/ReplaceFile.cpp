// Replacing a file through a temporary file in the same folder: a rename within
// one file system swaps the new content in at once, so a reader never sees a
// half-written recording and a failed write never touches the old one.
#include "tape/ReplaceFile.h"

#include "app/Log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tumo {

namespace {

// Creates a temporary file that did not exist before (exclusive creation), so a
// file of the user's that happens to carry the name is never overwritten.
std::FILE* createBeside(const std::string& path, std::string& temporaryPath)
{
    constexpr int attempts = 100;
    for (int n = 0; n < attempts; ++n) {
        temporaryPath = path + "." + std::to_string(n) + ".tmp";
        errno = 0;
        if (std::FILE* file = std::fopen(temporaryPath.c_str(), "wbx"))
            return file;
        if (errno != EEXIST)
            return nullptr;
    }
    errno = EEXIST;
    return nullptr;
}

} // namespace

bool replaceFile(const std::string& path, std::initializer_list<std::span<const uint8_t>> parts)
{
    if (path.empty()) {
        Log::write("Cannot write a recording without a file name");
        return false;
    }
    std::string temporaryPath;
    std::FILE* file = createBeside(path, temporaryPath);
    if (!file) {
        Log::write("Cannot create a temporary file beside %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    bool written = true;
    for (std::span<const uint8_t> part : parts) {
        if (!part.empty() && std::fwrite(part.data(), 1, part.size(), file) != part.size()) {
            written = false;
            break;
        }
    }
    int error = written ? 0 : errno;
    if (std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    std::error_code renameError;
    if (written) {
        std::filesystem::rename(temporaryPath, path, renameError);
        if (!renameError)
            return true;
    }
    const std::string reason = renameError ? renameError.message() : std::strerror(error);
    std::error_code ignored;
    std::filesystem::remove(temporaryPath, ignored);
    Log::write("Cannot write %s: %s; the file is unchanged", path.c_str(), reason.c_str());
    return false;
}

} // namespace tumo
