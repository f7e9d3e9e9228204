// The consoles: line input with its limits and end, formatted and verbatim output.
#include "debugger/Console.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tumo {
namespace {

// A ConsoleStdio over two temporary files.
class ConsoleStdioTest : public ::testing::Test {
protected:
    ConsoleStdioTest()
        : in(std::tmpfile())
        , out(std::tmpfile())
        , console(in, out)
    {
    }
    // The body runs before the members are destroyed, so both files are already closed when the
    // console goes; its destructor must neither use nor close them.
    ~ConsoleStdioTest() override
    {
        std::fclose(in);
        std::fclose(out);
    }

    // Call this once, before the first read. The rewind brings the stream back to the start of the
    // text and is also required between writing and reading the same stdio stream.
    void type(const std::string& text)
    {
        std::fwrite(text.data(), 1, text.size(), in);
        std::rewind(in);
    }

    // Flushes, then reads from the start, so the result is everything written so far, not just the
    // part since the last call.
    std::string written()
    {
        std::fflush(out);
        std::rewind(out);
        std::string text;
        for (int c; (c = std::fgetc(out)) != EOF;)
            text.push_back(static_cast<char>(c));
        return text;
    }

    // Members are initialised in declaration order: both files must stay above the console that is
    // built from them.
    std::FILE* in;
    std::FILE* out;
    ConsoleStdio console;
};

TEST_F(ConsoleStdioTest, ReadsLinesWithTheirEndsThenFailsForEverLeavingTheLineAlone)
{
    std::string longLine(300, 'a');
    type("m 1000\r\n\n" + longLine + "\n" + std::string(254, 'c') + "\n" + std::string(255, 'd') + "\nlast");
    std::string line;
    ASSERT_TRUE(console.readLine(line));
    EXPECT_EQ(line, "m 1000\r\n");
    ASSERT_TRUE(console.readLine(line));
    EXPECT_EQ(line, "\n");
    // A line too long arrives as 256 characters, one more than a line holds,
    // so the monitor can refuse it; the rest is not a line of its own.
    ASSERT_TRUE(console.readLine(line));
    EXPECT_EQ(line, std::string(256, 'a'));
    ASSERT_TRUE(console.readLine(line));
    EXPECT_EQ(line, std::string(254, 'c') + "\n") << "the longest line there may be";
    ASSERT_TRUE(console.readLine(line));
    EXPECT_EQ(line, std::string(255, 'd') + "\n") << "one character too long";
    ASSERT_TRUE(console.readLine(line));
    EXPECT_EQ(line, "last\n");
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_FALSE(console.readLine(line));
        EXPECT_EQ(line, "last\n");
    }
}

TEST_F(ConsoleStdioTest, PrintFormatsAndCutsWriteLineDoesNot)
{
    console.open();
    console.print("Breakpoint at %04X reached!\n", 0x1A);
    // Percent signs come through unchanged because this text is not used as a format.
    console.writeLine(7, "100% %s %d\n");
    console.print("%s", std::string(600, 'x').c_str());
    console.close();
    EXPECT_EQ(written(), "Breakpoint at 001A reached!\n100% %s %d\n" + std::string(499, 'x'));

    int columns = 0, rows = 0;
    console.size(columns, rows);
    EXPECT_EQ(columns, 80);
    EXPECT_EQ(rows, 20);
    EXPECT_FALSE(console.isUserConsole()) << "files are no terminal";
}

// The user types into the console only when both ends are a terminal; a pipe
// or a file on either end may carry a script.
TEST(ConsoleStdioUserTest, OnlyATerminalOnBothEndsIsTheUsersConsole)
{
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal. Granting
    // and unlocking must come before its other end is opened by name.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    std::FILE* terminal = std::fopen(::ptsname(master), "r+");
    ASSERT_NE(terminal, nullptr);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    std::FILE* pipeIn = ::fdopen(pipeEnds[0], "r");
    std::FILE* pipeOut = ::fdopen(pipeEnds[1], "w");
    std::FILE* file = std::tmpfile();
    struct Case {
        const char* what;
        std::FILE* in;
        std::FILE* out;
        bool user;
    };
    const Case cases[] = {
        { "terminal, terminal", terminal, terminal, true },
        { "pipe, terminal", pipeIn, terminal, false },
        { "file, terminal", file, terminal, false },
        { "terminal, pipe", terminal, pipeOut, false },
        { "terminal, file", terminal, file, false },
        { "file, file", file, file, false },
    };
    // The cases share streams, so each temporary console must leave them open.
    for (const Case& c : cases)
        EXPECT_EQ(ConsoleStdio(c.in, c.out).isUserConsole(), c.user) << c.what;
    std::fclose(file);
    // Closing these streams also closes the pipe descriptors that fdopen took over.
    std::fclose(pipeIn);
    std::fclose(pipeOut);
    std::fclose(terminal);
    ::close(master);
}

TEST(ConsoleScriptedTest, PlaysItsLinesRecordsOutputAndEnds)
{
    ConsoleScripted console({ "reg", "m 1000\n", std::string(300, 'b') });
    std::string line;
    ASSERT_TRUE(console.readLine(line));
    EXPECT_EQ(line, "reg\n");
    ASSERT_TRUE(console.readLine(line));
    EXPECT_EQ(line, "m 1000\n");
    ASSERT_TRUE(console.readLine(line));
    EXPECT_EQ(line, std::string(256, 'b')) << "too long, to be refused";
    EXPECT_FALSE(console.readLine(line));

    console.print("%d%%", 50);
    console.writeLine(0, "%d\n");
    EXPECT_EQ(console.takeOutput(), "50%%d\n");
    EXPECT_EQ(console.output(), "");
    EXPECT_FALSE(console.isUserConsole());
}

} // namespace
} // namespace tumo
