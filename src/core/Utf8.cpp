// UTF-8 encoding and strict decoding (no overlong forms, no surrogates).
#include "core/Utf8.h"

namespace tumo {

// Takes the first range that holds code, so the result is the shortest form, the only one
// decodeUtf8 accepts. The value itself is not checked: a surrogate is encoded too, and decodeUtf8
// refuses those bytes.
void appendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | code >> 6));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        // For U+20AC the three bytes are E2 82 AC: the top 4 bits, then two groups of 6.
        out.push_back(static_cast<char>(0xE0 | code >> 12));
        out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | code >> 18));
        out.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

std::string toUtf8(std::u32string_view text)
{
    std::string out;
    for (char32_t character : text)
        appendUtf8(out, character);
    return out;
}

// Appends to text without clearing it first.
bool decodeUtf8(std::string_view bytes, std::u32string& text)
{
    for (size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // A stray continuation byte (0x80 to 0xBF) or a lead from 0xF8 up gives -1.
        const int extra = lead < 0x80 ? 0
            : (lead & 0xE0) == 0xC0   ? 1
            : (lead & 0xF0) == 0xE0   ? 2
            : (lead & 0xF8) == 0xF0   ? 3
                                      : -1;
        // The bytes left include the lead, so they must outnumber extra; this keeps the loop's
        // reads in range.
        if (extra < 0 || bytes.size() - i <= static_cast<size_t>(extra))
            return false;
        // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for 1, 2 or 3 extra bytes.
        char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + static_cast<size_t>(k)]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        // Lowest value that needs each length: C0 80 yields 0, below 0x80, and is refused as
        // overlong.
        static constexpr char32_t smallest[] = { 0, 0x80, 0x800, 0x10000 };
        if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        text.push_back(code);
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

} // namespace tumo
