// The program's lines to the user on a standard stream: "tumo: " and the text,
// which may quote file names and texts of any bytes. A control byte or a byte
// that is not UTF-8 would cut the line (NUL), move the terminal or show as
// garbage, so each is written as an escape instead.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tumo {

// text with \n, \t, \r and \\ for those characters and \xNN for every other
// control byte (C1 controls included) and every byte that is not part of
// well-formed UTF-8.
std::string printable(std::string_view text);

// Writes "tumo: ", the printable text and a line feed to stream.
void reportLine(std::FILE* stream, std::string_view text);

} // namespace tumo
