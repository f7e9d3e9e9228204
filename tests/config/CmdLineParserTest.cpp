// The command-line parser: splitting, cutting, quoting, case folding and the
// first-occurrence rule.
#include "config/CmdLineParser.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tumo {
namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

// Copies each key and value into strings, so that lists are compared by their characters and not
// by pointer. An option without a value therefore has to hold an empty text, since a string can't
// be built from null.
Options optionsOf(const CmdLineParser& parser)
{
    Options found;
    for (const CmdLineParser::Option& option : parser.options())
        found.emplace_back(option.key, option.value);
    return found;
}

// The options are expected in written order, with repeats kept: two -tape options give two
// entries.
struct SplitCase {
    const char* text;
    Options options;
    const char* tail; // null: no tail
};

TEST(CmdLineParserTest, SplitsTheTextIntoOptions)
{
    // Words before the last option are dropped and words after it form the tail: "prog.exe
    // -aircomp game.htp" leaves only "game.htp". A dash inside a bare word starts an option, so
    // "a-b" gives b, while "-x:a-b/c" keeps dash and slash in its value.
    const SplitCase cases[] = {
        { "", {}, nullptr },
        { "-tape:game.htp -aircomp", { { "tape", "game.htp" }, { "aircomp", "" } }, nullptr },
        { R"(/TAPE:"C:\My Tapes\Game.HTP")", { { "tape", R"(C:\My Tapes\Game.HTP)" } }, nullptr },
        { "-tape:", { { "tape", "" } }, nullptr },
        { "game.htp", {}, "game.htp" },
        { "prog.exe -aircomp game.htp", { { "aircomp", "" } }, "game.htp" },
        { "-a -b", { { "a", "" }, { "b", "" } }, nullptr },
        { "-a ", { { "a", "" } }, nullptr },
        { "-", {}, nullptr },
        { "- -a", { { "a", "" } }, nullptr },
        { "-: -b", { { "b", "" } }, nullptr },
        { "-:skipped -b", { { "b", "" } }, nullptr },
        { "-:\"skipped value\" -b", { { "b", "" } }, nullptr },
        { "-x:a-b/c -y", { { "x", "a-b/c" }, { "y", "" } }, nullptr },
        { "word a-b", { { "b", "" } }, nullptr },
        { "-k:\"open quote", { { "k", "open quote" } }, nullptr },
        { "-k:\"", { { "k", "" } }, nullptr },
        { "-k:\"\" -m", { { "k", "" }, { "m", "" } }, nullptr },
        { "-k:\"q\"rest -m", { { "k", "q" }, { "m", "" } }, nullptr },
        { "-k:v:w", { { "k", "v:w" } }, nullptr },
        { "-k:v  -m:x", { { "k", "v" }, { "m", "x" } }, nullptr },
        { "-SystemROM:My.ROM -CHARROM:Ch.Rom", { { "systemrom", "My.ROM" }, { "charrom", "Ch.Rom" } },
            nullptr },
        { "-tape:a.htp -tape:b.htp", { { "tape", "a.htp" }, { "tape", "b.htp" } }, nullptr },
        { "-a trailing words", { { "a", "" } }, "trailing words" },
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.text);
        // With false, keys are folded to lower case but values keep their case: -SystemROM:My.ROM
        // becomes systemrom with My.ROM.
        CmdLineParser parser(c.text, false);
        EXPECT_EQ(optionsOf(parser), c.options);
        // A missing tail must be null; an empty string would fail here.
        if (c.tail)
            EXPECT_STREQ(parser.tail(), c.tail);
        else
            EXPECT_EQ(parser.tail(), nullptr);
    }
}

TEST(CmdLineParserTest, AnswersQueriesFromTheFirstOccurrence)
{
    // The first -empty has no value, so the later one must not supply "later" to any query.
    CmdLineParser parser(R"(-tape:a.htp -TAPE:b.htp -AirComp -empty: -empty:later /Rom:"x y")", false);
    EXPECT_EQ(CmdLineParser::instance(), &parser);
    EXPECT_STREQ(parser.value("tape"), "a.htp");
    EXPECT_STREQ(parser.value("TAPE"), "a.htp");
    EXPECT_TRUE(parser.has("aircomp"));
    EXPECT_TRUE(parser.has("AIRCOMP"));
    EXPECT_FALSE(parser.hasValue("aircomp"));
    EXPECT_TRUE(parser.hasValue("tape"));
    EXPECT_TRUE(parser.has("empty"));
    EXPECT_FALSE(parser.hasValue("empty"));
    // An empty string means the key is there without a value; null, as for systemrom below, means
    // the key is absent.
    EXPECT_STREQ(parser.value("empty"), "");
    EXPECT_STREQ(parser.value("rom"), "x y");
    EXPECT_FALSE(parser.has("systemrom"));
    EXPECT_EQ(parser.value("systemrom"), nullptr);
    // Keys match whole, so a prefix of "tape" finds nothing.
    EXPECT_FALSE(parser.has("tap"));

    // A failed getValue leaves its output alone, so a caller can put a default there first.
    const char* out = "unchanged";
    EXPECT_FALSE(parser.getValue("charrom", out));
    EXPECT_STREQ(out, "unchanged");
    EXPECT_TRUE(parser.getValue("Tape", out));
    EXPECT_STREQ(out, "a.htp");
}

TEST(CmdLineParserTest, CaseSensitiveParserKeepsKeysAsWritten)
{
    CmdLineParser parser("-AirComp -tape:Game.htp", true);
    EXPECT_TRUE(parser.has("AirComp"));
    EXPECT_FALSE(parser.has("aircomp"));
    EXPECT_STREQ(parser.value("tape"), "Game.htp");
    EXPECT_EQ(optionsOf(parser), (Options { { "AirComp", "" }, { "tape", "Game.htp" } }));
}

TEST(CmdLineParserTest, KeysAndValuesLieInTheParsersOwnCopy)
{
    std::string text = "-tape:game.htp -aircomp";
    {
        CmdLineParser parser(text, false);
        // Overwrites the caller's characters at the same length, so a pointer kept into them would
        // read x's.
        text.assign(text.size(), 'x');
        const auto copy = parser.copy();
        for (const CmdLineParser::Option& option : parser.options()) {
            EXPECT_GE(option.key, copy.data());
            // The extra one admits the terminating zero, where the empty value of the last option
            // may point.
            EXPECT_LT(option.value, copy.data() + copy.size() + 1);
        }
        EXPECT_STREQ(parser.value("tape"), "game.htp");
    }
    // The inner block has ended the parser's life, and instance() must not go on pointing to it.
    EXPECT_EQ(CmdLineParser::instance(), nullptr);
}

TEST(CmdLineParserTest, TextEndsAtItsFirstZeroByte)
{
    // The explicit length of 5 keeps the zero and the "-b" behind it in the string; without it the
    // string would end after "-a".
    const std::string text("-a\0-b", 5);
    CmdLineParser parser(text, false);
    EXPECT_EQ(optionsOf(parser), (Options { { "a", "" } }));
}

} // namespace
} // namespace tumo
