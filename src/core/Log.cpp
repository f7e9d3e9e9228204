// The log text grows in large steps so that a long run reallocates it rarely;
// lines are formatted into a fixed buffer first, which bounds each of them.
#include "core/Log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace tumo {

Log::Log()
{
    write("Log started.");
}

Log::~Log() = default;

bool Log::write(const char* format, ...)
{
    Log* log = instance();
    if (!log)
        return false;
    char line[lineLimit + 1];
    va_list arguments;
    va_start(arguments, format);
    const int formatted = std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (formatted < 0)
        return false;
    const std::size_t n
        = static_cast<std::size_t>(formatted) < lineLimit ? static_cast<std::size_t>(formatted) : lineLimit;
    return log->append({ line, n });
}

bool Log::append(std::string_view line)
{
    const std::size_t n = line.size();
    if (!buffer) {
        // The first line gets a buffer of exactly its size; growth starts with the second.
        buffer.reset(new (std::nothrow) char[n + 2]());
        if (!buffer)
            return false;
        size = n + 2;
    } else {
        const std::size_t need = length + n + 2;
        if (need >= size) {
            const std::size_t grown = size + need + growthStep;
            std::unique_ptr<char[]> larger(new (std::nothrow) char[grown]);
            if (!larger)
                return false;
            std::memcpy(larger.get(), buffer.get(), length + 1);
            buffer = std::move(larger);
            size = grown;
        }
    }
    std::memcpy(buffer.get() + length, line.data(), n);
    length += n;
    buffer[length++] = '\n';
    buffer[length] = '\0';
    return true;
}

} // namespace tumo
