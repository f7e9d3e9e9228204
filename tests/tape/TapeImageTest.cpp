// Raw and WAV tape images: loading, the recording rule and its growth, writing
// only complete files, the RIFF chunk walk, PCM decoding of files made by sox,
// and the recorder's WAV layout as soxi reads it.
#include "tape/TapeImage.h"

#include "TapeFiles.h"
#include "core/Log.h"
#include "tape/RiffFile.h"
#include "tape/Tape.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace tumo {
namespace {

using test::Bytes;
using test::commandOutput;
using test::readFile;
using test::writeFile;

// Overwrites four bytes in place, lowest first: 44,100 (0xAC44) becomes 44 AC 00 00. The bytes
// from at to at + 3 must exist already.
void put32(Bytes& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The top byte is made unsigned before the shift, so that values from 0x80000000 up do not run
// into the sign bit of int.
uint32_t get32(const Bytes& bytes, size_t at)
{
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// Reads exactly four characters of id. The size field counts the content without the pad byte: 9
// bytes of content give a size of 9 but a chunk of 8 + 9 + 1 = 18 bytes.
Bytes chunk(const char* id, const Bytes& content, bool pad = true)
{
    Bytes out(8 + content.size());
    std::copy(id, id + 4, out.begin());
    put32(out, 4, static_cast<uint32_t>(content.size()));
    std::copy(content.begin(), content.end(), out.begin() + 8);
    if (pad && content.size() % 2)
        out.push_back(0);
    return out;
}

// A format chunk for hand-made files, 8-bit mono PCM at 44,100 Hz unless told otherwise.
Bytes fmtChunk(uint16_t tag = 1, uint16_t channels = 1, uint32_t rate = 44100, uint16_t bits = 8)
{
    // The fields lie at fixed offsets: tag 0, channels 2, rate 4, bytes per second 8, bytes per
    // frame 12, bits 14. With the defaults the last three hold 44,100, 1 and 8. Channels, frame
    // size and bits set only the low byte of their 16-bit field, so they must stay below 256.
    Bytes content(16);
    content[0] = static_cast<uint8_t>(tag);
    content[1] = static_cast<uint8_t>(tag >> 8);
    content[2] = static_cast<uint8_t>(channels);
    put32(content, 4, rate);
    put32(content, 8, rate * channels * bits / 8);
    content[12] = static_cast<uint8_t>(channels * bits / 8);
    content[14] = static_cast<uint8_t>(bits);
    return chunk("fmt ", content);
}

// The size field leaves out its own eight-byte header. With a format chunk alone the file has 12 +
// 24 = 36 bytes and the field says 28. Code that changes the result afterwards must set the field
// again if the walk is to follow.
Bytes riff(std::initializer_list<Bytes> chunks)
{
    Bytes out { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E' };
    for (const Bytes& c : chunks)
        out.insert(out.end(), c.begin(), c.end());
    put32(out, 4, static_cast<uint32_t>(out.size() - 8));
    return out;
}

// Where the comparator bit (a level above 128) changes.
std::vector<size_t> edges(const std::vector<int>& levels)
{
    // Notes the first sample after a change: 64, 64, 192 gives 2. A level of exactly 128 counts as
    // low, and fewer than two levels give no edges.
    std::vector<size_t> found;
    for (size_t i = 1; i < levels.size(); ++i)
        if ((levels[i] > 128) != (levels[i - 1] > 128))
            found.push_back(i);
    return found;
}

// An image reads as 0 past its end, so tests ask for one sample more than they expect to see where
// it stops.
std::vector<int> levelsOf(const TapeImage& image, size_t count)
{
    std::vector<int> levels;
    for (size_t i = 0; i < count; ++i)
        levels.push_back(image.read(static_cast<int32_t>(i)));
    return levels;
}

class TapeImageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.ok()); }

    std::string path(const std::string& name) const { return dir / name; }

    // The files in the folder, to see that no temporary file was left behind.
    std::vector<std::string> files() const
    {
        // Lists one level only and sorts the names, because a directory iterator promises no
        // order.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Looks through the whole log, not just what the latest call added. Where the same text can
    // come from an earlier case, a test has to remember a position, as the next one does.
    bool logHas(const std::string& text) const { return log.text().find(text) != std::string_view::npos; }

    test::TempDir dir;
    Log log;
};

// Sources that are no recording, or one longer than an image holds: refused
// at once with a line in the log, never a hang or gigabytes of memory.
TEST_F(TapeImageTest, EachKindOfSourceOpensOrIsRefusedAtOnce)
{
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(path("folder"));
    // 7 MB at 1,000 Hz would be 300 million samples at the tape's rate.
    Bytes slow = riff({ fmtChunk(1, 1, 1000, 8), chunk("data", Bytes(7'000'000, 0x80)) });
    ASSERT_TRUE(writeFile(path("slow.wav"), slow));
    struct Case {
        std::string source;
        bool wav;
        bool opens;
        const char* logged;
    };
    const Case cases[] = {
        { "/dev/zero", false, false, "more than 268,435,456 bytes" },
        { path("fifo"), false, true, "" }, // no writer: an empty recording, and no wait for one
        { path("folder"), false, false, "is a folder" },
        { "/dev/zero", true, false, "not a RIFF file" },
        { path("fifo"), true, false, "not a RIFF file" },
        { path("folder"), true, false, "Cannot open tape file" },
        { path("slow.wav"), true, false, "longer than a tape image can hold" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + (c.wav ? " as WAV" : " as raw"));
        const size_t mark = log.text().size();
        bool opened;
        if (c.wav) {
            TapeImageWav image;
            opened = image.openForReading(c.source).ok();
        } else {
            opened = TapeImageRaw(c.source, false).isOpen();
        }
        EXPECT_EQ(opened, c.opens);
        EXPECT_NE(log.text().find(c.logged, mark), std::string_view::npos) << log.text().substr(mark);
    }
}

TEST_F(TapeImageTest, RawFileLoadsByteForByteAndReadsThroughTheComparator)
{
    ASSERT_TRUE(writeFile(path("t.raw"), { 0x00, 0x80, 0xFF }));
    auto image = std::make_unique<TapeImageRaw>(path("t.raw"), false);
    ASSERT_TRUE(image->isOpen());
    EXPECT_EQ(image->length(), 3u);
    // Five samples from a file of three: the two behind the end read as 0, as does the position
    // before the start.
    EXPECT_EQ(levelsOf(*image, 5), (std::vector<int> { 0, 128, 255, 0, 0 }));
    EXPECT_EQ(image->read(-1), 0);

    Tape tape;
    // The tape takes over the image here, so image is empty from now on.
    ASSERT_TRUE(tape.attach(std::move(image)));
    std::vector<int> bits;
    for (int32_t i = 0; i < 4; ++i) {
        // Sets the position before each bit, so the result does not depend on whether reading
        // moves the tape. Only 0xFF gives a 1: 0x80 is 128, not above it, and position 3 is past
        // the end.
        tape.setPosition(i);
        bits.push_back(tape.readBit());
    }
    EXPECT_EQ(bits, (std::vector<int> { 0, 0, 1, 0 }));
}

TEST_F(TapeImageTest, MissingFilesDoNotOpen)
{
    TapeImageRaw raw(path("none.raw"), false);
    EXPECT_FALSE(raw.isOpen());
    EXPECT_EQ(raw.read(0), 0);
    TapeImageWav wav;
    EXPECT_FALSE(wav.openForReading(path("none.wav")));
    EXPECT_FALSE(wav.isOpen());
    EXPECT_TRUE(logHas("Cannot open tape file " + path("none.wav")));
    EXPECT_TRUE(files().empty());
}

TEST_F(TapeImageTest, RecordingFillsEachStretchWithTheLevelOfItsClosingChange)
{
    TapeImageRaw image(path("rec.raw"), true);
    ASSERT_TRUE(image.isOpen());
    EXPECT_TRUE(files().empty()) << "nothing is written before close";
    EXPECT_EQ(image.capacity(), TapeImageRaw::growth);
    // A change is recorded together with the stretch that it closes. This call fills samples 0 to
    // 9 with 192 for level 1, and the next fills 10 to 24 with 64 for level 0. The length is
    // therefore the position of the last change, not one more.
    image.write(10, 1);
    image.write(25, 0);
    image.write(20, 1); // behind what was recorded: extends nothing
    EXPECT_EQ(image.length(), 25u);
    const std::vector<int> levels = levelsOf(image, 26);
    for (size_t i = 0; i < levels.size(); ++i)
        EXPECT_EQ(levels[i], i < 10 ? 192 : i < 25 ? 64 : 0) << "sample " << i;
    EXPECT_TRUE(image.close());

    // The file holds the 25 recorded samples, not the whole capacity set aside for them.
    Bytes expected(25, 64);
    std::fill_n(expected.begin(), 10, 192);
    EXPECT_EQ(readFile(path("rec.raw")), expected);
    EXPECT_EQ(files(), (std::vector<std::string> { "rec.raw" }));
}

// The image grows by whole pages of growth samples, up to the one the
// recording reaches, and what was recorded stays where it is.
TEST_F(TapeImageTest, RecordingPastTheEndGrowsTheImage)
{
    TapeImageRaw image(path("big.raw"), true);
    image.write(2'000'000, 1);
    EXPECT_EQ(image.capacity(), 2 * TapeImageRaw::growth);
    EXPECT_EQ(image.read(1'999'999), 192);
    EXPECT_EQ(image.read(2'000'000), 0);
    image.write(3'048'576, 0);
    EXPECT_EQ(image.capacity(), 3 * TapeImageRaw::growth);
    EXPECT_EQ(image.length(), 3'048'576u);
    EXPECT_EQ(image.read(0), 192);
    EXPECT_EQ(image.read(1'999'999), 192);
    EXPECT_EQ(image.read(2'000'000), 64);
    EXPECT_EQ(image.read(3'048'575), 64);
    EXPECT_EQ(image.read(3'048'576), 0);
}

// A recording stops at the longest the image holds (here lowered to 1,000
// samples) and says that what came after is lost; the file holds what fits.
TEST_F(TapeImageTest, RecordingStopsAtTheLimitAndSaysSo)
{
    TapeImageRaw image(path("long.raw"), true);
    image.limitRecording(1000);
    image.write(999, 1);
    EXPECT_TRUE(image.recordingResult());
    image.write(1000, 0);
    image.write(5000, 1);
    EXPECT_EQ(image.length(), 1000u);
    const Result cut = image.recordingResult();
    EXPECT_EQ(cut.reason(),
        "the recording ran past the longest a tape image holds (1000 samples, 0 min 0 s); the rest of it "
        "is not on the tape");
    EXPECT_TRUE(image.close()) << "what fits is written";
    Bytes expected(1000, 192);
    expected.back() = 64;
    EXPECT_EQ(readFile(path("long.raw")), expected);
    EXPECT_TRUE(image.recordingResult()) << "an image closed is empty";
}

TEST_F(TapeImageTest, UnchangedImageWritesNothingOnClose)
{
    const Bytes old { 1, 2, 3 };
    ASSERT_TRUE(writeFile(path("t.raw"), old));
    // Gives the file a time that a fresh write would not leave, so even writing back the same
    // bytes would show.
    std::filesystem::last_write_time(path("t.raw"), std::filesystem::file_time_type {});
    TapeImageRaw raw(path("t.raw"), false);
    EXPECT_TRUE(raw.close());
    EXPECT_EQ(std::filesystem::last_write_time(path("t.raw")), std::filesystem::file_time_type {});
    // Once closed, the image no longer gives the 1 that it loaded.
    EXPECT_EQ(raw.read(0), 0);

    // A WAV image opened for reading is never written back, even when recorded on.
    const Bytes wav = riff({ fmtChunk(), chunk("data", { 10, 20, 30, 40 }) });
    ASSERT_TRUE(writeFile(path("t.wav"), wav));
    TapeImageWav image;
    ASSERT_TRUE(image.openForReading(path("t.wav")));
    image.write(3, 1);
    EXPECT_TRUE(image.close());
    EXPECT_EQ(readFile(path("t.wav")), wav);
}

// A recording that cannot be written completely leaves the file it would
// replace as it was, leaves no temporary file, and says so in the log.
TEST_F(TapeImageTest, FailedWriteLeavesTheOldFileUntouched)
{
    for (const bool wav : { false, true }) {
        SCOPED_TRACE(wav ? "wav" : "raw");
        const std::string target = path(wav ? "old.wav" : "old.raw");
        const Bytes old { 'O', 'L', 'D' };
        ASSERT_TRUE(writeFile(target, old));
        std::unique_ptr<TapeImageRaw> image;
        if (wav) {
            auto made = std::make_unique<TapeImageWav>();
            ASSERT_TRUE(made->openForWriting(target));
            image = std::move(made);
        } else {
            image = std::make_unique<TapeImageRaw>(target, true);
        }
        image->write(100'000, 1);

        // The file system refuses files above 4 KB: the write fails part way.
        rlimit saved {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = 4096;
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool written = image->close().ok();
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);

        EXPECT_FALSE(written);
        EXPECT_EQ(readFile(target), old);
        EXPECT_TRUE(logHas("Cannot write " + target));
        std::filesystem::remove(target);
        EXPECT_TRUE(files().empty());
    }

    // A target that cannot be replaced (here a folder) is left alone too.
    std::filesystem::create_directory(path("folder.raw"));
    std::filesystem::create_directory(path("folder.raw/inside"));
    TapeImageRaw image(path("folder.raw"), true);
    image.write(10, 1);
    EXPECT_FALSE(image.close());
    EXPECT_TRUE(std::filesystem::is_directory(path("folder.raw/inside")));
    EXPECT_EQ(files(), (std::vector<std::string> { "folder.raw" }));
}

TEST_F(TapeImageTest, RecorderWavHasTheFixedLayoutAndReadsBackWithSoxi)
{
    // No samples at all, an odd number and a tenth of a second. With 0 nothing is written to the
    // image, yet closing must still produce a file with a complete header.
    for (const uint32_t n : { 0u, 25u, 4410u }) {
        SCOPED_TRACE(n);
        const std::string file = path("rec" + std::to_string(n) + ".wav");
        TapeImageWav image;
        ASSERT_TRUE(image.openForWriting(file));
        ASSERT_TRUE(image.isOpen());
        if (n > 0) {
            // The division rounds down: for 25 samples the change is at 12, giving 12 samples of
            // 192 and 13 of 64.
            image.write(static_cast<int32_t>(n / 2), 1);
            image.write(static_cast<int32_t>(n), 0);
        }
        EXPECT_TRUE(image.close());

        const Bytes bytes = readFile(file);
        // 12 bytes of RIFF header, 8 + 18 of format chunk and 8 of data header make 46. An odd
        // recording gets no pad byte: 25 samples give 71 bytes.
        ASSERT_EQ(bytes.size(), 46u + n);
        const Bytes header { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 18, 0, 0,
            0, 1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x44, 0xAC, 0, 0, 1, 0, 8, 0, 0, 0, 'd', 'a', 't', 'a' };
        // Skips the first eight bytes, since the size at offset 4 depends on n; it is checked on
        // its own below, as is the data size at 42.
        EXPECT_TRUE(std::equal(header.begin() + 8, header.end(), bytes.begin() + 8));
        EXPECT_EQ(get32(bytes, 4), n + 38);
        EXPECT_EQ(get32(bytes, 42), n);
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_EQ(bytes[46 + i], i < n / 2 ? 192 : 64) << "sample " << i;

        // soxi reads the header independently of the code under test. It prints the one value
        // asked for and a line feed, hence the "\n" in the expected texts.
        const std::string soxi = "soxi -V1 ";
        EXPECT_EQ(commandOutput(soxi + "-c '" + file + "'"), "1\n");
        EXPECT_EQ(commandOutput(soxi + "-r '" + file + "'"), "44100\n");
        EXPECT_EQ(commandOutput(soxi + "-b '" + file + "'"), "8\n");
        EXPECT_EQ(commandOutput(soxi + "-s '" + file + "'"), std::to_string(n) + "\n");
        EXPECT_EQ(commandOutput(soxi + "-e '" + file + "'"), "Unsigned Integer PCM\n");

        TapeImageWav back;
        ASSERT_TRUE(back.openForReading(file));
        EXPECT_EQ(back.length(), n);
        EXPECT_EQ(levelsOf(back, n), (std::vector<int>(bytes.begin() + 46, bytes.end())));
    }
}

TEST_F(TapeImageTest, ChunkWalkFindsTheDataAndStopsAtTheEndOfWhatIsThere)
{
    const Bytes fmt = fmtChunk();
    const Bytes hugeChunk = [] {
        Bytes c { 'J', 'U', 'N', 'K', 0, 0, 0, 0 };
        put32(c, 4, 0xFFFFFFF0u);
        return c;
    }();
    // A file whose RIFF size covers only what comes before the chunks given.
    const auto shortRiff
        = [](std::initializer_list<Bytes> covered, std::initializer_list<Bytes> past, uint32_t size) {
              Bytes f = riff(covered);
              for (const Bytes& c : past)
                  f.insert(f.end(), c.begin(), c.end());
              put32(f, 4, size);
              return f;
          };
    const struct {
        const char* what;
        Bytes file;
        bool valid;
        Bytes data;
        bool opens = true; // as a tape image
    } cases[] = {
        { "not RIFF", { 'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E' }, false, {} },
        { "too short", { 'R', 'I', 'F' }, false, {} },
        { "LIST between fmt and data",
            riff({ fmt, chunk("LIST", Bytes(9, 'x')), chunk("data", { 1, 2, 3 }) }), true, { 1, 2, 3 } },
        { "odd data chunk, then another data chunk",
            riff({ fmt, chunk("data", { 1, 2, 3 }), chunk("data", { 7, 8 }) }), true, { 7, 8 } },
        { "fact chunk", riff({ fmt, chunk("fact", { 3, 0, 0, 0 }), chunk("data", { 5, 6, 7 }) }), true,
            { 5, 6, 7 } },
        { "no data chunk", riff({ fmt }), true, {}, false },
        { "data claims more than the file holds",
            [&] {
                Bytes f = riff({ fmt, chunk("data", { 1, 2, 3, 4 }) });
                put32(f, f.size() - 8, 1000);
                return f;
            }(),
            true, { 1, 2, 3, 4 } },
        { "a size that jumps past the end", riff({ fmt, hugeChunk, chunk("data", { 1, 2 }) }), true, {},
            false },
        { "data past a RIFF size of the header alone", shortRiff({}, { fmt, chunk("data", { 4, 5, 6 }) }, 4),
            true, { 4, 5, 6 } },
        { "data past a RIFF size of 0", shortRiff({}, { fmt, chunk("data", { 4, 5 }) }, 0), true, { 4, 5 } },
        { "data past a RIFF size that ends after fmt",
            shortRiff({ fmt }, { chunk("LIST", Bytes(4, 'x')), chunk("data", { 7 }) }, 4 + 24), true, { 7 } },
        { "bytes past the RIFF size that are no chunk",
            shortRiff({}, { fmt, Bytes { 1, 2, 3, 4, 5, 6, 7, 8, 9 } }, 4), true, {}, false },
        { "odd chunk without its pad byte",
            riff({ fmt, chunk("LIST", Bytes(9, 'x'), false), chunk("data", { 1, 2, 3 }) }), true,
            { 1, 2, 3 } },
        { "odd data chunk without its pad byte, then another",
            riff({ fmt, chunk("data", { 1, 2, 3 }, false), chunk("data", { 8, 9 }) }), true, { 8, 9 } },
        { "chunk header cut short",
            [&] {
                Bytes f = riff({ fmt, chunk("data", { 9 }) });
                f.insert(f.end(), { 'd', 'a', 't' });
                put32(f, 4, static_cast<uint32_t>(f.size() - 8));
                return f;
            }(),
            true, { 9 } },
        { "RIFF size ends the walk early",
            [&] {
                Bytes f = riff({ fmt, chunk("data", { 1, 2 }), chunk("data", { 3, 4 }) });
                put32(f, 4, 4 + 24 + 10);
                return f;
            }(),
            true, { 1, 2 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeFile(path("walk.wav"), c.file));
        RiffFile riffFile(path("walk.wav"));
        WaveFormat format;
        ASSERT_EQ(riffFile.parse(format), c.valid);
        EXPECT_EQ(riffFile.isValid(), c.valid);
        if (!c.valid)
            continue;
        EXPECT_EQ(format.samplesPerSecond, 44100u);
        Bytes data;
        ASSERT_TRUE(riffFile.readData(data));
        EXPECT_EQ(data, c.data);

        TapeImageWav image;
        const Result opened = image.openForReading(path("walk.wav"));
        EXPECT_EQ(opened.ok(), c.opens);
        if (!c.opens) {
            EXPECT_NE(opened.reason().find("it has no data chunk"), std::string::npos) << opened.reason();
        }
        if (!opened || !c.opens)
            continue;
        std::vector<int> expected(c.data.begin(), c.data.end());
        expected.push_back(0);
        EXPECT_EQ(levelsOf(image, expected.size()), expected);
    }
}

TEST_F(TapeImageTest, WavFilesThatCannotBeDecodedDoNotOpenAndSayWhy)
{
    // Each file has one defect, and the log must name that one, not merely say that opening
    // failed.
    const struct {
        const char* what;
        Bytes file;
        const char* reason;
    } cases[] = {
        { "not RIFF", { 'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E' }, "not a RIFF file" },
        { "no format chunk", riff({ chunk("data", { 1, 2 }) }), "no format chunk" },
        { "compressed", riff({ fmtChunk(2), chunk("data", { 1, 2 }) }), "not PCM" },
        { "24-bit", riff({ fmtChunk(1, 1, 44100, 24), chunk("data", { 1, 2, 3 }) }), "24-bit" },
        { "no channels", riff({ fmtChunk(1, 0), chunk("data", { 1, 2 }) }), "no channels" },
        { "rate too low", riff({ fmtChunk(1, 1, 10), chunk("data", { 1, 2 }) }), "sample rate of 10 Hz" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeFile(path("bad.wav"), c.file));
        TapeImageWav image;
        EXPECT_FALSE(image.openForReading(path("bad.wav")));
        EXPECT_FALSE(image.isOpen());
        // A refused file must not leave a half-loaded image: even the first sample reads as 0.
        EXPECT_EQ(image.read(0), 0);
        EXPECT_TRUE(logHas(c.reason)) << log.text();
    }
}

// Input files made by sox from one 8-bit mono 44,100 Hz signal: pulses of
// several lengths between the levels 64 and 192, an odd number of samples.
class SoxWavTest : public TapeImageTest {
protected:
    void SetUp() override
    {
        TapeImageTest::SetUp();
        // Lengths of alternating low and high pulses. The list has an even number of entries, so
        // it ends high and the next repeat begins low, and no two pulses merge. One pass is 362
        // samples, eight are 2,896.
        static const int runs[] = { 40, 22, 31, 58, 20, 45, 27, 60, 35, 24 };
        for (int repeat = 0; repeat < 8; ++repeat)
            for (size_t r = 0; r < std::size(runs); ++r)
                signal.insert(signal.end(), static_cast<size_t>(runs[r]), r % 2 ? 192 : 64);
        // Lengthens the first low pulse by one sample, which makes the total 2,897, an odd number,
        // without adding an edge.
        signal.insert(signal.begin(), 64);
        ASSERT_EQ(signal.size() % 2, 1u);
        ASSERT_TRUE(writeFile(path("signal.raw"), signal));
    }

    // Converts the signal with sox; an empty path when sox failed.
    std::string convert(const std::string& name, const std::string& options) const
    {
        const std::string out = path(name);
        // Raw input has no header, so its format is given in front of the input name; options
        // stands behind it and describes the output. -D turns dithering off, which would otherwise
        // add noise and spoil the exact comparison of levels.
        const std::string command = "sox -V1 -D -t raw -r 44100 -e unsigned -b 8 -c 1 '" + path("signal.raw")
            + "' " + options + " '" + out + "' 2>&1";
        // Only success or failure counts here; the text that sox prints is dropped.
        return commandOutput(command) == "<failed>" ? std::string() : out;
    }

    std::vector<int> signalLevels() const { return std::vector<int>(signal.begin(), signal.end()); }

    Bytes signal;
};

TEST_F(SoxWavTest, PcmOfEveryShapeDecodesToTheTapeSignal)
{
    const struct {
        int bits;
        int channels;
        int rate;
    } cases[] = { { 8, 1, 44100 }, { 16, 1, 44100 }, { 8, 2, 44100 }, { 16, 2, 44100 }, { 16, 3, 44100 },
        { 8, 1, 22050 }, { 16, 2, 22050 }, { 8, 2, 48000 }, { 16, 1, 48000 }, { 16, 2, 48000 } };
    const std::vector<size_t> signalEdges = edges(signalLevels());
    for (const auto& c : cases) {
        const std::string shape = std::to_string(c.bits) + "-bit, " + std::to_string(c.channels)
            + " channels, " + std::to_string(c.rate);
        SCOPED_TRACE(shape);
        const std::string file = convert("s.wav",
            "-b " + std::to_string(c.bits) + " -c " + std::to_string(c.channels) + " -r "
                + std::to_string(c.rate));
        ASSERT_FALSE(file.empty()) << "sox failed";
        TapeImageWav image;
        ASSERT_TRUE(image.openForReading(file)) << log.text();
        EXPECT_EQ(image.waveFormat().channels, c.channels);
        if (c.rate == 44100) {
            EXPECT_EQ(image.length(), signal.size());
            // Without a change of rate the levels must match exactly, whatever the width and
            // number of channels, and the sample behind the last must read as 0.
            EXPECT_EQ(levelsOf(image, signal.size() + 1), [&] {
                std::vector<int> expected = signalLevels();
                expected.push_back(0);
                return expected;
            }());
            continue;
        }
        // Resampled twice: the pulses stay, their edges move by a sample or two.
        EXPECT_NEAR(static_cast<double>(image.length()), static_cast<double>(signal.size()), 3.0);
        // Resampling changes the levels around each edge, so only the places where the signal
        // crosses the comparator are compared. The shortest pulse has 20 samples, far more than
        // the tolerance of 2, so an edge cannot be taken for its neighbour.
        const std::vector<size_t> found = edges(levelsOf(image, image.length()));
        // The loop below indexes both lists with the same number, so their sizes must agree before
        // it starts.
        ASSERT_EQ(found.size(), signalEdges.size());
        for (size_t e = 0; e < found.size(); ++e)
            EXPECT_NEAR(static_cast<double>(found[e]), static_cast<double>(signalEdges[e]), 2.0)
                << "edge " << e;
    }
}

TEST_F(SoxWavTest, ListChunkAndOddSizedChunksAreStepped)
{
    const std::string file = convert("plain.wav", "-b 8");
    ASSERT_FALSE(file.empty()) << "sox failed";
    Bytes bytes = readFile(file);
    // sox ends its odd-sized data chunk with a pad byte; put an odd-sized LIST
    // chunk with its own pad byte in front of the data chunk.
    const size_t dataAt = 12 + 8 + get32(bytes, 16);
    // dataAt skips the 12-byte RIFF header and the format chunk, whose size is at offset 16; a
    // size of 16 gives 36. This check makes sure that sox put the data chunk right there, since
    // the new chunk is inserted at this point.
    ASSERT_EQ(std::memcmp(bytes.data() + dataAt, "data", 4), 0);
    ASSERT_EQ(get32(bytes, dataAt + 4), signal.size());
    const Bytes list
        = chunk("LIST", { 'I', 'N', 'F', 'O', 'I', 'C', 'M', 'T', 5, 0, 0, 0, 't', 'u', 'm', 'o', 0 });
    // The content is 4 + 4 + 4 + 5 = 17 bytes, so the chunk has the odd size and the pad byte that
    // this test needs.
    ASSERT_EQ(list.size(), 8u + 17u + 1u);
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(dataAt), list.begin(), list.end());
    // The file has grown by 26 bytes, and the RIFF size must say so, or the walk could stop before
    // the end of the data.
    put32(bytes, 4, static_cast<uint32_t>(bytes.size() - 8));
    ASSERT_TRUE(writeFile(path("list.wav"), bytes));
    // Lets soxi confirm that the edited file is well formed, so that a failure below points to the
    // reader and not to the test file.
    ASSERT_EQ(commandOutput("soxi -V1 -s '" + path("list.wav") + "'"), std::to_string(signal.size()) + "\n");

    TapeImageWav image;
    ASSERT_TRUE(image.openForReading(path("list.wav")));
    EXPECT_EQ(levelsOf(image, signal.size()), signalLevels());
}

TEST_F(SoxWavTest, CompressedAndWideFormatsFromSoxDoNotOpen)
{
    // The expected reason depends on the encoding before the width: 32-bit floating point is
    // refused as not PCM, while 32-bit integers are PCM and are refused for their width.
    const struct {
        const char* options;
        const char* reason;
    } cases[] = { { "-e u-law", "not PCM" }, { "-e a-law", "not PCM" }, { "-e ima-adpcm", "not PCM" },
        { "-e floating-point -b 32", "not PCM" }, { "-b 24", "24-bit" }, { "-b 32", "32-bit" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string file = convert("c.wav", c.options);
        ASSERT_FALSE(file.empty()) << "sox failed";
        TapeImageWav image;
        EXPECT_FALSE(image.openForReading(file));
        EXPECT_FALSE(image.isOpen());
        EXPECT_TRUE(logHas(c.reason)) << log.text();
    }
}

} // namespace
} // namespace tumo
