// The signal-level recorder: the sample index taken from the cycle count, the
// comparator, recording only the first change within a sample, the motor, and
// the image it owns.
#include "tape/Tape.h"

#include "TapeFiles.h"
#include "tape/TapeImage.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace tumo {
namespace {

// Counts the image's closings where the test can see them after it is gone.
struct ImageLog {
    int closes = 0;
    // No test asks for sample -1, so this value means that nothing has been read yet.
    int32_t lastRead = -1;
    std::vector<std::pair<int32_t, int>> writes;
};

class FakeImage final : public TapeImage {
public:
    // Passing false for open makes isOpen() answer false, which the ownership test uses to get a
    // refused attach.
    FakeImage(ImageLog& record, std::map<int32_t, int> samples = {}, bool open = true)
        : log(record)
        , levels(std::move(samples))
        , opened(open)
    {
    }

    bool isOpen() const override { return opened; }
    int read(int32_t index) const override
    {
        log.lastRead = index;
        auto found = levels.find(index);
        return found == levels.end() ? 0 : found->second;
    }
    void write(int32_t index, int bit) override { log.writes.emplace_back(index, bit); }
    Result openForReading(const std::string&) override { return {}; }
    Result openForWriting(const std::string&) override { return {}; }
    Result close() override
    {
        ++log.closes;
        return {};
    }

private:
    ImageLog& log;
    std::map<int32_t, int> levels;
    bool opened;
};

class TapeTest : public ::testing::Test {
protected:
    TapeTest()
    {
        tape.setFrequency(3'000'000);
        // A start value other than zero shows that positions are measured from the motor start and
        // not from the absolute count.
        cycleCount = 1'000'000;
    }
    // The cycle count lives outside the fixture, so it is put back to zero for whatever test runs
    // next.
    ~TapeTest() override { cycleCount = 0; }

    void attach(std::map<int32_t, int> samples = {})
    {
        EXPECT_TRUE(tape.attach(std::make_unique<FakeImage>(log, std::move(samples))));
    }

