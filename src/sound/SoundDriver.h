// The sound-driver family. A driver takes the beeper's filtered fragments,
// converts each to the host rate and queues it in a playback ring of one
// second on the host audio device, 16-bit signed mono. It also tells the sound
// source how far the device has got in that ring, which is what keeps the
// writer a steady distance ahead. Exactly one driver exists at a time.
#pragma once

#include "core/Singleton.h"
#include "sound/Resampler.h"

#include <cstdint>
#include <memory>
#include <span>

namespace tumo {

class SoundDriver : public Singleton<SoundDriver> {
public:
    virtual ~SoundDriver() = default;

    // Restarts the queue from the start of the ring.
    virtual void reset() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual bool isActive() const { return active; }
    // Takes one fragment of internal samples (already filtered), converts it to
    // fragmentSamples() host samples and queues it.
    virtual void write(std::span<const int32_t> samples) = 0;
    // Byte offset in the ring that the device has reached, or -1 when it cannot tell.
    virtual int32_t position() = 0;
    virtual void setSampleRate(uint32_t rate) = 0;
    // Fragments in the ring; 0 for a driver that plays nothing.
    virtual int fragmentCount() const { return fragments; }
    // Whether to keep playing while another application has the focus.
    virtual void setGlobalFocus(bool) { }

    // Byte offset in the ring where the next fragment goes, a multiple of the fragment size.
    uint32_t writeOffset() const { return nextWrite; }
    uint32_t ringBytes() const { return ringSize; }
    uint32_t fragmentSamples() const { return samplesPerFragment; }
    uint32_t sampleRate() const { return hostRate; }
    // The host samples of the ring, for drivers that keep one.
    std::span<const int16_t> ringSamples() const { return { ring.get(), ring ? ringSize / 2 : 0 }; }

protected:
    SoundDriver() = default;

    // Sets fragments from the fragment length: 1000 / fragmentMs.
    void setFragmentDuration(int fragmentMs) { fragments = 1000 / fragmentMs; }
    // Derives the fragment and ring sizes from rate and fragments.
    void setRingGeometry(uint32_t rate);
    // Moves nextWrite on by one fragment, wrapping at the end of the ring.
    void advanceWriteOffset() { nextWrite = (nextWrite + 2 * samplesPerFragment) % ringSize; }

    std::unique_ptr<int16_t[]> ring;
    uint32_t nextWrite = 0;
    uint32_t ringSize = 0; // bytes: fragments * samplesPerFragment * 2
    int fragments = 0;
    uint32_t samplesPerFragment = 0;
    uint32_t hostRate = 0;
    ResamplerNN resampler;
    bool active = false;
};

// Sound off: plays nothing and keeps no ring, so the sound source keeps no
// fragments and never calls write.
class SoundDriverNull final : public SoundDriver {
public:
    void reset() override { }
    void pause() override { }
    void resume() override { }
    void write(std::span<const int32_t>) override { }
    int32_t position() override { return -1; }
    void setSampleRate(uint32_t rate) override { hostRate = rate; }
    int fragmentCount() const override { return 0; }
};

} // namespace tumo
