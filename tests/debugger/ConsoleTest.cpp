// The consoles: line input with its limits and end, formatted and verbatim output.
#include "debugger/Console.h"

#include <gtest/gtest.h>

#include <cstdio>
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
    ~ConsoleStdioTest() override
    {
        std::fclose(in);
        std::fclose(out);
    }

    void type(const std::string& text)
    {
        std::fwrite(text.data(), 1, text.size(), in);
        std::rewind(in);
    }

    std::string written()
    {
        std::fflush(out);
        std::rewind(out);
        std::string text;
        for (int c; (c = std::fgetc(out)) != EOF;)
            text.push_back(static_cast<char>(c));
        return text;
    }

    std::FILE* in;
    std::FILE* out;
    ConsoleStdio console;
};

TEST_F(ConsoleStdioTest, ReadsLinesWithTheirEndsThenFailsForEverLeavingTheLineAlone)
{
    std::string longLine(300, 'a');
    type("m 1000\r\n\n" + longLine + "\nlast");
    std::string line;
    ASSERT_TRUE(console.readLine(line));
    EXPECT_EQ(line, "m 1000\r\n");
    ASSERT_TRUE(console.readLine(line));
    EXPECT_EQ(line, "\n");
    // A long line is cut to 255 characters with its end; the rest is not a line of its own.
    ASSERT_TRUE(console.readLine(line));
    EXPECT_EQ(line, std::string(254, 'a') + "\n");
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
    console.writeLine(7, "100% %s %d\n");
    console.print("%s", std::string(600, 'x').c_str());
    console.close();
    EXPECT_EQ(written(), "Breakpoint at 001A reached!\n100% %s %d\n" + std::string(499, 'x'));

    int columns = 0, rows = 0;
    console.size(columns, rows);
    EXPECT_EQ(columns, 80);
    EXPECT_EQ(rows, 20);
    EXPECT_TRUE(console.isUserConsole());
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
    EXPECT_EQ(line, std::string(254, 'b') + "\n");
    EXPECT_FALSE(console.readLine(line));

    console.print("%d%%", 50);
    console.writeLine(0, "%d\n");
    EXPECT_EQ(console.takeOutput(), "50%%d\n");
    EXPECT_EQ(console.output(), "");
    EXPECT_FALSE(console.isUserConsole());
}

} // namespace
} // namespace tumo
