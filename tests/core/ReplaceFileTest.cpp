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
#include <sys/wait.h>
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

// The span only borrows the string's storage. A temporary made in the argument, as in bytesOf("new
// content"), lives until the end of the full expression, so it covers the replaceFile call but a
// span kept longer would dangle.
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
        // Names come in no fixed order and subfolders are not entered. A known name that is absent
        // goes unnoticed, so this proves only that nothing extra was left.
        for (const auto& entry : fs::directory_iterator(dir))
            if (std::find(known.begin(), known.end(), entry.path().filename().string()) == known.end())
                found.push_back(entry.path().filename().string());
        return found;
    }

    const test::ScratchFolder scratch { "replace" };
    // Refers into scratch, and members are initialised in declaration order, so scratch must stay
    // declared above it.
    const fs::path& dir = scratch.path();
    Log log;
};

// Each kind of target, written with the same new content.
TEST_F(ReplaceFileTest, EachKindOfTargetGetsTheContentAndKeepsItsKind)
{
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before anything else looks at it.
    std::ofstream(dir / "old.bin") << "old content";
    // Setting 0600 explicitly makes the later comparison independent of the umask.
    fs::permissions(
        dir / "old.bin", fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    std::ofstream(dir / "linked.bin") << "old";
    fs::create_symlink(dir / "linked.bin", dir / "link.bin");
    fs::create_symlink("/dev/null", dir / "null-link");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // Opening the read end without blocking succeeds although no writer exists yet. With a reader
    // present, a writer's open need not wait, and the bytes stay in the pipe until they are read
    // below.
    const int reader = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    struct Case {
        std::string target;
        fs::file_type kindAfter;
        std::string contentAt; // where the content must be, empty for a device
        // The value unknown means the permissions are not compared.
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
        // symlink_status does not follow links, so a link replaced by a regular file would be
        // caught here, while contentAt checks that the bytes reached the file it points to.
        EXPECT_EQ(fs::symlink_status(c.target).type(), c.kindAfter) << c.target;
        if (!c.contentAt.empty()) {
            EXPECT_EQ(readFileText(c.contentAt), "new content") << c.target;
        }
        if (c.permsAfter != fs::perms::unknown) {
            EXPECT_EQ(fs::status(c.target).permissions() & fs::perms::all, c.permsAfter) << c.target;
        }
    }
    // A regular file put in the device's place, directly or through null-link, would show here.
    EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
    char got[32] = {};
    // "new content" is 11 bytes; a larger count would mean that more than one copy was written.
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
        // Permission bits do not stop root, so the read-only case would succeed there and is
        // skipped.
        if (c.onlyForUsers && ::geteuid() == 0)
            continue;
        // The check made in advance and the write itself must both refuse, since a caller may use
        // either one.
        EXPECT_TRUE(outputProblem(c.target).has_value()) << c.target;
        EXPECT_FALSE(replaceFile(c.target, { bytesOf("x") })) << c.target;
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_EQ(readFileText(dir / "locked.bin"), "locked");
    // "missing" is not among the known names, so creating the absent parent folder would also
    // count as a stray.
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

// The number of a process that has ended.
pid_t goneProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// What a killed writer left is removed by the next replacement of the same
// file; the temporaries of live writers, of other files and of other patterns
// stay. A hundred left behind once made every later write fail.
TEST_F(ReplaceFileTest, TemporariesLeftByGoneWritersAreRemovedByTheNextWriter)
{
    const std::string gone = std::to_string(goneProcess());
    const std::string live = std::to_string(::getppid());
    const std::string own = std::to_string(::getpid());
    const struct {
        std::string name;
        bool folder;
        bool stays;
    } cases[] = {
        { "a.wav." + gone + ".0.tmp", false, false },
        { "a.wav." + gone + ".99.tmp", false, false },
        { "a.wav." + gone + ".3.tmp", true, false }, // a staging folder, with a file in it
        { "a.wav." + own + ".5.tmp", false, false }, // this process's number, written by none of it
        { "a.wav." + live + ".0.tmp", false, true },
        { "b.wav." + gone + ".0.tmp", false, true },
        { "a.wav." + gone + ".0.tmp.keep", false, true },
        { "a.wav.x" + gone + ".0.tmp", false, true },
        { "a.wav." + gone + ".tmp", false, true },
        { "a.wav.0.tmp", false, true },
        { "a.wav.1." + gone + ".0.tmp", false, true },
    };
    std::vector<std::string> staying { "a.wav" };
    for (const auto& c : cases) {
        if (c.folder) {
            fs::create_directory(dir / c.name);
            std::ofstream(dir / c.name / "settings.ini") << "x";
        } else {
            std::ofstream(dir / c.name) << "left";
        }
        if (c.stays)
            staying.push_back(c.name);
    }
    for (int n = 0; n < 100; ++n)
        std::ofstream(dir / ("a.wav." + gone + "." + std::to_string(n) + ".tmp")) << "left";

    EXPECT_TRUE(replaceFile((dir / "a.wav").string(), { bytesOf("new") }));
    EXPECT_EQ(readFileText(dir / "a.wav"), "new");
    std::sort(staying.begin(), staying.end());
    EXPECT_EQ(test::namesIn(dir), staying);
}

// Names up to the folder's limit of 255 bytes work: their temporary name is
// cut to fit, between two characters. A longer name is refused before anything
// is written.
TEST_F(ReplaceFileTest, NamesUpToTheLengthLimitWorkThroughAShorterTemporaryName)
{
    const std::string twoByte = "\xC3\xA9"; // é
    const struct {
        std::string name;
        bool works;
    } cases[] = {
        { std::string(240, 'n'), true },
        { std::string(250, 'n'), true },
        { std::string(255, 'n'), true },
        { std::string(1, 'n') +
                [&] {
                    std::string text;
                    for (int i = 0; i < 127; ++i)
                        text += twoByte;
                    return text;
                }(),
            true },
        { std::string(256, 'n'), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.name.size()) + " bytes");
        const std::string target = (dir / c.name).string();
        EXPECT_EQ(!outputProblem(target).has_value(), c.works);
        FileReplacement out;
        const Result opened = out.open(target);
        ASSERT_EQ(opened.ok(), c.works);
        if (!c.works) {
            EXPECT_EQ(opened.reason(), "File name too long");
            continue;
        }
        // The temporary name: at most 255 bytes, the name or a part of it cut
        // between characters, then this process's number and the counter.
        const std::vector<std::string> temporaries = strays({ c.name });
        ASSERT_EQ(temporaries.size(), 1u);
        const std::string& temporary = temporaries.front();
        EXPECT_LE(temporary.size(), 255u);
        const std::string suffix = "." + std::to_string(::getpid()) + ".0.tmp";
        ASSERT_TRUE(temporary.ends_with(suffix)) << temporary;
        const std::string stem = temporary.substr(0, temporary.size() - suffix.size());
        EXPECT_TRUE(c.name.starts_with(stem));
        EXPECT_NE(static_cast<unsigned char>(stem.back()), 0xC3) << "cut inside a character";
        out.write(bytesOf("long"));
        EXPECT_TRUE(out.commit());
        EXPECT_EQ(readFileText(dir / c.name), "long");
        EXPECT_TRUE(strays({ c.name }).empty());
        fs::remove(dir / c.name);
    }
}

// A staging folder is made beside the file, named as its temporaries are, and
// goes with what it holds.
TEST_F(ReplaceFileTest, StagingFolderIsMadeBesideTheFileAndGoesWithItsContent)
{
    std::string made;
    {
        StagingFolder staging((dir / "s.ini").string());
        ASSERT_FALSE(staging.path().empty()) << staging.failure();
        made = staging.path();
        EXPECT_EQ(fs::path(made).parent_path(), dir);
        EXPECT_EQ(
            fs::path(made).filename().string().rfind("s.ini." + std::to_string(::getpid()) + ".", 0), 0u);
        std::ofstream(fs::path(made) / "inside") << "x";
        // A replacement of the file meanwhile leaves the folder alone.
        EXPECT_TRUE(replaceFile((dir / "s.ini").string(), { bytesOf("new") }));
        EXPECT_TRUE(fs::is_directory(made));
    }
    EXPECT_FALSE(fs::exists(made));
    StagingFolder nowhere((dir / "no" / "s.ini").string());
    EXPECT_TRUE(nowhere.path().empty());
    EXPECT_NE(nowhere.failure().find("No such file or directory"), std::string::npos) << nowhere.failure();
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
    // A symbolic link and a hard link both lead to a.bin. The new.bin rows name files that do not
    // exist, so only their paths can be compared, and "./" must make no difference. The device
    // rows pair a name with itself and still expect false, so equal names alone are not enough.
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
