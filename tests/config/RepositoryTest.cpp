// The in-memory settings store: the contract every store keeps.
#include "config/Repository.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>

namespace tumo {
namespace {

// The inner scope ends the store's life, after which instance() must return null and not a pointer
// to the destroyed object.
TEST(RepositoryMemoryTest, IsTheSingletonWithTheProgramsKeyPath)
{
    {
        RepositoryMemory repository("Tumo!");
        EXPECT_EQ(Repository::instance(), &repository);
        EXPECT_EQ(repository.keyPath(), R"(Software\\Pellam\\Tumo!)");
    }
    EXPECT_EQ(Repository::instance(), nullptr);
}

TEST(RepositoryMemoryTest, IntegersReadBackUnchanged)
{
    RepositoryMemory repository("Tumo!");
    for (int value : { 0, 1, -1, 50, -20, INT_MAX, INT_MIN }) {
        SCOPED_TRACE(value);
        EXPECT_EQ(repository.writeInt("WindowPosX", value), 0);
        int read = 12345;
        EXPECT_TRUE(repository.readInt("WindowPosX", read));
        EXPECT_EQ(read, value);
    }
}

TEST(RepositoryMemoryTest, MissingIntegerIsCreatedWithTheDefault)
{
    RepositoryMemory repository("Tumo!");
    int speed = 50;
    EXPECT_FALSE(repository.readInt("LimitSpeed", speed));
    EXPECT_EQ(speed, 50);
    EXPECT_TRUE(repository.contains("LimitSpeed"));
    // The caller's variable now differs from the stored default, so reading 50 proves that the
    // first, failed read saved the value.
    speed = 7;
    EXPECT_TRUE(repository.readInt("LimitSpeed", speed));
    EXPECT_EQ(speed, 50);
}

TEST(RepositoryMemoryTest, TextUnderAnIntegersNameIsReplacedByTheDefault)
{
    RepositoryMemory repository("Tumo!");
    // A text that is no number counts as a missing integer: the first read returns false and
    // overwrites it with 50, and the second finds that integer.
    ASSERT_EQ(repository.writeText("LimitSpeed", "fifty percent"), 0);
    int speed = 50;
    EXPECT_FALSE(repository.readInt("LimitSpeed", speed));
    EXPECT_EQ(speed, 50);
    speed = 0;
    EXPECT_TRUE(repository.readInt("LimitSpeed", speed));
    EXPECT_EQ(speed, 50);
}

TEST(RepositoryMemoryTest, TextsReadBackWhenTheyFitWithTheirTerminator)
{
    RepositoryMemory repository("Tumo!");
    struct Case {
        std::size_t length;
        bool fits;
    };
    // The terminator needs one of the 260 bytes, so 259 characters fit and 260 do not. An empty
    // text is still a stored text and reads as found.
    for (const Case& c : { Case { 0, true }, Case { 15, true }, Case { 259, true }, Case { 260, false },
             Case { 300, false } }) {
        SCOPED_TRACE(c.length);
        const std::string text(c.length, 'r');
        ASSERT_EQ(repository.writeText("SystemROM", text), 0);
        std::array<char, 260> buffer;
        buffer.fill('?');
        EXPECT_EQ(repository.readText("SystemROM", buffer), c.fits);
        EXPECT_EQ(std::string(buffer.data()), c.fits ? text : "");
    }
}

TEST(RepositoryMemoryTest, MissingTextIsNotCreated)
{
    RepositoryMemory repository("Tumo!");
    std::array<char, 260> buffer;
    // The filler makes the terminator written by the failed read visible. Unlike an integer, a
    // missing text leaves no entry behind.
    buffer.fill('?');
    EXPECT_FALSE(repository.readText("CharacterROM", buffer));
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_FALSE(repository.contains("CharacterROM"));
}

TEST(RepositoryMemoryTest, PathsAreSeparate)
{
    RepositoryMemory repository("Tumo!");
    // The same name under another path is a separate entry. The read under the program's own path
    // must therefore miss the 200 and create its own 50, leaving the other value alone.
    ASSERT_EQ(repository.writeIntAt(R"(Software\\Pellam\\Other)", "LimitSpeed", 200), 0);
    int speed = 50;
    EXPECT_FALSE(repository.readInt("LimitSpeed", speed));
    EXPECT_EQ(speed, 50);
    EXPECT_TRUE(repository.readIntAt(R"(Software\\Pellam\\Other)", "LimitSpeed", speed));
    EXPECT_EQ(speed, 200);
}

} // namespace
} // namespace tumo
