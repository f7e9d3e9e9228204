// The log: its lifetime, the line bound and the growth of its text.
#include "core/Log.h"

#include <gtest/gtest.h>

#include <string>

namespace tumo {
namespace {

// Log::write() is static and reaches the Log on the stack through the instance that object
// provides while it lives. Every accepted line gets a newline after it, so the empty second line
// still adds one and the expected text ends in two.
TEST(LogTest, StartsWithItsFirstLineAndAppendsFormattedLines)
{
    Log log;
    EXPECT_EQ(log.text(), "Log started.\n");
    EXPECT_TRUE(Log::write("PropertyInt(%s) = %i", "LimitSpeed", -20));
    EXPECT_TRUE(Log::write("%s", ""));
    EXPECT_EQ(log.text(), "Log started.\nPropertyInt(LimitSpeed) = -20\n\n");
    // The text must stay usable as a C string: the byte just past its end is part of the storage
    // and holds the terminator.
    EXPECT_EQ(log.text().data()[log.text().size()], '\0');
}

TEST(LogTest, WriteOutsideTheLogsLifetimeDoesNothing)
{
    EXPECT_EQ(Log::instance(), nullptr);
    EXPECT_FALSE(Log::write("before"));
    {
        Log log;
        EXPECT_EQ(Log::instance(), &log);
    }
    EXPECT_EQ(Log::instance(), nullptr);
    EXPECT_FALSE(Log::write("after"));

    // A new log starts from scratch: nothing written outside a lifetime shows up.
    Log again;
    EXPECT_EQ(again.text(), "Log started.\n");
}

TEST(LogTest, LinesAreCutToTheLineLimit)
{
    struct Case {
        std::size_t length;
        std::size_t kept;
    };
    // The limit counts the characters before the newline: 499 fit whole, and the 500th is the
    // first to be dropped.
    for (const Case& c : { Case { 0, 0 }, Case { 1, 1 }, Case { 498, 498 }, Case { 499, 499 },
             Case { 500, 499 }, Case { 5000, 499 } }) {
        SCOPED_TRACE(c.length);
        Log log;
        const std::string line(c.length, 'x');
        EXPECT_TRUE(Log::write("%s", line.c_str()));
        EXPECT_EQ(log.text(), "Log started.\n" + std::string(c.kept, 'x') + "\n");
    }
}

TEST(LogTest, TextGrowsByAtLeastAStepOnlyWhenALineNoLongerFits)
{
    Log log;
    const std::size_t first = log.capacity();
    // 12 characters, plus one byte for the newline and one for the terminator, make 14.
    EXPECT_EQ(first, std::string_view("Log started.").size() + 2);

    const std::string line(Log::lineLimit, 'y');
    std::size_t reallocations = 0;
    while (log.text().size() < 5 * Log::growthStep) {
        const std::size_t before = log.capacity();
        const std::size_t need = log.text().size() + line.size() + 2;
        ASSERT_TRUE(Log::write("%s", line.c_str()));
        // A need equal to the capacity already grows the storage. The very first line therefore
        // reallocates, as the 14 bytes are all but used up.
        if (need >= before) {
            EXPECT_EQ(log.capacity(), before + need + Log::growthStep);
            ++reallocations;
        } else {
            EXPECT_EQ(log.capacity(), before);
        }
        ASSERT_LT(log.text().size(), log.capacity());
    }
    // About 5 MiB of text: the first growth gives 1 MiB, each later one doubles at least.
    EXPECT_GE(reallocations, 2u);
    // In units of a step, the capacity goes to about 1, then 1 + 1 + 1 = 3, then 3 + 3 + 1 = 7, so
    // three reallocations carry the text past 5.
    EXPECT_LE(reallocations, 4u);
    EXPECT_EQ(log.text().substr(0, 13), "Log started.\n");
    EXPECT_EQ(log.text().substr(log.text().size() - 2), "y\n");
}

} // namespace
} // namespace tumo
