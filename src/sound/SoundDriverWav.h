// A sound driver that plays into a file: every fragment the sound source
// hands over is converted to the host rate as the device drivers convert it
// and kept, and finish() writes the whole take as a 16-bit mono PCM WAV file.
// It reports no device position, so the source's latency control never drops
// or repeats a fragment: the file holds exactly the sound the machine made.
#pragma once

#include "sound/SoundDriver.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tumo {

class SoundDriverWav final : public SoundDriver {
public:
    static constexpr int fragmentMs = 20;

    // Nothing is written before finish().
    explicit SoundDriverWav(std::string path, uint32_t rate = 44100);

    void reset() override { }
    void pause() override { }
    void resume() override { }
    // Converts the fragment into the ring slot at the write offset and appends it to the take.
    void write(std::span<const int32_t> samples) override;
    int32_t position() override { return -1; }
    // Takes effect for the fragments that follow; the file records the rate in use at finish().
    void setSampleRate(uint32_t rate) override;

    // Room for this many host samples, so that writing does not allocate.
    void reserve(std::size_t samples) { take.reserve(2 * samples); }
    // Samples taken so far.
    std::size_t sampleCount() const { return take.size() / 2; }
    const std::string& fileName() const { return file; }

    // Writes the file through a temporary one renamed over path, so a failed
    // write leaves nothing behind. False on failure, with the reason in the log.
    [[nodiscard]] bool finish() const;

private:
    std::string file;
    std::vector<uint8_t> take; // the samples, little-endian, as the data chunk holds them
};

} // namespace tumo
