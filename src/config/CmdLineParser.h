// Splits the program's command-line text into options of the form marker ("-" or
// "/"), key and optionally ":" and a value, and answers queries by key. Keys and
// values point into the parser's own copy of the text, which parsing cuts in place.
#pragma once

#include "core/Singleton.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace tumo {

class CmdLineParser final : public Singleton<CmdLineParser> {
public:
    struct Option {
        const char* key;
        const char* value; // empty, never null, when the option has none
    };

    // The text ends at its first zero byte, if any. Unless caseSensitive, keys
    // (and the keys of every query) are folded to lower case.
    CmdLineParser(std::string_view text, bool caseSensitive);
    ~CmdLineParser();

    bool has(std::string_view key) const { return find(key) != nullptr; }
    // An option with that key exists and its value is not empty.
    bool hasValue(std::string_view key) const;
    // The value of the key's first occurrence, or null when the key is absent.
    const char* value(std::string_view key) const;
    // Like value(), storing the value in out only when the key is present.
    bool getValue(std::string_view key, const char*& out) const;

    // The options in text order.
    std::span<const Option> options() const { return parsed; }
    // The rest of the text after the last option when it holds no marker, or null.
    const char* tail() const { return rest; }
    // The cut copy of the text, zero bytes included, for checking where keys and
    // values lie.
    std::span<const char> copy() const { return { text.get(), textSize }; }

private:
    void parse();
    void add(char* key, const char* value);
    const Option* find(std::string_view key) const;

    std::unique_ptr<char[]> text;
    std::size_t textSize;
    const char* rest = nullptr;
    std::vector<Option> parsed;
    bool caseSensitive;
};

} // namespace tumo
