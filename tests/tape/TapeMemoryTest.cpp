// What loading a tape image allocates, counted by this test program's own
// operator new: the peak of memory held stays within a page or a block of what
// the file really holds, whatever its header claims or however it arrives.
#include "tape/TapeImage.h"

#include "TapeFiles.h"
#include "core/Log.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <thread>

namespace {

// Bytes held by operator new now, and the most held since the last mark.
std::atomic<size_t> held { 0 };
std::atomic<size_t> peak { 0 };

// Each block carries its size in front, in a header that keeps the alignment.
constexpr size_t header = alignof(std::max_align_t);

void* take(size_t size)
{
    auto* block = static_cast<unsigned char*>(std::malloc(size + header));
    if (!block)
        throw std::bad_alloc();
    *reinterpret_cast<size_t*>(block) = size;
    const size_t now = held += size;
    for (size_t seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) { }
    return block + header;
}

void give(void* pointer)
{
    if (!pointer)
        return;
    auto* block = static_cast<unsigned char*>(pointer) - header;
    held -= *reinterpret_cast<size_t*>(block);
    std::free(block);
}

} // namespace

void* operator new(size_t size)
{
    return take(size);
}
void* operator new[](size_t size)
{
    return take(size);
}
void operator delete(void* pointer) noexcept
{
    give(pointer);
}
void operator delete[](void* pointer) noexcept
{
    give(pointer);
}
void operator delete(void* pointer, size_t) noexcept
{
    give(pointer);
}
void operator delete[](void* pointer, size_t) noexcept
{
    give(pointer);
}
// The nothrow forms too: a sanitizer would serve them itself otherwise.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    try {
        return take(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    try {
        return take(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept
{
    give(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept
{
    give(pointer);
}

namespace tumo {
namespace {

using test::Bytes;

// What a load may hold besides its levels: the path, the page list, a buffered
// file.
constexpr size_t bookkeeping = 64 * 1024;

// The most memory held while load ran, above what was held before it.
size_t peakOf(const std::function<void()>& load)
{
    const size_t before = held;
    peak = before;
    load();
    return peak - before;
}

void put(Bytes& bytes, size_t at, uint32_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// A WAV file of PCM whose format claims what it likes, with data bytes of data.
Bytes wav(uint16_t channels, uint32_t rate, uint16_t bits, size_t data)
{
    Bytes file(44 + data, 0x80);
    std::copy_n("RIFF", 4, file.begin());
    put(file, 4, static_cast<uint32_t>(36 + data), 4);
    std::copy_n("WAVEfmt ", 8, file.begin() + 8);
    put(file, 16, 16, 4);
    put(file, 20, 1, 2);
    put(file, 22, channels, 2);
    put(file, 24, rate, 4);
    put(file, 28, rate * channels * bits / 8, 4);
    put(file, 32, static_cast<uint32_t>(channels * bits / 8), 2);
    put(file, 34, bits, 2);
    std::copy_n("data", 4, file.begin() + 36);
    put(file, 40, static_cast<uint32_t>(data), 4);
    return file;
}

class TapeMemoryTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        // The log's second line gives it room for many more: what the
        // loads write then costs nothing to count.
        Log::write("Counting begins.");
    }

    test::TempDir dir;
    Log log;
};

TEST_F(TapeMemoryTest, LoadingHoldsNoMoreThanTheFileHoldsAndAPage)
{
    constexpr size_t page = TapeLevelPages::pageSize;
    const struct {
        const char* what;
        Bytes file;
        bool wav;
        size_t allowed; // above the file's size
    } cases[] = {
        { "raw, 8 MB", Bytes(8'000'000, 0x40), false, page },
        { "raw, one byte", Bytes(1, 0x40), false, page },
        // The header's word once made this 10 KB file take 536 MB.
        { "WAV of 65,535 16-bit channels, 10 KB", wav(65535, 44100, 16, 10'240), true, 2 * 131'070 },
        // Converted at load, 2 MB at 8 kHz came to 11 MB of levels.
        { "WAV, 8-bit mono at 8 kHz, 2 MB", wav(1, 8000, 8, 2'000'000), true, 128 * 1024 },
        { "WAV, 16-bit stereo at 48 kHz, 4 MB", wav(2, 48000, 16, 4'000'000), true, 128 * 1024 },
        { "WAV, 8-bit mono at 44.1 kHz, 3 MB", wav(1, 44100, 8, 3'000'000), true, 128 * 1024 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir / (c.wav ? "t.wav" : "t.raw");
        ASSERT_TRUE(test::writeFile(file, c.file));
        size_t length = 0;
        const size_t used = peakOf([&] {
            if (c.wav) {
                TapeImageWav image;
                ASSERT_TRUE(image.openForReading(file)) << log.text();
                length = image.length();
            } else {
                TapeImageRaw image(file, false);
                ASSERT_TRUE(image.isOpen());
                length = image.length();
            }
        });
        EXPECT_LE(used, c.file.size() + c.allowed + bookkeeping);
        EXPECT_GT(length + c.file.size(), 0u);
    }
}

// A source of no known size, a FIFO, is read into pages as it comes: no copy
// of what is held, however long it runs; an endless one (a device) is refused
// at the limit with no more than the limit held.
TEST_F(TapeMemoryTest, ASourceOfUnknownLengthGrowsByPages)
{
    constexpr size_t page = TapeLevelPages::pageSize;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    constexpr size_t sent = 6'000'000;
    // Opened for reading and writing, the FIFO has its writer before the image
    // looks, however late the thread comes to write.
    const int end = ::open(fifo.c_str(), O_RDWR);
    ASSERT_GE(end, 0);
    std::thread writer([&] {
        const Bytes block(100'000, 0xC0);
        for (size_t n = 0; n < sent; n += block.size())
            if (::write(end, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
                break;
        ::close(end);
    });
    size_t length = 0;
    const size_t used = peakOf([&] {
        TapeImageRaw image(fifo, false);
        length = image.length();
    });
    writer.join();
    EXPECT_EQ(length, sent);
    EXPECT_LE(used, sent + page + bookkeeping);

    const size_t endless = peakOf([&] { EXPECT_FALSE(TapeImageRaw("/dev/zero", false).isOpen()); });
    EXPECT_LE(endless, TapeImage::sampleLimit + page + bookkeeping);
}

} // namespace
} // namespace tumo
