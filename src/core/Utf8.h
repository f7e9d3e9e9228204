// UTF-8 text to and from Unicode characters, for the screen text and typed text.
#pragma once

#include <string>
#include <string_view>

namespace tumo {

void appendUtf8(std::string& out, char32_t character);
std::string toUtf8(std::u32string_view text);
// False, with text holding what came before, when bytes are not well-formed UTF-8.
[[nodiscard]] bool decodeUtf8(std::string_view bytes, std::u32string& text);

} // namespace tumo
