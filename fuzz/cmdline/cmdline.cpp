// Any byte string as a command line: the parser must not crash nor read outside
// the text, and every key and value it keeps must be a C string inside its copy.
#include "config/CmdLineParser.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

bool inside(std::span<const char> copy, const char* text)
{
    // The terminator of the copy is one past its last byte.
    const char* begin = copy.data();
    const char* end = begin + copy.size();
    if (text < begin || text > end)
        return false;
    return std::memchr(text, '\0', static_cast<std::size_t>(end - text) + 1) != nullptr;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (bool caseSensitive : { false, true }) {
        tumo::CmdLineParser parser(text, caseSensitive);
        const auto copy = parser.copy();
        check(copy.size() <= size);
        for (const tumo::CmdLineParser::Option& option : parser.options()) {
            check(inside(copy, option.key) && inside(copy, option.value));
            const std::string_view key(option.key);
            check(!key.empty() && key.find_first_of(" :") == std::string_view::npos);
            if (!caseSensitive)
                check(key.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string_view::npos);
            // The first occurrence answers.
            check(parser.has(key) && parser.value(key) != nullptr);
        }
        if (parser.tail())
            check(inside(copy, parser.tail()));
    }
    return 0;
}
