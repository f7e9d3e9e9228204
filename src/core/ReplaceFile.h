// Writing a file so that a failure cannot destroy the file it replaces.
//
// A new name or an existing regular file is written to a temporary file beside
// it, which is renamed over it once every byte is in place; the replaced file's
// permission bits carry over. The temporary file's name carries the writer's
// process number, so that one a killed run left behind is removed by the next
// writer of the same file. A character device, FIFO or socket (or a link to
// one) is written in place instead, so that /dev/stdout or a pipe receives the
// bytes and no device is ever turned into a plain file.
#pragma once

#include "core/Result.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>

namespace tumo {

class FileReplacement {
public:
    FileReplacement() = default;
    // An unfinished replacement is abandoned.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Starts writing path. A failure, with its reason (also logged), when the
    // target is a folder, a regular file the user may not write, or no
    // temporary file can be made beside it.
    Result open(const std::string& path);
    bool isOpen() const { return file != nullptr; }
    // Whether the target is a device or FIFO written in place.
    bool inPlace() const { return direct; }
    // Appends bytes; after the first failure nothing more is written and commit
    // fails, saying why.
    bool write(std::span<const uint8_t> bytes);
    // Whether a write has failed (commit then reports its error).
    bool writeFailed() const { return failed; }
    // Writes bytes over what was written at offset, when the target can seek
    // there (a temporary file always can); false otherwise.
    bool rewrite(uint64_t offset, std::span<const uint8_t> bytes);
    // Makes the bytes durable and renames the temporary file over the target.
    // On failure the temporary file is removed, the target is left as it was
    // and the result says why (the log too).
    Result commit();
    // Removes the temporary file; the target stays as it was.
    void abandon();

private:
    Result fail(const std::string& reason);

    std::FILE* file = nullptr;
    std::string name; // as the caller gave it, for the log
    std::string target;
    std::string temporaryPath;
    int slot = -1; // where the temporary file is enrolled for removal on a signal, -1 for nowhere
    bool direct = false;
    bool failed = false;
    int error = 0;
};

// A folder beside path, named as the temporary files are, for a library that
// makes files of its own on its way to path (QSettings writes through a file of
// its choosing and a lock file beside that). It goes with everything in it when
// the object does; one whose process is gone, the next writer of path removes.
class StagingFolder {
public:
    explicit StagingFolder(const std::string& path);
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    // The folder, or empty when none could be made (failure() says why).
    const std::string& path() const { return folder; }
    const std::string& failure() const { return reason; }

private:
    std::string folder;
    std::string reason;
    int slot = -1;
};

// Writes the parts, one after the other, as the new content of path through a
// FileReplacement.
Result replaceFile(const std::string& path, std::span<const std::span<const uint8_t>> parts);
inline Result replaceFile(const std::string& path, std::initializer_list<std::span<const uint8_t>> parts)
{
    return replaceFile(path, std::span<const std::span<const uint8_t>>(parts.begin(), parts.size()));
}

// Why path cannot be written as a FileReplacement would write it (its folder is
// missing or not writable, it is a folder, a file the user may not write), or
// nothing when it can: checked before a run, so that the run cannot end in a
// failure that was known at its start.
std::optional<std::string> outputProblem(const std::string& path);

// Whether two output paths name the same file: the same name after resolving
// links, or the same existing file. Devices and FIFOs never count, as writing
// to one twice loses nothing.
bool sameOutputFile(const std::string& first, const std::string& second);

// Makes a write past the file-size limit fail with EFBIG, as any other write
// error, instead of killing the process with SIGXFSZ; and makes every signal
// that would end the process (and can be caught) remove the temporary files of
// unfinished replacements before it ends the process as it would have. Signals
// ignored or handled already are left as they are.
void handleFileSignals();

// Opens /dev/null on each of the descriptors 0 to 2 that is closed, so that a
// file opened later can never take a standard stream's number and receive the
// messages meant for it. The first thing a program that writes files does.
void openClosedStandardStreams();

// Flushes stream and says whether everything written to it arrived; the
// reason is put in reason when it did not.
bool flushedCleanly(std::FILE* stream, std::string& reason);

} // namespace tumo
