// Reading the files the program is given, whatever they turn out to be: a
// folder is refused, a FIFO without a writer reads as empty instead of blocking,
// and a source with no end (a device, a pipe) is read only up to a limit fitting
// the kind of file, so no input can hang the program or exhaust its memory.
#pragma once

#include "core/Result.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace tumo {

// Opens path for reading without ever blocking on the open. Null, with the
// reason in reason, for a folder or a file that cannot be opened.
std::FILE* openInput(const std::string& path, std::string& reason);

// Why path cannot be read, or nothing when it can (the file is opened and closed again).
std::optional<std::string> inputProblem(const std::string& path);

// Reads the whole of path into bytes. False, with bytes empty and the reason in
// reason, when it cannot be read or holds more than limit bytes.
[[nodiscard]] bool readInput(
    const std::string& path, size_t limit, std::vector<uint8_t>& bytes, std::string& reason);

// Reads the image of a fixed size (a ROM) from the start of path: at most room
// bytes, so a longer file or an endless device is cut there. A failure for a
// file that cannot be read, a folder and an empty file (an empty FIFO too).
Result readImage(const std::string& path, size_t room, std::vector<uint8_t>& bytes);

} // namespace tumo
