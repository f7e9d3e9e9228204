// Writing files: what each kind of target becomes, the old file kept through
// every failure, and the checks made before a run.
#include "core/ReplaceFile.h"

#include "core/Log.h"

#include "support/RunProgram.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tumo {
namespace {

namespace fs = std::filesystem;

using test::readFileText;

std::span<const uint8_t> bytesOf(const std::string& text)
{
    return { reinterpret_cast<const uint8_t*>(text.data()), text.size() };
}

class ReplaceFileTest : public testing::Test {
protected:
    // Names in the folder other than the given ones: left-over temporary files.
    std::vector<std::string> strays(std::initializer_list<std::string> known) const
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir))
            if (std::find(known.begin(), known.end(), entry.path().filename().string()) == known.end())
                found.push_back(entry.path().filename().string());
        return found;
    }

    const test::ScratchFolder scratch { "replace" };
    const fs::path& dir = scratch.path();
    Log log;
};

// Each kind of target, written with the same new content.
TEST_F(ReplaceFileTest, EachKindOfTargetGetsTheContentAndKeepsItsKind)
{
    std::ofstream(dir / "old.bin") << "old content";
    fs::permissions(
        dir / "old.bin", fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    std::ofstream(dir / "linked.bin") << "old";
    fs::create_symlink(dir / "linked.bin", dir / "link.bin");
    fs::create_symlink("/dev/null", dir / "null-link");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const int reader = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    struct Case {
        std::string target;
        fs::file_type kindAfter;
        std::string contentAt; // where the content must be, empty for a device
        fs::perms permsAfter;
    };
    const auto rw = fs::perms::owner_read | fs::perms::owner_write;
    const Case cases[] = {
        { (dir / "new.bin").string(), fs::file_type::regular, (dir / "new.bin").string(),
            fs::perms::unknown },
        { (dir / "old.bin").string(), fs::file_type::regular, (dir / "old.bin").string(), rw },
        { (dir / "link.bin").string(), fs::file_type::symlink, (dir / "linked.bin").string(),
            fs::perms::unknown },
        { "/dev/null", fs::file_type::character, "", fs::perms::unknown },
        { (dir / "null-link").string(), fs::file_type::symlink, "", fs::perms::unknown },
        { (dir / "fifo").string(), fs::file_type::fifo, "", fs::perms::unknown },
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(replaceFile(c.target, { bytesOf("new content") })) << c.target;
        EXPECT_EQ(fs::symlink_status(c.target).type(), c.kindAfter) << c.target;
        if (!c.contentAt.empty()) {
            EXPECT_EQ(readFileText(c.contentAt), "new content") << c.target;
        }
        if (c.permsAfter != fs::perms::unknown) {
            EXPECT_EQ(fs::status(c.target).permissions() & fs::perms::all, c.permsAfter) << c.target;
        }
    }
    EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
    char got[32] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 11);
    EXPECT_EQ(std::string(got, 11), "new content");
    ::close(reader);
    EXPECT_TRUE(strays({ "old.bin", "linked.bin", "link.bin", "null-link", "fifo", "new.bin" }).empty());
}

// Targets that cannot be written are refused before anything is created.
TEST_F(ReplaceFileTest, TargetsThatCannotBeWrittenAreRefusedAndLeftAlone)
{
    fs::create_directories(dir / "folder");
    std::ofstream(dir / "locked.bin") << "locked";
    fs::permissions(dir / "locked.bin", fs::perms::owner_read, fs::perm_options::replace);
    struct Case {
        std::string target;
        bool onlyForUsers; // root may write any file
    };
    const Case cases[] = {
        { (dir / "folder").string(), false },
        { (dir / "missing" / "x.bin").string(), false },
        { (dir / "locked.bin").string(), true },
        { "", false },
    };
    for (const Case& c : cases) {
        if (c.onlyForUsers && ::geteuid() == 0)
            continue;
        EXPECT_TRUE(outputProblem(c.target).has_value()) << c.target;
        EXPECT_FALSE(replaceFile(c.target, { bytesOf("x") })) << c.target;
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_EQ(readFileText(dir / "locked.bin"), "locked");
    EXPECT_TRUE(strays({ "folder", "locked.bin" }).empty());
}

TEST_F(ReplaceFileTest, AWriteBeyondTheFileSizeLimitFailsAndKeepsTheOldFile)
{
    handleFileSignals();
    std::ofstream(dir / "old.hls") << "old content";
    rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limited = before;
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::string big(100000, 'x');
    const bool written = replaceFile((dir / "old.hls").string(), { bytesOf(big) }).ok();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
    EXPECT_FALSE(written);
    EXPECT_EQ(readFileText(dir / "old.hls"), "old content");
    EXPECT_TRUE(strays({ "old.hls" }).empty());
}

TEST_F(ReplaceFileTest, SameOutputFileByNameLinkAndIdentity)
{
    std::ofstream(dir / "a.bin") << "a";
    fs::create_symlink(dir / "a.bin", dir / "to-a");
    fs::create_hard_link(dir / "a.bin", dir / "hard-a");
    struct Case {
        std::string first, second;
        bool same;
    };
    const Case cases[] = {
        { (dir / "a.bin").string(), (dir / "to-a").string(), true },
        { (dir / "a.bin").string(), (dir / "hard-a").string(), true },
        { (dir / "new.bin").string(), (dir / "." / "new.bin").string(), true },
        { (dir / "new.bin").string(), (dir / "other.bin").string(), false },
        { "/dev/null", "/dev/null", false },
        { "/dev/stdout", "/dev/stdout", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(sameOutputFile(c.first, c.second), c.same) << c.first << " " << c.second;
}

} // namespace
} // namespace tumo
