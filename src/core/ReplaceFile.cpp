// Replacing a file through a temporary file in the same folder: a rename within
// one file system swaps the new content in at once, so a reader never sees a
// half-written file and a failed write never touches the old one. Only regular
// files are replaced that way; anything else is written where it is.
#include "core/ReplaceFile.h"

#include "core/Log.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tumo {

namespace {

namespace fs = std::filesystem;

// The descriptor a name of the process's own open files stands for
// (/dev/stdout, /dev/fd/3, /proc/self/fd/3), or -1. Such a name is written
// through the descriptor, at its offset, as a shell redirection expects; opening
// it anew would truncate or replace the file the shell chose.
int descriptorAlias(std::string_view path)
{
    if (path == "/dev/stdout")
        return STDOUT_FILENO;
    if (path == "/dev/stderr")
        return STDERR_FILENO;
    for (std::string_view prefix : { std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/") }) {
        if (!path.starts_with(prefix))
            continue;
        std::string_view digits = path.substr(prefix.size());
        int number = -1;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty())
            return number;
    }
    return -1;
}

// The file that writing to path would change: path itself, or the file a
// symbolic link there names.
std::string resolveLink(const std::string& path)
{
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error)))
        return path;
    fs::path target = fs::weakly_canonical(path, error);
    return error ? path : target.string();
}

