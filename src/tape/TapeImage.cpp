// Raw and WAV tape images.
#include "tape/TapeImage.h"

#include "core/FileInput.h"
#include "core/Log.h"
#include "core/ReplaceFile.h"
#include "tape/Tape.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace tumo {

namespace {

// Lowest and highest rates accepted from a WAV file. The bounds keep the
// converted recording within a sane multiple of the file's size.
constexpr uint32_t minRate = 1000;
constexpr uint32_t maxRate = 384000;

// Why the format cannot be turned into tape levels; empty when it can.
std::string undecodable(const RiffFile& riff, const WaveFormat& format)
{
    if (!riff.hasFormat())
        return "it has no format chunk";
    if (!riff.hasData())
        return "it has no data chunk where its chunks can be followed";
    const bool pcm = format.formatTag == WaveFormat::pcm
        || (format.formatTag == WaveFormat::extensible && format.subFormat == WaveFormat::pcm);
    if (!pcm)
        return "its samples are compressed or not PCM (format tag " + std::to_string(format.formatTag) + ")";
    if (format.bitsPerSample != 8 && format.bitsPerSample != 16)
        return "it has " + std::to_string(format.bitsPerSample) + "-bit samples; only 8 and 16 bits are read";
    if (format.channels == 0)
        return "it has no channels";
    if (format.samplesPerSecond < minRate || format.samplesPerSecond > maxRate)
        return "its sample rate of " + std::to_string(format.samplesPerSecond) + " Hz is out of range";
    return {};
}

// Mixes the channels of every frame to one level on a 16-bit scale (8-bit
// samples times 256, 16-bit samples offset to unsigned), reading the data chunk
// a block at a time, and keeps one level per frame in frames: one byte where the
// level is a whole multiple of 256 (8-bit mono), else two. The levels are
// converted to the tape's rate as they are read. An empty reason when the
// frames are complete.
std::string decodeFrames(
    const WaveFormat& format, RiffFile& riff, std::vector<uint8_t>& frames, unsigned& width, uint64_t& count)
{
    const size_t channels = format.channels;
    const size_t sampleBytes = format.bitsPerSample / 8u;
    const size_t frameBytes = channels * sampleBytes;
    count = riff.dataLength() / frameBytes;
    const uint64_t outCount = count * uint64_t { Tape::sampleRate } / format.samplesPerSecond;
    if (outCount > TapeImage::sampleLimit)
        return "it is longer than a tape image can hold";
    // The frames never take more than the file holds of them.
    width = frameBytes == 1 ? 1 : 2;
    frames.assign(static_cast<size_t>(count) * width, 0);

    // A block holds whole frames, at least one, whatever the channel count.
    constexpr size_t blockBytes = 65536;
    const size_t blockFrames = std::max<size_t>(1, blockBytes / frameBytes);
    std::vector<uint8_t> block(blockFrames * frameBytes);
    for (uint64_t first = 0; first < count;) {
        const size_t wanted = static_cast<size_t>(std::min<uint64_t>(blockFrames, count - first));
        const size_t got
            = riff.readDataAt(first * frameBytes, { block.data(), wanted * frameBytes }) / frameBytes;
        if (got == 0)
            return "its data cannot be read";
        const uint8_t* bytes = block.data();
        for (size_t frame = 0; frame < got; ++frame) {
            uint64_t sum = 0;
            for (size_t channel = 0; channel < channels; ++channel, bytes += sampleBytes) {
                if (sampleBytes == 1)
                    sum += uint32_t { bytes[0] } << 8;
                else
                    sum += static_cast<uint16_t>((bytes[0] | bytes[1] << 8) ^ 0x8000);
            }
            const auto level = static_cast<uint32_t>(sum / channels);
            const size_t at = static_cast<size_t>(first + frame) * width;
            if (width == 1) {
                frames[at] = static_cast<uint8_t>(level >> 8);
            } else {
                frames[at] = static_cast<uint8_t>(level);
                frames[at + 1] = static_cast<uint8_t>(level >> 8);
            }
        }
        first += got;
    }
    return {};
}

} // namespace

void TapeLevelPages::reserve(size_t size)
{
    while (capacity() < size)
        pages.push_back(std::make_unique<uint8_t[]>(pageSize));
}

void TapeLevelPages::fill(size_t from, size_t to, uint8_t level)
{
    while (from < to) {
        const size_t end = std::min(to, (from | (pageSize - 1)) + 1);
        uint8_t* page = pages[from >> pageBits].get();
        std::fill(page + (from & (pageSize - 1)), page + ((end - 1) & (pageSize - 1)) + 1, level);
        from = end;
    }
}

std::span<uint8_t> TapeLevelPages::roomAt(size_t index)
{
    reserve(index + 1);
    const size_t offset = index & (pageSize - 1);
    return { pages[index >> pageBits].get() + offset, pageSize - offset };
}

std::vector<std::span<const uint8_t>> TapeLevelPages::parts(size_t count) const
{
    std::vector<std::span<const uint8_t>> spans;
    for (size_t at = 0; at < count; at += pageSize)
        spans.emplace_back(pages[at >> pageBits].get(), std::min(pageSize, count - at));
    return spans;
}

TapeImageRaw::TapeImageRaw(const std::string& path, bool forWriting)
{
    opened = (forWriting ? TapeImageRaw::openForWriting(path) : TapeImageRaw::openForReading(path)).ok();
}

