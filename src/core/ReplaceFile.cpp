// Replacing a file through a temporary file in the same folder: a rename within
// one file system swaps the new content in at once, so a reader never sees a
// half-written file and a failed write never touches the old one.
#include "core/ReplaceFile.h"

#include "core/Log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <unistd.h>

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

// The file that writing to path would change: path itself, or the file a
// symbolic link there names.
std::string resolveLink(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error)))
        return path;
    fs::path target = fs::weakly_canonical(path, error);
    return error ? path : target.string();
}

} // namespace

bool replaceFile(const std::string& path, std::initializer_list<std::span<const uint8_t>> parts)
{
    if (path.empty()) {
        Log::write("Cannot write a file without a name");
        return false;
    }
    const std::string target = resolveLink(path);
    std::string temporaryPath;
    std::FILE* file = createBeside(target, temporaryPath);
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
    if (written && (std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0))
        written = false;
    int error = written ? 0 : errno;
    if (std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    std::error_code renameError;
    if (written) {
        std::filesystem::rename(temporaryPath, target, renameError);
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
