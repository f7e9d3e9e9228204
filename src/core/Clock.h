// Machine time shared by every timed device: the clock frequency and the count
// of T-states the processor has executed. Devices do not run per cycle; they read
// cycleCount when they are accessed and time-stamp their events with it.
#pragma once

#include <cstdint>

namespace tumo {

// Process-wide clock state. Only the processor advances the counters.
inline uint32_t clockFrequency = 0;
inline uint64_t cycleCount = 0; // T-states since the processor was built
inline int64_t cycleBudget = 0; // T-states still to run; overshoot carries over

// Base of everything that runs on machine time. The frequency is one value for
// the whole process: setting it through any Clock sets it for all.
class Clock {
public:
    virtual ~Clock() = default;
    virtual void setFrequency(uint32_t hz) { clockFrequency = hz; }
    virtual uint32_t frequency() const { return clockFrequency; }
};

} // namespace tumo