void TapeImageRaw::clear()
{
    samples.clear();
    count = 0;
    writtenUpTo = 0;
    overran = false;
    dirty = false;
}

Result TapeImageRaw::openForReading(const std::string& path)
{
    clear();
    imagePath = path;
    opened = false;
    size_t total = 0;
    if (Result read = readInputInto(
            path, sampleLimit, [&](size_t have) { return samples.roomAt(have); }, total);
        !read) {
        Log::write("Cannot open tape file %s: %s", path.c_str(), read.reason().c_str());
        clear();
        return read;
    }
    count = static_cast<uint32_t>(total);
    opened = true;
    return {};
}

Result TapeImageRaw::openForWriting(const std::string& path)
{
    clear();
    imagePath = path;
    samples.reserve(growth);
    dirty = true;
    opened = true;
    return {};
}

void TapeImageRaw::write(int32_t index, int bit)
{
    if (index < 0)
        return;
    // A recording stops growing at the longest an image can hold.
    overran = overran || static_cast<size_t>(index) >= recordLimit;
    const auto end = static_cast<uint32_t>(std::min<size_t>(static_cast<uint32_t>(index), recordLimit));
    const uint8_t level = bit ? highLevel : lowLevel;
    count = std::max(count, end);
    samples.reserve(size_t { end } + 1);
    if (writtenUpTo < end) {
        samples.fill(writtenUpTo, end, level);
        writtenUpTo = end;
    }
    dirty = true;
}

void TapeImageRaw::setRecorded(uint32_t length, uint32_t upTo, bool changedSince)
{
    count = static_cast<uint32_t>(std::min<size_t>(length, sampleLimit));
    writtenUpTo = std::min(upTo, count);
    samples.reserve(size_t { count } + 1);
    dirty = changedSince;
}

Result TapeImageRaw::recordingResult() const
{
    if (!overran)
        return {};
    const auto seconds = static_cast<unsigned long>(recordLimit / Tape::sampleRate);
    return Result::failure("the recording ran past the longest a tape image holds ("
        + std::to_string(recordLimit) + " samples, " + std::to_string(seconds / 60) + " min "
        + std::to_string(seconds % 60) + " s); the rest of it is not on the tape");
}

Result TapeImageRaw::close()
{
    Result written;
    if (dirty && !keptInMemory)
        written = replaceFile(imagePath, samples.parts(count));
    clear();
    return written;
}

TapeImageWav::TapeImageWav() = default;

TapeImageWav::~TapeImageWav() = default;

Result TapeImageWav::openForReading(const std::string& path)
{
    clear();
    frames = {};
    frameWidth = 0;
    imagePath = path;
    opened = false;
    riffFile = std::make_unique<RiffFile>(path);
    std::string reason;
    uint64_t held = 0;
    unsigned width = 0;
    if (!riffFile->parse(format)) {
        if (riffFile->openError() != 0) {
            reason = std::strerror(riffFile->openError());
            Log::write("Cannot open tape file %s: %s", path.c_str(), reason.c_str());
        } else {
            reason = "it is not a RIFF file";
            Log::write("Cannot load tape file %s: %s", path.c_str(), reason.c_str());
        }
    } else if (reason = undecodable(*riffFile, format); !reason.empty()) {
        Log::write("Cannot load tape file %s: %s", path.c_str(), reason.c_str());
    } else if (reason = decodeFrames(format, *riffFile, frames, width, held); !reason.empty()) {
        Log::write("Cannot load tape file %s: %s", path.c_str(), reason.c_str());
    }
    // The file is not needed any more, and a WAV image opened for reading is
    // never written back.
    riffFile.reset();
    if (!reason.empty()) {
        clear();
        frames = {};
        return Result::failure(reason);
    }
    frameWidth = width;
    frameCount = held;
    frameRate = format.samplesPerSecond;
    count = static_cast<uint32_t>(frameCount * Tape::sampleRate / frameRate);
    opened = true;
    return {};
}

int TapeImageWav::read(int32_t index) const
{
    if (frameWidth == 0)
        return TapeImageRaw::read(index);
    if (index < 0 || static_cast<uint32_t>(index) >= count)
        return 0;
    // Source position index * rate / 44,100: a whole frame and a fraction in
    // 44,100ths, between which the level is interpolated.
    const uint64_t position = uint64_t { static_cast<uint32_t>(index) } * frameRate;
    const uint64_t whole = position / Tape::sampleRate;
    const uint64_t fraction = position % Tape::sampleRate;
    uint64_t value = frameLevel(whole);
    if (fraction != 0 && whole + 1 < frameCount)
        value = (value * (Tape::sampleRate - fraction) + uint64_t { frameLevel(whole + 1) } * fraction)
            / Tape::sampleRate;
    return static_cast<int>(value >> 8);
}

Result TapeImageWav::openForWriting(const std::string& path)
{
    frames = {};
    frameWidth = 0;
    riffFile = std::make_unique<RiffFile>(path);
    Result ready = TapeImageRaw::openForWriting(path);
    opened = ready.ok();
    format = WaveFormat {};
    format.channels = 1;
    format.samplesPerSecond = Tape::sampleRate;
    format.bitsPerSample = 8;
    return ready;
}

Result TapeImageWav::close()
{
    Result written;
    if (riffFile && dirty && !keptInMemory)
        written = riffFile->write(format, samples.parts(count));
    riffFile.reset();
    clear();
    frames = {};
    frameWidth = 0;
    return written;
}

} // namespace tumo
