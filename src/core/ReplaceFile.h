// Writing a file so that a failure cannot destroy the file it replaces.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

namespace tumo {

// Writes the parts, one after the other, to a new file beside path, makes it
// durable and renames it over path once every byte was written. Through a
// symbolic link the file it names is replaced, as writing through it would. On
// failure the temporary file is removed, path is left as it was, the reason goes
// to the log and the result is false.
[[nodiscard]] bool replaceFile(const std::string& path, std::initializer_list<std::span<const uint8_t>> parts);

} // namespace tumo
