// The WAV file driver: the canonical 44-byte RIFF header (one "fmt " chunk of
// 16 bytes, one "data" chunk) in front of the samples.
#include "sound/SoundDriverWav.h"

#include "core/Log.h"
#include "core/ReplaceFile.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace tumo {

namespace {

constexpr size_t headerBytes = 44;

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

} // namespace

SoundDriverWav::SoundDriverWav(std::string path, uint32_t rate)
    : file(std::move(path))
{
    setFragmentDuration(fragmentMs);
    setSampleRate(rate);
    active = true;
}

void SoundDriverWav::setSampleRate(uint32_t rate)
{
    setRingGeometry(rate);
    ring = std::make_unique<int16_t[]>(ringSize / 2);
    nextWrite = 0;
}

void SoundDriverWav::write(std::span<const int32_t> samples)
{
    int16_t* target = ring.get() + nextWrite / 2;
    resampler.resample(
        static_cast<uint32_t>(samples.size()), samplesPerFragment, samples, { target, samplesPerFragment });
    for (uint32_t index = 0; index < samplesPerFragment; ++index) {
        const auto value = static_cast<uint16_t>(target[index]);
        take.push_back(static_cast<uint8_t>(value));
        take.push_back(static_cast<uint8_t>(value >> 8));
    }
    advanceWriteOffset();
}

bool SoundDriverWav::finish() const
{
    // The RIFF sizes are 32-bit; a take that does not fit cannot be described.
    if (take.size() > 0xFFFFFFFFu - headerBytes) {
        Log::write("Cannot write %s: the recording is too long for a WAV file", file.c_str());
        return false;
    }
    const auto dataBytes = static_cast<uint32_t>(take.size());
    std::array<uint8_t, headerBytes> header {};
    uint8_t* h = header.data();
    std::copy_n("RIFF", 4, h);
    put32(h + 4, dataBytes + headerBytes - 8);
    std::copy_n("WAVE", 4, h + 8);
    std::copy_n("fmt ", 4, h + 12);
    put32(h + 16, 16);
    put16(h + 20, 1); // PCM
    put16(h + 22, 1); // mono
    put32(h + 24, hostRate);
    put32(h + 28, hostRate * 2);
    put16(h + 32, 2);
    put16(h + 34, 16);
    std::copy_n("data", 4, h + 36);
    put32(h + 40, dataBytes);
    return replaceFile(file, { std::span<const uint8_t>(header), std::span<const uint8_t>(take) });
}

} // namespace tumo
