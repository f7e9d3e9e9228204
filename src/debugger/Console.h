// The text console the monitor talks through: formatted output, finished lines
// and blocking line input. ConsoleStdio serves a terminal (or any pair of
// streams); ConsoleScripted plays a prepared dialogue and records the answers.
#pragma once

#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace tumo {

class Console {
public:
    // Longest line a command may be, its line end included.
    static constexpr size_t maxLineLength = 255;
    // print output beyond this many characters is cut.
    static constexpr size_t maxPrintLength = 499;

    virtual ~Console() = default;

    virtual void open() = 0;
    virtual void close() = 0;
    // printf rules.
    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Blocks for the next line, delivered with its line end. A line longer than
    // maxLineLength characters, its end included, is delivered as its first
    // maxLineLength + 1 characters and the rest of it skipped,
    // so that the reader sees it is too long and can refuse it whole. False,
    // with line unchanged, when there is no more input.
    [[nodiscard]] virtual bool readLine(std::string& line) = 0;
    // True once the input has ended for good: no line will ever come again.
    virtual bool inputEnded() const { return false; }
    // Writes text as it is; the row is a hint a console may ignore.
    virtual void writeLine(int row, std::string_view text) = 0;
    // True only for a console the user types into; the monitor runs host
    // commands for nothing else.
    virtual bool isUserConsole() const { return false; }
    virtual void size(int& columns, int& rows) const
    {
        columns = 80;
        rows = 20;
    }

protected:
    virtual void write(std::string_view text) = 0;
    // A line, its end included, as readLine delivers it: one too long cut to
    // maxLineLength + 1 characters.
    static void cutOverlong(std::string& line)
    {
        if (line.size() > maxLineLength)
            line.resize(maxLineLength + 1);
    }
};

// A console on two standard streams, the terminal's by default. The streams
// belong to the caller.
class ConsoleStdio final : public Console {
public:
    explicit ConsoleStdio(std::FILE* input = stdin, std::FILE* output = stdout)
        : in(input)
        , out(output)
    {
    }

    void open() override { }
    void close() override { std::fflush(out); }
    bool readLine(std::string& line) override;
    bool inputEnded() const override { return std::feof(in) != 0; }
    void writeLine(int, std::string_view text) override { write(text); }
    // Only when both streams are a terminal: piped or redirected input is a
    // script, whoever wrote it.
    bool isUserConsole() const override;

protected:
    void write(std::string_view text) override;

private:
    std::FILE* in;
    std::FILE* out;
};

// Hands out the given lines one by one (adding a line end where one is missing)
// and then reports the end of input; everything written is collected.
class ConsoleScripted : public Console {
public:
    ConsoleScripted() = default;
    explicit ConsoleScripted(const std::vector<std::string>& lines) { add(lines); }

    void add(const std::vector<std::string>& lines);
    void add(std::string line);

    void open() override { ++openCount; }
    void close() override { ++closeCount; }
    bool readLine(std::string& line) override;
    bool inputEnded() const override { return ended && script.empty(); }
    // No line is added after the ones pending: the script ends with them.
    void endInput() { ended = true; }
    void writeLine(int, std::string_view text) override { write(text); }

    // Everything written since the last call.
    std::string takeOutput();
    const std::string& output() const { return written; }
    size_t pendingLines() const { return script.size(); }

    int openCount = 0;
    int closeCount = 0;

protected:
    void write(std::string_view text) override { written.append(text); }

private:
    std::deque<std::string> script;
    std::string written;
    bool ended = false;
};

} // namespace tumo
