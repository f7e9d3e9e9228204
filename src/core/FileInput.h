// Reading the files the program is given, whatever they turn out to be: a
// folder is refused, a FIFO without a writer reads as empty instead of blocking,
// and a source with no end (a device, a pipe) is read only up to a limit fitting
// the kind of file, so no input can hang the program or exhaust its memory.
#pragma once

#include "core/Result.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tumo {

// Opens path for reading without ever blocking on the open. Null, with the
// reason in reason, for a folder or a file that cannot be opened.
std::FILE* openInput(const std::string& path, std::string& reason);

// Why path cannot be read, or nothing when it can (the file is opened and closed again).
std::optional<std::string> inputProblem(const std::string& path);

// Reads the whole of path into bytes. A failure, with bytes empty, when it
// cannot be read or holds more than limit bytes.
Result readInput(const std::string& path, size_t limit, std::vector<uint8_t>& bytes);

// Reads the whole of path, as readInput does, into room the caller hands out:
// room(have), with have bytes read so far, returns where the next ones go (at
// least one byte). The caller's storage thus grows with what the source holds,
// without copies. A regular file longer than limit is refused before a byte is
// read; any other source is read up to one byte past limit. The number of
// bytes read is put in total.
Result readInputInto(const std::string& path, size_t limit,
    const std::function<std::span<uint8_t>(size_t have)>& room, size_t& total);

// Reads the image of a fixed size (a ROM) from the start of path: at most room
// bytes, so a longer file or an endless device is cut there. A failure for a
// file that cannot be read, a folder and an empty file (an empty FIFO too).
Result readImage(const std::string& path, size_t room, std::vector<uint8_t>& bytes);

} // namespace tumo
