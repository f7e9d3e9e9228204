// The WAV file driver: the file it leaves for each kind of target, streamed as
// the fragments come rather than held, and the old file kept when it fails.
#include "sound/SoundDriverWav.h"

#include "core/Log.h"

#include "support/RunProgram.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tumo {
namespace {

namespace fs = std::filesystem;

using test::readFileText;

uint32_t le32(const std::string& bytes, size_t at)
{
    return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8
        | static_cast<uint8_t>(bytes[at + 2]) << 16
        | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}

class SoundDriverWavTest : public testing::Test {
protected:
    // One 20 ms fragment of the beeper's internal samples per call.
    static void play(SoundDriverWav& wav, int fragments)
    {
        const std::vector<int32_t> fragment(7500, 64);
        for (int n = 0; n < fragments; ++n)
            wav.write(fragment);
    }

    const test::ScratchFolder scratch { "wav" };
    const fs::path& dir = scratch.path();
    Log log;
};

// A file gets the real sizes; a pipe the sizes of a stream of unknown length.
TEST_F(SoundDriverWavTest, EachKindOfTargetGetsTheTakeAsItIsPlayed)
{
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const int reader = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::ofstream(dir / "old.wav") << "old";
    struct Case {
        fs::path target;
        uint32_t dataSize; // in the header that arrives
    };
    const Case cases[] = {
        { dir / "new.wav", 10 * 882 * 2 },
        { dir / "old.wav", 10 * 882 * 2 },
        { dir / "fifo", 0xFFFFFFFFu - 44 },
        { "/dev/null", 0 },
    };
    for (const Case& c : cases) {
        SoundDriverWav wav(c.target.string());
        ASSERT_TRUE(wav.start()) << c.target;
        play(wav, 10);
        EXPECT_EQ(wav.sampleCount(), 10u * 882) << c.target;
        EXPECT_TRUE(wav.finish()) << c.target;
        if (c.target == "/dev/null")
            continue;
        std::string bytes;
        if (c.target.filename() == "fifo") {
            char buffer[65536];
            for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;)
                bytes.append(buffer, static_cast<size_t>(got));
        } else {
            bytes = readFileText(c.target);
        }
        ASSERT_EQ(bytes.size(), 44u + 10 * 882 * 2) << c.target;
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
        EXPECT_EQ(le32(bytes, 40), c.dataSize) << c.target;
        EXPECT_EQ(le32(bytes, 4), c.dataSize + 36) << c.target;
    }
    ::close(reader);
    EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
    EXPECT_EQ(fs::status(dir / "fifo").type(), fs::file_type::fifo);
}

// The take streams to the temporary file beside the target as it grows, and
// the target changes only when the take is finished.
TEST_F(SoundDriverWavTest, TheTakeStreamsBesideTheTargetUntilFinished)
{
    std::ofstream(dir / "x.wav") << "old";
    SoundDriverWav wav((dir / "x.wav").string());
    ASSERT_TRUE(wav.start());
    play(wav, 2000);
    uintmax_t beside = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename() != "x.wav")
            beside = fs::file_size(entry.path());
    EXPECT_GE(beside, 2000u * 882 * 2 - 65536) << "the take is on disk, not in memory";
    EXPECT_EQ(readFileText(dir / "x.wav"), "old");
    EXPECT_TRUE(wav.finish());
    EXPECT_EQ(fs::file_size(dir / "x.wav"), 44u + 2000 * 882 * 2);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// A take that runs past what the file holds says so as it happens, drops its
// temporary file at once instead of growing it to the end, and fails the
// finish with the same reason; the old file stays. The limit here is lowered
// to 30 fragments; the real one is what the 32-bit sizes describe.
TEST_F(SoundDriverWavTest, ATakePastTheLimitSaysSoAtOnceAndKeepsTheOldFile)
{
    EXPECT_EQ(SoundDriverWav::fragmentsHeld(), (0xFFFFFFFFu - 44) / (882 * 2));
    std::ofstream(dir / "x.wav") << "old";
    SoundDriverWav wav((dir / "x.wav").string(), SoundDriverWav::defaultRate, 30 * 882 * 2);
    EXPECT_EQ(SoundDriverWav::fragmentsHeld(SoundDriverWav::defaultRate, 30 * 882 * 2), 30u);
    ASSERT_TRUE(wav.start());
    play(wav, 30);
    EXPECT_TRUE(wav.result()) << "30 fragments fit";
    EXPECT_EQ(test::namesIn(dir).size(), 2u) << "the take beside the target";
    play(wav, 1);
    const Result cut = wav.result();
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.reason(),
        "the sound ran past the longest a WAV file holds (52920 bytes, 0 s); the file is not written");
    EXPECT_EQ(test::namesIn(dir), std::vector<std::string> { "x.wav" }) << "the take has gone already";
    play(wav, 100);
    EXPECT_EQ(wav.sampleCount(), 30u * 882);
    EXPECT_EQ(wav.finish().reason(), cut.reason());
    EXPECT_EQ(readFileText(dir / "x.wav"), "old");
    EXPECT_EQ(test::namesIn(dir), std::vector<std::string> { "x.wav" });
}

TEST_F(SoundDriverWavTest, TargetsThatCannotBeWrittenFailAtTheStart)
{
    fs::create_directories(dir / "folder");
    for (const fs::path& target : { dir / "folder", dir / "missing" / "x.wav" }) {
        SoundDriverWav wav(target.string());
        EXPECT_FALSE(wav.start()) << target;
        play(wav, 1);
        EXPECT_FALSE(wav.finish()) << target;
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

} // namespace
} // namespace tumo
