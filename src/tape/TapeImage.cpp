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

// Mixes the channels of every frame to one level and converts the frames to the
// tape's rate by linear interpolation, reading the data chunk block by block so
// that only the levels are held. Levels are worked on a 16-bit scale (8-bit
// samples times 256, 16-bit samples offset to unsigned) and reduced to 8 bits
// at the end, so an 8-bit mono file at the tape's rate comes out byte for byte.
// An empty reason when the levels are complete.
std::string decodePcm(const WaveFormat& format, RiffFile& riff, std::vector<uint8_t>& levels)
{
    const size_t channels = format.channels;
    const size_t sampleBytes = format.bitsPerSample / 8u;
    const size_t frameBytes = channels * sampleBytes;
    const uint64_t frames = riff.dataLength() / frameBytes;
    const uint64_t rate = format.samplesPerSecond;
    const uint64_t outCount = frames * uint64_t { Tape::sampleRate } / rate;
    if (outCount > TapeImage::sampleLimit)
        return "it is longer than a tape image can hold";
    levels.assign(static_cast<size_t>(outCount), 0);

    constexpr size_t blockFrames = 4096;
    std::vector<uint8_t> block(blockFrames * frameBytes);
    uint64_t blockFirst = 0, inBlock = 0, have = 0;
    uint32_t previous = 0, current = 0; // frames have - 2 and have - 1
    const auto nextFrame = [&]() {
        if (have - blockFirst >= inBlock) {
            blockFirst = have;
            const uint64_t wanted = std::min<uint64_t>(blockFrames, frames - have);
            inBlock = riff.readDataAt(
                          have * frameBytes, { block.data(), static_cast<size_t>(wanted * frameBytes) })
                / frameBytes;
            if (inBlock == 0)
                return false;
        }
        const uint8_t* bytes = block.data() + (have - blockFirst) * frameBytes;
        uint64_t sum = 0;
        for (size_t channel = 0; channel < channels; ++channel, bytes += sampleBytes) {
            if (sampleBytes == 1)
                sum += uint32_t { bytes[0] } << 8;
            else
                sum += static_cast<uint16_t>((bytes[0] | bytes[1] << 8) ^ 0x8000);
        }
        previous = current;
        current = static_cast<uint32_t>(sum / channels);
        ++have;
        return true;
    };
    for (size_t i = 0; i < levels.size(); ++i) {
        // Source position i * rate / 44,100 as a whole frame and a fraction in 44,100ths.
        const uint64_t position = i * rate;
        const uint64_t whole = position / Tape::sampleRate;
        const uint64_t fraction = position % Tape::sampleRate;
        while (have < std::min(whole + 2, frames))
            if (!nextFrame())
                return "its data cannot be read";
        uint64_t value = have - 1 == whole ? current : previous;
        if (fraction != 0 && whole + 1 < frames)
            value = (uint64_t { previous } * (Tape::sampleRate - fraction) + uint64_t { current } * fraction)
                / Tape::sampleRate;
        levels[i] = static_cast<uint8_t>(value >> 8);
    }
    return {};
}

} // namespace

TapeImageRaw::TapeImageRaw(const std::string& path, bool forWriting)
{
    opened = (forWriting ? TapeImageRaw::openForWriting(path) : TapeImageRaw::openForReading(path)).ok();
}

void TapeImageRaw::clear()
{
    samples = {};
    count = 0;
    writtenUpTo = 0;
    dirty = false;
}

Result TapeImageRaw::openForReading(const std::string& path)
{
    clear();
    imagePath = path;
    opened = false;
    std::string reason;
    if (!readInput(path, sampleLimit, samples, reason)) {
        Log::write("Cannot open tape file %s: %s", path.c_str(), reason.c_str());
        clear();
        return Result::failure(reason);
    }
    samples.shrink_to_fit();
    count = static_cast<uint32_t>(samples.size());
    opened = true;
    return {};
}

Result TapeImageRaw::openForWriting(const std::string& path)
{
    clear();
    imagePath = path;
    samples.assign(growth, 0);
    dirty = true;
    opened = true;
    return {};
}

void TapeImageRaw::write(int32_t index, int bit)
{
    if (index < 0)
        return;
    // A recording stops growing at the longest an image can hold.
    const auto end = static_cast<uint32_t>(std::min<size_t>(static_cast<uint32_t>(index), sampleLimit));
    const uint8_t level = bit ? highLevel : lowLevel;
    count = std::max(count, end);
    if (end >= samples.size())
        samples.resize(size_t { end } + growth, 0);
    if (writtenUpTo < end) {
        std::fill(samples.begin() + writtenUpTo, samples.begin() + end, level);
        writtenUpTo = end;
    }
    dirty = true;
}

void TapeImageRaw::setRecorded(uint32_t length, uint32_t upTo, bool changedSince)
{
    count = static_cast<uint32_t>(std::min<size_t>(length, sampleLimit));
    writtenUpTo = std::min(upTo, count);
    if (samples.size() <= count)
        samples.resize(size_t { count } + growth, 0);
    dirty = changedSince;
}

Result TapeImageRaw::close()
{
    Result written;
    if (dirty)
        written = replaceFile(imagePath, { std::span<const uint8_t>(samples.data(), count) });
    clear();
    imagePath.clear();
    return written;
}

TapeImageWav::TapeImageWav() = default;

TapeImageWav::~TapeImageWav() = default;

Result TapeImageWav::openForReading(const std::string& path)
{
    clear();
    imagePath = path;
    opened = false;
    riffFile = std::make_unique<RiffFile>(path);
    std::string reason;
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
    } else if (reason = decodePcm(format, *riffFile, samples); !reason.empty()) {
        Log::write("Cannot load tape file %s: %s", path.c_str(), reason.c_str());
    }
    // The file is not needed any more, and a WAV image opened for reading is
    // never written back.
    riffFile.reset();
    if (!reason.empty()) {
        clear();
        return Result::failure(reason);
    }
    count = static_cast<uint32_t>(samples.size());
    opened = true;
    return {};
}

Result TapeImageWav::openForWriting(const std::string& path)
{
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
    if (riffFile && dirty)
        written = riffFile->write(format, std::span<const uint8_t>(samples.data(), count));
    riffFile.reset();
    clear();
    imagePath.clear();
    return written;
}

} // namespace tumo
