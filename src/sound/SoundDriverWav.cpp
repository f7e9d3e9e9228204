// The WAV file driver: the canonical 44-byte RIFF header (one "fmt " chunk of
// 16 bytes, one "data" chunk) in front of the samples. The header goes out
// first with the largest sizes, as a stream of unknown length carries, and is
// written again with the real ones at the end wherever the file can seek.
#include "sound/SoundDriverWav.h"

#include "core/Log.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace tumo {

namespace {

constexpr size_t headerBytes = 44;
constexpr uint32_t maxDataBytes = SoundDriverWav::dataLimit;

void put16(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void put32(uint8_t* at, uint32_t value)
{
    put16(at, value);
    put16(at + 2, value >> 16);
}

std::array<uint8_t, headerBytes> header(uint32_t rate, uint32_t dataBytes)
{
    std::array<uint8_t, headerBytes> bytes {};
    uint8_t* h = bytes.data();
    std::copy_n("RIFF", 4, h);
    put32(h + 4, dataBytes + headerBytes - 8);
    std::copy_n("WAVE", 4, h + 8);
    std::copy_n("fmt ", 4, h + 12);
    put32(h + 16, 16);
    put16(h + 20, 1); // PCM
    put16(h + 22, 1); // mono
    put32(h + 24, rate);
    put32(h + 28, rate * 2);
    put16(h + 32, 2);
    put16(h + 34, 16);
    std::copy_n("data", 4, h + 36);
    put32(h + 40, dataBytes);
    return bytes;
}

} // namespace

SoundDriverWav::SoundDriverWav(std::string path, uint32_t rate, uint64_t limit)
    : file(std::move(path))
    , byteLimit(std::min(limit, dataLimit))
{
    setFragmentDuration(fragmentMs);
    setSampleRate(rate);
    active = true;
}

void SoundDriverWav::setSampleRate(uint32_t rate)
{
    setRingGeometry(rate);
    ring = std::make_unique<int16_t[]>(ringSize / 2);
    fragmentBytes.assign(2 * size_t { samplesPerFragment }, 0);
    nextWrite = 0;
}

Result SoundDriverWav::start()
{
    samples = 0;
    tooLong = false;
    if (Result opened = out.open(file); !opened)
        return opened;
    if (!out.write(header(hostRate, maxDataBytes))) {
        const std::string reason = std::strerror(errno ? errno : EIO);
        out.abandon();
        return Result::failure(reason);
    }
    return {};
}

void SoundDriverWav::write(std::span<const int32_t> input)
{
    int16_t* target = ring.get() + nextWrite / 2;
    resampler.resample(
        static_cast<uint32_t>(input.size()), samplesPerFragment, input, { target, samplesPerFragment });
    advanceWriteOffset();
    if (!out.isOpen())
        return;
    // The RIFF sizes are 32-bit; a take that does not fit cannot be described,
    // and what was written of it goes at once rather than grow to the end.
    if (2 * (samples + samplesPerFragment) > byteLimit) {
        tooLong = true;
        out.abandon();
        return;
    }
    for (uint32_t index = 0; index < samplesPerFragment; ++index) {
        const auto value = static_cast<uint16_t>(target[index]);
        fragmentBytes[2 * index] = static_cast<uint8_t>(value);
        fragmentBytes[2 * index + 1] = static_cast<uint8_t>(value >> 8);
    }
    out.write(fragmentBytes);
    samples += samplesPerFragment;
}

Result SoundDriverWav::result() const
{
    if (!tooLong)
        return {};
    return Result::failure("the sound ran past the longest a WAV file holds (" + std::to_string(byteLimit)
        + " bytes, " + std::to_string(byteLimit / (2 * uint64_t { hostRate }))
        + " s); the file is not written");
}

Result SoundDriverWav::finish()
{
    if (tooLong) {
        Result cut = result();
        Log::write("Cannot write %s: %s", file.c_str(), cut.reason().c_str());
        return cut;
    }
    if (!out.isOpen())
        if (Result started = start(); !started)
            return started;
    // A pipe keeps the sizes of a stream; a file gets the real ones. After a
    // failed write, commit says what failed (a full disk, the size limit).
    const bool sized = out.rewrite(0, header(hostRate, static_cast<uint32_t>(2 * samples)));
    if (!sized && !out.inPlace() && !out.writeFailed()) {
        Log::write("Cannot write %s: the header cannot be completed", file.c_str());
        out.abandon();
        return Result::failure("the header cannot be completed");
    }
    return out.commit();
}

} // namespace tumo
