// The machine's sound line as a sample stream. Samples run at one eighth of
// the machine clock and are produced lazily: whenever the line changes, and
// once at the end of every frame, the source catches up with the cycle count.
// Every completed fragment (one driver fragment, 20 ms) is low-pass filtered
// and handed to the sound driver; whole fragments are dropped or added to hold
// the driver's queue one to two fragments ahead of the device.
#pragma once

#include "core/Clock.h"
#include "sound/Resampler.h"
#include "sound/SoundDriver.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace tumo {

class SoundSource : public Clock {
public:
    // Host sample rate the drivers play; the latency control counts in its fragments.
    static constexpr uint32_t hostRate = 44100;
    static constexpr int filterTaps = 65;

    // A null driver installs a silent driver of the source's own.
    SoundSource(SoundDriver* driver, uint32_t clockRate);
    ~SoundSource() override;
    SoundSource(const SoundSource&) = delete;
    SoundSource& operator=(const SoundSource&) = delete;

    // Records the rate and restarts the stream at the current cycle, with the
    // fragment sized anew from the clock frequency; the filter keeps its design.
    virtual void setClockRate(uint32_t rate);
    // Writes the current output into every sample; returns how many were written.
    virtual uint32_t render(std::span<int32_t> samples) = 0;
    virtual int32_t currentLevel(int reg) const = 0;
    // A write to the sound hardware.
    virtual void write(int reg, int value) = 0;

    // Takes driver, or a silent driver of the source's own when given none
    // (it becomes the sound-driver singleton), and restarts the stream at the
    // current cycle count. The level and the distance history survive. The
    // source owns only the silent drivers it makes; the caller keeps its own.
    // So SoundDriver::instance() may be the source's driver: whoever replaces
    // drivers deletes the ones it built, not the singleton.
    void setDriver(SoundDriver* driver);
    // Catches up to the current cycle count. Does not allocate.
    void flush();

    SoundDriver* driver() const { return output; }
    // Whether the driver is the silent one the source made for itself.
    bool ownsDriver() const { return ownDriver && output == ownDriver.get(); }
    uint32_t clockRate() const { return rate; }
    uint64_t lastFlushCycle() const { return lastFlush; }
    // Samples already in the fragment being filled.
    uint32_t fill() const { return filled; }
    // Samples per fragment: clock frequency / driver fragments / 8; 0 with no fragments.
    uint32_t fragmentLength() const { return fragmentSize; }
    // The last five distances, in driver fragments, of the writer ahead of the device.
    const std::array<int32_t, 5>& distanceHistory() const { return distances; }
    int historyIndex() const { return historySlot; }
    const Fir& lowPass() const { return lowPassFilter; }

private:
    void allocateFragment();
    // Sends the completed fragment, drops it, or sends it with one more.
    void completeFragment();
    void send(std::span<int32_t> samples);

    uint64_t lastFlush;
    std::unique_ptr<int32_t[]> fragment; // 2 * fragmentSize: the fragment, and room for an extra one
    uint32_t filled = 0;
    uint32_t fragmentSize = 0;
    SoundDriver* output = nullptr;
    std::unique_ptr<SoundDriver> ownDriver; // the silent driver made for a null driver
    uint32_t rate;
    std::array<int32_t, 5> distances {};
    int historySlot = 0;
    Fir lowPassFilter;
};

// The one-bit beeper: its output is the level of the last bit written, 0 or 128.
class Beeper final : public SoundSource {
public:
    static constexpr int32_t highLevel = 128;

    // Starts with a silent driver at the current clock frequency, so the
    // machine sets its frequency first.
    Beeper();

    uint32_t render(std::span<int32_t> samples) override;
    int32_t currentLevel(int) const override { return level; }
    // Catches up with the old level, then takes value (the line's bit) as the new one.
    void write(int, int value) override;

private:
    int32_t level = 0;
};

} // namespace tumo