    // Must stay declared before tape: members are destroyed in reverse order, and the tape's image
    // still counts its closing here when the tape goes.
    ImageLog log;
    Tape tape;
};

TEST_F(TapeTest, SampleIndexCountsFromMotorStart)
{
    attach();
    // At 3,000,000 cycles and 44,100 samples a second, one sample lasts about 68.03 cycles and the
    // index is rounded down. So 68 cycles give 0.9996, still sample 0, and 69 give 1.01, sample 1.
    const struct {
        uint64_t cycles;
        int32_t index;
    } cases[]
        = { { 0, 0 }, { 68, 0 }, { 69, 1 }, { 136, 1 }, { 137, 2 }, { 3'000'000, 44'100 }, { 60'000, 882 } };
    for (const auto& c : cases) {
        // The motor is never stopped between cases, so play() on a running tape must restart the
        // count, or the cycles of earlier cases would add up.
        tape.play();
        cycleCount += c.cycles;
        static_cast<void>(tape.readBit());
        EXPECT_EQ(log.lastRead, c.index) << c.cycles << " cycles after the start";
    }
}

TEST_F(TapeTest, ComparatorReadsOneOnlyAboveItsLevel)
{
    attach({ { 0, 128 }, { 1, 129 }, { 2, 255 }, { 3, 0 }, { 4, 200 }, { 5, 201 } });
    EXPECT_EQ(tape.level(), 128);
    // The comparison is strict: 128 at level 128 reads 0 and 129 reads 1. At level 0 a sample of 0
    // still reads 0, while 128 reads 1.
    const struct {
        uint8_t level;
        int32_t index;
        int bit;
    } cases[] = { { 128, 0, 0 }, { 128, 1, 1 }, { 128, 2, 1 }, { 128, 3, 0 }, { 128, 99, 0 }, { 200, 4, 0 },
        { 200, 5, 1 }, { 0, 3, 0 }, { 0, 0, 1 } };
    for (const auto& c : cases) {
        tape.setLevel(c.level);
        tape.setPosition(c.index);
        EXPECT_EQ(tape.readBit(), c.bit) << "level " << int { c.level } << ", sample " << c.index;
    }
}

TEST_F(TapeTest, StoppedTapeReadsAtThePositionAndRewindGoesToTheStart)
{
    attach({ { 0, 200 }, { 7, 0 } });
    tape.setPosition(7);
    // This time would be 7,350 samples on a running tape, but the motor is off and the position
    // must stay at 7.
    cycleCount += 500'000;
    EXPECT_EQ(tape.readBit(), 0);
    EXPECT_EQ(log.lastRead, 7);
    tape.play();
    cycleCount += 1'000;
    tape.rewind();
    EXPECT_FALSE(tape.isRunning());
    EXPECT_EQ(tape.position(), 0);
    EXPECT_EQ(tape.readBit(), 1);
    EXPECT_EQ(log.lastRead, 0);
}

TEST_F(TapeTest, OnlyTheFirstChangeWithinOneSampleIsRecorded)
{
    attach();
    tape.record();
    // 100 cycles are 1.47 samples, 130 are 1.91 and 200 are 2.94, which gives the indexes 1, 1 and
    // 2.
    cycleCount += 100; // sample 1
    tape.writeBit(1);
    cycleCount += 30; // still sample 1
    tape.writeBit(0);
    cycleCount += 70; // sample 2
    // Recorded although the last stored bit was also 1, because sample 2 has no change of its own
    // yet.
    tape.writeBit(1);
    const std::vector<std::pair<int32_t, int>> expected { { 1, 1 }, { 2, 1 } };
    EXPECT_EQ(log.writes, expected);
    EXPECT_EQ(tape.position(), 2);
}

TEST_F(TapeTest, EveryMotorStartPlaysFromTheFirstSample)
{
    attach();
    tape.play();
    cycleCount += 3'000'000;
    static_cast<void>(tape.readBit());
    EXPECT_EQ(log.lastRead, 44'100);
    tape.stop();
    cycleCount += 123'456;
    tape.play();
    static_cast<void>(tape.readBit());
    EXPECT_EQ(log.lastRead, 0);
}

TEST_F(TapeTest, StoppedTapeOrNoImageRecordsNothingAndReadsZero)
{
    // Without an image the position stays at 0, even though 10,000 cycles would cover 147 samples.
    tape.play();
    cycleCount += 10'000;
    tape.writeBit(1);
    EXPECT_EQ(tape.readBit(), 0);
    EXPECT_EQ(tape.position(), 0);

    attach({ { 0, 255 } });
    tape.stop();
    cycleCount += 10'000;
    tape.writeBit(1);
    EXPECT_TRUE(log.writes.empty());
}

// A signal recording that runs past its image's limit is a failure of the
// recording, given once to whoever tells the user; a new image starts clean.
TEST_F(TapeTest, ARecordingPastTheImagesLimitFailsOnce)
{
    test::TempDir dir;
    auto image = std::make_unique<TapeImageRaw>();
    ASSERT_TRUE(image->openForWriting(dir / "cut.raw"));
    image->limitRecording(Tape::sampleRate); // one second
    ASSERT_TRUE(tape.attachForRecording(std::move(image)));
    tape.record();
    cycleCount += 3'000'000 / 2;
    tape.writeBit(1);
    EXPECT_TRUE(tape.recordingResult());
    EXPECT_TRUE(tape.takeRecordingFailure());
    cycleCount += 3'000'000;
    tape.writeBit(0);
    const Result cut = tape.recordingResult();
    ASSERT_FALSE(cut);
    EXPECT_NE(cut.reason().find("ran past the longest a tape image holds (44100 samples, 0 min 1 s)"),
        std::string::npos)
        << cut.reason();
    EXPECT_EQ(tape.takeRecordingFailure().reason(), cut.reason());
    EXPECT_TRUE(tape.takeRecordingFailure());
    EXPECT_EQ(tape.fileName(), dir / "cut.raw");
    attach();
    EXPECT_TRUE(tape.recordingResult());
    EXPECT_TRUE(tape.takeRecordingFailure());

    // A recording detached unfinished, whose file cannot be written, keeps
    // the failure and its name for whoever asks next.
    auto lost = std::make_unique<TapeImageRaw>();
    ASSERT_TRUE(lost->openForWriting(dir / "missing/lost.raw"));
    ASSERT_TRUE(tape.attachForRecording(std::move(lost)));
    tape.detach();
    EXPECT_NE(tape.takeRecordingFailure().reason().find("No such file or directory"), std::string::npos);
    EXPECT_EQ(tape.fileName(), dir / "missing/lost.raw");
}

TEST_F(TapeTest, OwnsItsImageAndClosesItOnDetachReplacementAndDestruction)
{
    EXPECT_EQ(Tape::instance(), &tape);
    // The refused image is still kept by the tape, so replacing it below accounts for the first
    // closing.
    EXPECT_FALSE(tape.attach(std::make_unique<FakeImage>(log, std::map<int32_t, int> {}, false)));
    EXPECT_NE(tape.image(), nullptr);
    attach();
    EXPECT_EQ(log.closes, 1);
    EXPECT_TRUE(tape.attachForRecording(std::make_unique<FakeImage>(log)));
    EXPECT_EQ(log.closes, 2);
    tape.detach();
    EXPECT_EQ(log.closes, 3);
    EXPECT_EQ(tape.image(), nullptr);
    {
        // The newest tape becomes the instance. Leaving this block destroys it, which closes its
        // image and brings the count to 4.
        Tape other;
        EXPECT_EQ(Tape::instance(), &other);
        EXPECT_TRUE(other.attach(std::make_unique<FakeImage>(log)));
    }
    EXPECT_EQ(log.closes, 4);
}

} // namespace
} // namespace tumo
