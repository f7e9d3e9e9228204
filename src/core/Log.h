// The run's diagnostic log: every line any part of the program writes, kept in
// one growing text in memory (nothing goes to a file). The log window shows it.
#pragma once

#include "core/Singleton.h"

#include <cstddef>
#include <memory>
#include <string_view>

namespace tumo {

class Log final : public Singleton<Log> {
public:
    // Longest line after formatting; longer lines are cut to this length.
    static constexpr std::size_t lineLimit = 499;
    // Spare room added whenever the text has to grow.
    static constexpr std::size_t growthStep = 1024 * 1024;

    Log();
    ~Log();

    // Formats one line (printf rules), cut to lineLimit characters, and appends
    // it with a line feed. Returns false and does nothing while no log exists,
    // or when the line cannot be formatted or stored.
    [[gnu::format(printf, 1, 2)]] static bool write(const char* format, ...);

    // All lines so far, each ended by a line feed; the text is also terminated
    // by a zero right after the view.
    std::string_view text() const { return { buffer.get(), length }; }
    // Size of the text buffer in bytes.
    std::size_t capacity() const { return size; }

private:
    bool append(std::string_view line);

    std::unique_ptr<char[]> buffer;
    std::size_t size = 0;
    std::size_t length = 0;
};

} // namespace tumo
