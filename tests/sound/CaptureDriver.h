// A sound driver for tests: the ring geometry of a real one, no device. It
// keeps what it is given and answers position() from a script of distances.
#pragma once

#include "sound/SoundDriver.h"

#include <cstdint>
#include <deque>
#include <limits>
#include <span>
#include <vector>

namespace tumo::test {

class CaptureDriver final : public SoundDriver {
public:
    explicit CaptureDriver(uint32_t rate = 44100, int fragmentMs = 20)
    {
        setFragmentDuration(fragmentMs);
        setRingGeometry(rate);
        active = true;
    }

    void reset() override { nextWrite = 0; }
    void pause() override { }
    void resume() override { }
    void setSampleRate(uint32_t rate) override { setRingGeometry(rate); }

    void write(std::span<const int32_t> samples) override
    {
        ++writes;
        advanceWriteOffset();
        if (!keep)
            return;
        fragmentsIn.emplace_back(samples.begin(), samples.end());
        const size_t start = host.size();
        host.resize(start + samplesPerFragment);
        resampler.resample(static_cast<uint32_t>(samples.size()), samplesPerFragment, samples,
            { host.data() + start, samplesPerFragment });
    }

    // Queued in distances: the device cannot tell its position.
    static constexpr int64_t unknown = std::numeric_limits<int64_t>::min();

    // With distances queued, the next one (in bytes the device is behind the
    // write offset) gives the position; with none, -1.
    int32_t position() override
    {
        ++positionCalls;
        if (distances.empty())
            return -1;
        const int64_t behind = distances.front();
        distances.pop_front();
        if (behind == unknown)
            return -1;
        const int64_t bytes = ringSize;
        return static_cast<int32_t>(((bytes + nextWrite - behind) % bytes + bytes) % bytes);
    }

    bool keep = true; // false: count the writes, store nothing (and allocate nothing)
    int writes = 0;
    int positionCalls = 0;
    std::deque<int64_t> distances;
    std::vector<std::vector<int32_t>> fragmentsIn; // as filtered by the source
    std::vector<int16_t> host; // after the nearest-neighbour conversion
};

} // namespace tumo::test
