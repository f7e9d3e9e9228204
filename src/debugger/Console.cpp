// Consoles for the monitor.
#include "debugger/Console.h"

#include <algorithm>
#include <cstdarg>
#include <utility>

#include <unistd.h>

namespace tumo {

// vsnprintf returns the length the whole text would have had, so that length is cut back to the
// 499 characters the buffer can hold. A formatting error writes nothing.
void Console::print(const char* format, ...)
{
    char buffer[maxPrintLength + 1];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    if (length < 0)
        return;
    write(std::string_view(buffer, std::min(static_cast<size_t>(length), maxPrintLength)));
}

bool ConsoleStdio::readLine(std::string& line)
{
    std::fflush(out);
    std::string read;
    int c;
    bool ended = false;
    while ((c = std::fgetc(in)) != EOF) {
        if (read.size() <= maxLineLength)
            read.push_back(static_cast<char>(c));
        if (c == '\n') {
            ended = true;
            break;
        }
    }
    if (read.empty())
        return false;
    // The last line of the input still ends like a line; one too long arrives
    // as one character more than a line may hold.
    if (!ended)
        read.push_back('\n');
    cutOverlong(read);
    line = std::move(read);
    return true;
}

bool ConsoleStdio::isUserConsole() const
{
    return ::isatty(::fileno(in)) == 1 && ::isatty(::fileno(out)) == 1;
}

void ConsoleStdio::write(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

void ConsoleScripted::add(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        add(line);
}

void ConsoleScripted::add(std::string line)
{
    if (line.empty() || line.back() != '\n')
        line.push_back('\n');
    cutOverlong(line);
    script.push_back(std::move(line));
}

bool ConsoleScripted::readLine(std::string& line)
{
    // Gives false on an empty script even before endInput, while inputEnded needs both.
    if (script.empty())
        return false;
    line = std::move(script.front());
    script.pop_front();
    return true;
}

std::string ConsoleScripted::takeOutput()
{
    std::string taken;
    taken.swap(written);
    return taken;
}

} // namespace tumo
