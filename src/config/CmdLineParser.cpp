// The parser walks the copy once from left to right and cuts it with zero bytes,
// so every key and value is a C string inside the copy, and the options come out
// in the order of their keys in the text. Case folding is ASCII only: the copy is
// folded byte by byte, where multi-byte characters cannot be folded safely.
#include "config/CmdLineParser.h"

#include <algorithm>
#include <string>

namespace tumo {

namespace {

// Searches the half-open range from..end and returns null, not end, when neither character occurs.
char* findAny(char* from, char* end, char first, char second)
{
    for (char* at = from; at != end; ++at) {
        if (*at == first || *at == second)
            return at;
    }
    return nullptr;
}

char* findOne(char* from, char* end, char wanted)
{
    for (char* at = from; at != end; ++at) {
        if (*at == wanted)
            return at;
    }
    return nullptr;
}

void fold(char* text)
{
    for (; *text; ++text) {
        if (*text >= 'A' && *text <= 'Z')
            *text = static_cast<char>(*text - 'A' + 'a');
    }
}

} // namespace

CmdLineParser::CmdLineParser(std::string_view commandLine, bool keysCaseSensitive)
    : caseSensitive(keysCaseSensitive)
{
    // Without a zero byte, find gives npos and substr keeps the whole text.
    commandLine = commandLine.substr(0, commandLine.find('\0'));
    textSize = commandLine.size();
    // The extra byte holds a terminator at text + textSize, so the end position is itself a valid
    // empty C string.
    text = std::make_unique<char[]>(textSize + 1);
    std::copy_n(commandLine.data(), textSize, text.get());
    text[textSize] = '\0';
    parse();
}

CmdLineParser::~CmdLineParser() = default;

void CmdLineParser::add(char* key, const char* value)
{
    // Folding stops at the first zero byte, so parse must cut the separator before calling this;
    // otherwise the value would be folded along with the key.
    if (!caseSensitive)
        fold(key);
    parsed.push_back(Option { key, value });
}

// For "-a /b:1 rest" this yields a with an empty value, b with "1", and "rest" as the tail.
void CmdLineParser::parse()
{
    char* const end = text.get() + textSize;
    char* s = text.get();
    while (s != end) {
        // A marker counts anywhere, even inside a word: "game-1" skips "game" and yields the key
        // "1".
        char* marker = findAny(s, end, '-', '/');
        if (!marker) {
            rest = s;
            return;
        }
        char* key = marker + 1;
        if (key == end)
            return;
        char* separator = findAny(key, end, ' ', ':');
        if (!separator) {
            add(key, end);
            return;
        }
        char* next;
        // A colon that ends the text is handled like a space: the key has no value.
        if (*separator == ' ' || separator + 1 == end) {
            *separator = '\0';
            // An empty key, as in "- x", is dropped.
            if (separator != key)
                add(key, separator);
            next = separator;
        } else {
            *separator = '\0';
            char* value = separator + 1;
            char* valueEnd;
            // A quoted value may contain spaces: /f:"a b" gives "a b", with both quotes left out.
            if (*value == '"') {
                ++value;
                valueEnd = findOne(value, end, '"');
            } else {
                valueEnd = findOne(value, end, ' ');
            }
            // With no closing quote or space, the value runs to the terminator and nothing is left
            // to scan.
            if (!valueEnd) {
                if (separator != key)
                    add(key, value);
                return;
            }
            // An option without a key, such as "/:x", is dropped, but its value is still skipped.
            if (separator != key) {
                *valueEnd = '\0';
                add(key, value);
            }
            next = valueEnd;
        }
        // next lies before end here, so s reaches end at most and the loop test stays exact.
        s = next + 1;
    }
}

const CmdLineParser::Option* CmdLineParser::find(std::string_view key) const
{
    // Folding writes in place and needs a terminator, so the query is copied first.
    std::string wanted(key);
    if (!caseSensitive)
        fold(wanted.data());
    for (const Option& option : parsed) {
        if (wanted == option.key)
            return &option;
    }
    return nullptr;
}

bool CmdLineParser::hasValue(std::string_view key) const
{
    const Option* option = find(key);
    return option && option->value[0] != '\0';
}

const char* CmdLineParser::value(std::string_view key) const
{
    const Option* option = find(key);
    return option ? option->value : nullptr;
}

bool CmdLineParser::getValue(std::string_view key, const char*& out) const
{
    const Option* option = find(key);
    if (!option)
        return false;
    out = option->value;
    return true;
}

} // namespace tumo
