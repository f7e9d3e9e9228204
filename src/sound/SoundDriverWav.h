// A sound driver that plays into a file: every fragment the sound source
// hands over is converted to the host rate as the device drivers convert it
// and streamed to the file, so memory stays the same however long the run.
// The file is written through a temporary one renamed over the target at
// finish(), so a failed run leaves the old file; a device or pipe gets the
// bytes as they come. It reports no device position, so the source's latency
// control never drops or repeats a fragment: the file holds exactly the sound
// the machine made.
#pragma once

#include "core/ReplaceFile.h"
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
    static constexpr uint32_t defaultRate = 44100;
    // The most bytes of sound a WAV file describes: its sizes are 32-bit.
    static constexpr uint64_t dataLimit = 0xFFFFFFFFu - 44;

    // Nothing is written before start(). limit: the most bytes of sound the
    // file takes, dataLimit unless a test wants to reach it soon.
    explicit SoundDriverWav(std::string path, uint32_t rate = defaultRate, uint64_t limit = dataLimit);

    // Fragments (of fragmentMs each) a file at rate holds within limit bytes.
    static uint64_t fragmentsHeld(uint32_t rate = defaultRate, uint64_t limit = dataLimit)
    {
        return limit / (2 * uint64_t { rate / (1000 / fragmentMs) });
    }

    void reset() override { }
    void pause() override { }
    void resume() override { }
    // Converts the fragment into the ring slot at the write offset and, once
    // started, appends it to the file.
    void write(std::span<const int32_t> samples) override;
    int32_t position() override { return -1; }
    // Takes effect for the fragments that follow; the file records the rate in use at finish().
    void setSampleRate(uint32_t rate) override;

    // Opens the file and writes its header; a failure when it cannot be written.
    Result start();
    // Samples taken so far.
    std::size_t sampleCount() const { return samples; }
    // How the take fares so far: a failure once it ran past what the file
    // holds, which drops the file at once (finish then fails the same way).
    Result result() const;
    const std::string& fileName() const { return file; }

    // Completes the header and puts the file in place. A failure when a write
    // failed, or the take outgrew the file; the old file is then as it was.
    Result finish();

private:
    std::string file;
    FileReplacement out;
    std::vector<uint8_t> fragmentBytes; // one fragment, little-endian, as the data chunk holds it
    std::size_t samples = 0;
    uint64_t byteLimit;
    bool tooLong = false;
};

} // namespace tumo
