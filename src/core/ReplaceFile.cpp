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
#include <vector>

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

// The temporary files and folders this process is writing, for the signal
// handler and for telling its own from those a process of the same number left
// behind: fixed storage, so the handler reads no memory that may be changing
// shape under it. What finds no slot is not removed on a signal; while such a
// one exists, no temporary of this process's number counts as left behind.
constexpr int liveSlots = 16;
char livePaths[liveSlots][4200];
volatile std::sig_atomic_t liveUsed[liveSlots];
int unenrolled = 0;

// The slot of what is live without one; -1 stands for nothing enrolled.
constexpr int noSlot = liveSlots;

int enrol(const std::string& path)
{
    if (path.size() < sizeof livePaths[0]) {
        for (int slot = 0; slot < liveSlots; ++slot) {
            if (liveUsed[slot])
                continue;
            std::memcpy(livePaths[slot], path.c_str(), path.size() + 1);
            liveUsed[slot] = 1;
            return slot;
        }
    }
    ++unenrolled;
    return noSlot;
}

void release(int& slot)
{
    if (slot == noSlot)
        --unenrolled;
    else if (slot >= 0)
        liveUsed[slot] = 0;
    slot = -1;
}

bool writtenHere(std::string_view name)
{
    for (int slot = 0; slot < liveSlots; ++slot)
        if (liveUsed[slot] && fs::path(livePaths[slot]).filename() == name)
            return true;
    return false;
}

extern "C" void removeAndEnd(int signal)
{
    // A folder does not go by unlink; the next run removes it.
    for (int slot = 0; slot < liveSlots; ++slot)
        if (liveUsed[slot])
            ::unlink(livePaths[slot]);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// A temporary name is the target's name, the writer's process number, a counter
// and ".tmp": "a.wav.4711.0.tmp". The number tells a later run whether the
// writer is gone, so that what a killed run left is removed instead of piling
// up. Where the whole would pass the folder's limit on a name's length, the
// target's name is cut, between two characters, to leave room for the largest
// number and counter; every temporary of one target then starts the same.
constexpr std::string_view temporaryEnding = ".tmp";
constexpr int counterLimit = 100;
constexpr size_t suffixRoom = 1 + 10 + 1 + 2 + temporaryEnding.size();

std::string stemOf(const std::string& target)
{
    const std::string name = fs::path(target).filename().string();
    const long limit = ::pathconf(folderOf(target).c_str(), _PC_NAME_MAX);
    const size_t room = limit > 0 ? static_cast<size_t>(limit) : 255;
    if (name.size() + suffixRoom <= room)
        return name;
    size_t cut = room > suffixRoom ? room - suffixRoom : 0;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return name.substr(0, cut);
}

// The process number in a temporary name made from stem, or 0 for any other name.
pid_t writerOf(std::string_view name, std::string_view stem)
{
    if (name.size() <= stem.size() + temporaryEnding.size() || !name.starts_with(stem)
        || !name.ends_with(temporaryEnding))
        return 0;
    // What lies between: ".PID.N".
    std::string_view middle = name.substr(stem.size(), name.size() - stem.size() - temporaryEnding.size());
    const size_t second = middle.rfind('.');
    if (middle.front() != '.' || second == 0 || second == std::string_view::npos)
        return 0;
    const auto number = [](std::string_view digits, long& value) {
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return !digits.empty() && error == std::errc() && end == digits.data() + digits.size()
            && digits.front() != '+' && digits.front() != '-';
    };
    long pid = 0, counter = 0;
    if (!number(middle.substr(1, second - 1), pid) || !number(middle.substr(second + 1), counter) || pid <= 0)
        return 0;
    return static_cast<pid_t>(pid);
}

bool writerGone(pid_t pid, std::string_view name)
{
    if (pid == ::getpid())
        return unenrolled == 0 && !writtenHere(name);
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes the temporaries of target's stem in its folder whose writer is gone.
void removeLeftBehind(const std::string& target, const std::string& stem)
{
    std::error_code error;
    for (fs::directory_iterator entry(folderOf(target), error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        const pid_t pid = writerOf(name, stem);
        if (pid > 0 && writerGone(pid, name)) {
            std::error_code ignored;
            fs::remove_all(entry->path(), ignored);
        }
    }
}

// A temporary file, or with folder a folder, beside target that did not exist
// before (exclusive creation, so nothing of the user's is ever overwritten),
// enrolled in slot. -1 with errno on failure; for a folder 0 on success, else the
// file's descriptor.
int createBeside(const std::string& target, bool folder, std::string& temporaryPath, int& slot)
{
    const std::string stem = stemOf(target);
    removeLeftBehind(target, stem);
    const fs::path parent = fs::path(target).parent_path();
    const std::string prefix
        = (parent.empty() ? fs::path(stem) : parent / stem).string() + "." + std::to_string(::getpid()) + ".";
    for (int n = 0; n < counterLimit; ++n) {
        temporaryPath = prefix + std::to_string(n) + std::string(temporaryEnding);
        // Enrolled before it exists, so that no signal can come between.
        slot = enrol(temporaryPath);
        const int fd = folder ? ::mkdir(temporaryPath.c_str(), 0700)
                              : ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        const int reason = errno;
        release(slot);
        temporaryPath.clear();
        if (reason != EEXIST) {
            errno = reason;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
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
            fd = createBeside(target, false, temporaryPath, slot);
            if (fd < 0) {
                const std::string why
                    = std::string("cannot create a temporary file beside it: ") + std::strerror(errno);
                temporaryPath.clear();
                return fail(why);
            }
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
        const int openError = errno;
        if (fd >= 0)
            ::close(fd);
        abandon();
        return fail(std::strerror(openError));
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

StagingFolder::StagingFolder(const std::string& path)
{
    if (createBeside(resolveLink(path), true, folder, slot) < 0) {
        reason = std::string("cannot make a folder beside it: ") + std::strerror(errno);
        folder.clear();
    }
}

StagingFolder::~StagingFolder()
{
    if (!folder.empty()) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    release(slot);
}

Result replaceFile(const std::string& path, std::span<const std::span<const uint8_t>> parts)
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
    // Every signal whose default ends the process, but for SIGKILL and SIGSTOP,
    // which cannot be caught; what they leave the next run removes.
    std::vector<int> ending { SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1,
        SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR,
        SIGSYS };
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        ending.push_back(signal);
    for (int signal : ending) {
        struct sigaction action { };
        action.sa_handler = removeAndEnd;
        sigemptyset(&action.sa_mask);
        // A signal the process was started ignoring stays ignored, and one that
        // has a handler already (a sanitizer's) keeps it.
        struct sigaction previous { };
        if (::sigaction(signal, nullptr, &previous) == 0 && !(previous.sa_flags & SA_SIGINFO)
            && previous.sa_handler == SIG_DFL)
            ::sigaction(signal, &action, nullptr);
    }
}

void openClosedStandardStreams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // The lowest free number is fd itself, as every lower one is open.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd)
            ::close(opened);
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
