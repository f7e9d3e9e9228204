// Escaping the lines the program writes for the user.
#include "app/Report.h"

#include <cstdint>

namespace tumo {

namespace {

// The length of the well-formed UTF-8 sequence at the start of text, or 0 for
// none and for the C1 control characters, which a terminal may act on.
size_t sequenceLength(std::string_view text)
{
    const auto lead = static_cast<uint8_t>(text[0]);
    size_t length = 0;
    uint32_t least = 0; // the smallest code point the length may carry
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        least = 0xA0;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        least = 0x10000;
    }
    if (length == 0 || text.size() < length)
        return 0;
    uint32_t code = lead & (0x7F >> length);
    for (size_t at = 1; at < length; ++at) {
        const auto next = static_cast<uint8_t>(text[at]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (next & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code >= least && code <= 0x10FFFF && !surrogate ? length : 0;
}

} // namespace

std::string printable(std::string_view text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto byte = static_cast<uint8_t>(text[0]);
        size_t taken = 1;
        if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\\') {
            out += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += static_cast<char>(byte);
        } else if (byte >= 0x80 && (taken = sequenceLength(text)) != 0) {
            out.append(text.substr(0, taken));
        } else {
            taken = 1;
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 0x0F];
        }
        text.remove_prefix(taken);
    }
    return out;
}

void reportLine(std::FILE* stream, std::string_view text)
{
    const std::string line = "tumo: " + printable(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

} // namespace tumo
