// Raw and WAV tape images.
#include "tape/TapeImage.h"

#include "core/Log.h"
#include "core/ReplaceFile.h"
#include "tape/Tape.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>

namespace tumo {

namespace {

// Longest recording an image can address: the tape's sample index is 32-bit signed.
constexpr size_t maxSamples = std::numeric_limits<int32_t>::max();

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
// tape's rate by linear interpolation. Levels are worked on a 16-bit scale
// (8-bit samples times 256, 16-bit samples offset to unsigned) and reduced to
// 8 bits at the end, so an 8-bit mono file at the tape's rate comes out
// byte for byte. False when the result would be too long for an image.
bool decodePcm(const WaveFormat& format, std::span<const uint8_t> data, std::vector<uint8_t>& levels)
{
    const size_t channels = format.channels;
    const size_t sampleBytes = format.bitsPerSample / 8u;
    const size_t frameBytes = channels * sampleBytes;
    const size_t frames = data.size() / frameBytes;
    const auto frame = [&](size_t index) -> uint32_t {
        const uint8_t* bytes = data.data() + index * frameBytes;
        uint64_t sum = 0;
        for (size_t channel = 0; channel < channels; ++channel, bytes += sampleBytes) {
            if (sampleBytes == 1)
                sum += uint32_t { bytes[0] } << 8;
            else
                sum += static_cast<uint16_t>((bytes[0] | bytes[1] << 8) ^ 0x8000);
        }
        return static_cast<uint32_t>(sum / channels);
    };

    const uint64_t rate = format.samplesPerSecond;
    const uint64_t outCount = frames * uint64_t { Tape::sampleRate } / rate;
    if (outCount > maxSamples)
        return false;
    levels.resize(static_cast<size_t>(outCount));
    for (size_t i = 0; i < levels.size(); ++i) {
        // Source position i * rate / 44,100 as a whole frame and a fraction in 44,100ths.
        const uint64_t position = i * rate;
        const size_t whole = static_cast<size_t>(position / Tape::sampleRate);
        const uint64_t fraction = position % Tape::sampleRate;
        uint64_t value = frame(whole);
        if (fraction != 0 && whole + 1 < frames)
            value = (value * (Tape::sampleRate - fraction) + frame(whole + 1) * fraction) / Tape::sampleRate;
        levels[i] = static_cast<uint8_t>(value >> 8);
    }
    return true;
}

} // namespace

TapeImageRaw::TapeImageRaw(const std::string& path, bool forWriting)
{
    opened = forWriting ? TapeImageRaw::openForWriting(path) : TapeImageRaw::openForReading(path);
}

void TapeImageRaw::clear()
{
    samples = {};
    count = 0;
    writtenUpTo = 0;
    dirty = false;
}

bool TapeImageRaw::openForReading(const std::string& path)
{
    clear();
    imagePath = path;
    opened = false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        Log::write("Cannot open tape file %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    // Read in blocks rather than by the file's reported size, so that anything
    // that can be read (a pipe too) loads whole.
    constexpr size_t block = 65536;
    bool failed = false;
    for (;;) {
        const size_t have = samples.size();
        if (have >= maxSamples) {
            Log::write("Cannot open tape file %s: it is longer than a tape image can hold", path.c_str());
            failed = true;
            break;
        }
        samples.resize(std::min(have + block, maxSamples));
        const size_t got = std::fread(samples.data() + have, 1, samples.size() - have, file);
        samples.resize(have + got);
        if (got == 0) {
            if (std::ferror(file)) {
                Log::write("Cannot read tape file %s: %s", path.c_str(), std::strerror(errno));
                failed = true;
            }
            break;
        }
    }
    std::fclose(file);
    if (failed) {
        clear();
        return false;
    }
    samples.shrink_to_fit();
    count = static_cast<uint32_t>(samples.size());
    opened = true;
    return true;
}

bool TapeImageRaw::openForWriting(const std::string& path)
{
    clear();
    imagePath = path;
    samples.assign(growth, 0);
    dirty = true;
    opened = true;
    return true;
}

void TapeImageRaw::write(int32_t index, int bit)
{
    if (index < 0)
        return;
    const auto end = static_cast<uint32_t>(index);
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

bool TapeImageRaw::close()
{
    bool written = true;
    if (dirty)
        written = replaceFile(imagePath, { std::span<const uint8_t>(samples.data(), count) });
    clear();
    imagePath.clear();
    return written;
}

TapeImageWav::TapeImageWav() = default;

TapeImageWav::~TapeImageWav() = default;

bool TapeImageWav::openForReading(const std::string& path)
{
    clear();
    imagePath = path;
    opened = false;
    riffFile = std::make_unique<RiffFile>(path);
    bool loaded = false;
    std::string reason;
    if (!riffFile->parse(format)) {
        if (riffFile->openError() != 0)
            Log::write("Cannot open tape file %s: %s", path.c_str(), std::strerror(riffFile->openError()));
        else
            Log::write("Cannot load tape file %s: it is not a RIFF file", path.c_str());
    } else if (reason = undecodable(*riffFile, format); !reason.empty()) {
        Log::write("Cannot load tape file %s: %s", path.c_str(), reason.c_str());
    } else if (std::vector<uint8_t> data; !riffFile->readData(data)) {
        Log::write("Cannot read tape file %s", path.c_str());
    } else if (!decodePcm(format, data, samples)) {
        Log::write("Cannot load tape file %s: it is longer than a tape image can hold", path.c_str());
    } else {
        loaded = true;
    }
    // The file is not needed any more, and a WAV image opened for reading is
    // never written back.
    riffFile.reset();
    if (!loaded) {
        clear();
        return false;
    }
    count = static_cast<uint32_t>(samples.size());
    opened = true;
    return true;
}

bool TapeImageWav::openForWriting(const std::string& path)
{
    riffFile = std::make_unique<RiffFile>(path);
    opened = TapeImageRaw::openForWriting(path);
    format = WaveFormat {};
    format.channels = 1;
    format.samplesPerSecond = Tape::sampleRate;
    format.bitsPerSample = 8;
    return opened;
}

bool TapeImageWav::close()
{
    bool written = true;
    if (riffFile && dirty)
        written = riffFile->write(format, std::span<const uint8_t>(samples.data(), count));
    riffFile.reset();
    clear();
    imagePath.clear();
    return written;
}

} // namespace tumo