std::string folderOf(const std::string& path)
{
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// A temporary file that did not exist before (exclusive creation), so a file of
// the user's that happens to carry the name is never overwritten.
int createBeside(const std::string& path, std::string& temporaryPath)
{
    constexpr int attempts = 100;
    for (int n = 0; n < attempts; ++n) {
        temporaryPath = path + "." + std::to_string(n) + ".tmp";
        const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// The temporary files being written, for the signal handler: fixed storage, so
// the handler reads no memory that may be changing shape under it.
constexpr int liveSlots = 16;
char livePaths[liveSlots][4200];
volatile std::sig_atomic_t liveUsed[liveSlots];

int enrol(const std::string& path)
{
    if (path.size() >= sizeof livePaths[0])
        return -1;
    for (int slot = 0; slot < liveSlots; ++slot) {
        if (liveUsed[slot])
            continue;
        std::memcpy(livePaths[slot], path.c_str(), path.size() + 1);
        liveUsed[slot] = 1;
        return slot;
    }
    return -1;
}

void release(int& slot)
{
    if (slot >= 0)
        liveUsed[slot] = 0;
    slot = -1;
}

extern "C" void removeAndEnd(int signal)
{
    for (int slot = 0; slot < liveSlots; ++slot)
        if (liveUsed[slot])
            ::unlink(livePaths[slot]);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

FileReplacement::~FileReplacement()
{
    abandon();
}

Result FileReplacement::fail(const std::string& reason)
{
    Log::write("Cannot write %s: %s; the file is unchanged", name.c_str(), reason.c_str());
    return Result::failure(reason);
}

Result FileReplacement::open(const std::string& path)
{
    abandon();
    name = path;
    failed = false;
    error = 0;
    direct = false;
    if (path.empty()) {
        Log::write("Cannot write a file without a name");
        return Result::failure("no file name");
    }
    if (auto problem = outputProblem(path)) {
        return fail(*problem);
    }
    int fd = -1;
    if (const int alias = descriptorAlias(path); alias >= 0) {
        fd = ::fcntl(alias, F_DUPFD_CLOEXEC, 0);
        direct = true;
    } else {
        target = resolveLink(path);
        struct stat status { };
        const bool exists = ::stat(target.c_str(), &status) == 0;
        if (exists && !S_ISREG(status.st_mode)) {
            fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            direct = true;
        } else {
            fd = createBeside(target, temporaryPath);
            if (fd < 0) {
                const std::string reason
                    = std::string("cannot create a temporary file beside it: ") + std::strerror(errno);
                temporaryPath.clear();
                return fail(reason);
            }
            slot = enrol(temporaryPath);
            if (exists) {
                // The new file takes the old one's permissions and, where the
                // process may give them, its owner and group.
                static_cast<void>(::fchmod(fd, status.st_mode & 07777));
                if (::geteuid() == 0)
                    static_cast<void>(::fchown(fd, status.st_uid, status.st_gid));
            }
        }
    }
    if (fd >= 0)
        file = ::fdopen(fd, "wb");
    // What goes to a device or a pipe is passed on as it is written, and a
    // failure shows at the write that meets it.
    if (file && direct)
        std::setvbuf(file, nullptr, _IONBF, 0);
    if (!file) {
        const int reason = errno;
        if (fd >= 0)
            ::close(fd);
        abandon();
        return fail(std::strerror(reason));
    }
    return {};
}

bool FileReplacement::write(std::span<const uint8_t> bytes)
{
    if (!file || failed)
        return false;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        failed = true;
        error = errno;
    }
    return !failed;
}

bool FileReplacement::rewrite(uint64_t offset, std::span<const uint8_t> bytes)
{
    if (!file || failed)
        return false;
    const long end = std::ftell(file);
    if (end < 0 || std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0)
        return false;
    const bool written = write(bytes);
    return std::fseek(file, end, SEEK_SET) == 0 && written;
}

Result FileReplacement::commit()
{
    if (!file)
        return Result::failure("the file was not opened");
    if (!failed && std::fflush(file) != 0) {
        failed = true;
        error = errno;
    }
    // A device or FIFO has nothing to make durable.
    if (!failed && !direct && ::fsync(::fileno(file)) != 0) {
        failed = true;
        error = errno;
    }
    if (std::fclose(file) != 0 && !failed) {
        failed = true;
        error = errno;
    }
    file = nullptr;
    if (failed) {
        const Result written = fail(std::strerror(error ? error : EIO));
        abandon();
        return written;
    }
    if (direct)
        return {};
    std::error_code renameError;
    fs::rename(temporaryPath, target, renameError);
    if (renameError) {
        const Result renamed = fail(renameError.message());
        abandon();
        return renamed;
    }
    release(slot);
    temporaryPath.clear();
    return {};
}

void FileReplacement::abandon()
{
    if (file)
        std::fclose(file);
    file = nullptr;
    if (!temporaryPath.empty()) {
        std::error_code ignored;
        fs::remove(temporaryPath, ignored);
        temporaryPath.clear();
    }
    release(slot);
}

Result replaceFile(const std::string& path, std::initializer_list<std::span<const uint8_t>> parts)
{
    FileReplacement replacement;
    if (Result opened = replacement.open(path); !opened)
        return opened;
    for (std::span<const uint8_t> part : parts)
        replacement.write(part);
    return replacement.commit();
}

std::optional<std::string> outputProblem(const std::string& path)
{
    if (path.empty())
        return std::string("no file name");
    if (const int alias = descriptorAlias(path); alias >= 0) {
        const int flags = ::fcntl(alias, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
            return std::string("not open for writing");
        return std::nullopt;
    }
    const std::string target = resolveLink(path);
    struct stat status { };
    if (::stat(target.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            return std::string("is a folder");
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            return std::string(std::strerror(errno));
        if (!S_ISREG(status.st_mode))
            return std::nullopt;
    } else if (errno != ENOENT) {
        return std::string(std::strerror(errno));
    }
    // A new or replaced file is made in the folder.
    const std::string folder = folderOf(target);
    struct stat folderStatus { };
    if (::stat(folder.c_str(), &folderStatus) != 0)
        return "folder " + folder + ": " + std::strerror(errno);
    if (!S_ISDIR(folderStatus.st_mode))
        return folder + " is not a folder";
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return "folder " + folder + ": " + std::strerror(errno);
    return std::nullopt;
}

bool sameOutputFile(const std::string& first, const std::string& second)
{
    if (descriptorAlias(first) >= 0 || descriptorAlias(second) >= 0)
        return false;
    const std::string a = resolveLink(first), b = resolveLink(second);
    struct stat statusA {
    }, statusB {};
    const bool existsA = ::stat(a.c_str(), &statusA) == 0, existsB = ::stat(b.c_str(), &statusB) == 0;
    if (existsA && existsB)
        return S_ISREG(statusA.st_mode) && statusA.st_dev == statusB.st_dev
            && statusA.st_ino == statusB.st_ino;
    if (existsA != existsB)
        return false;
    std::error_code errorA, errorB;
    const fs::path fullA = fs::weakly_canonical(fs::absolute(a, errorA), errorA);
    const fs::path fullB = fs::weakly_canonical(fs::absolute(b, errorB), errorB);
    return !errorA && !errorB && fullA == fullB;
}

void handleFileSignals()
{
    std::signal(SIGXFSZ, SIG_IGN);
    for (int signal : { SIGINT, SIGTERM, SIGHUP }) {
        struct sigaction action { };
        action.sa_handler = removeAndEnd;
        sigemptyset(&action.sa_mask);
        // A signal the process was started ignoring stays ignored.
        struct sigaction previous { };
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
            ::sigaction(signal, &action, nullptr);
    }
}

bool flushedCleanly(std::FILE* stream, std::string& reason)
{
    if (std::fflush(stream) == 0 && !std::ferror(stream))
        return true;
    reason = std::strerror(errno ? errno : EIO);
    return false;
}

} // namespace tumo
