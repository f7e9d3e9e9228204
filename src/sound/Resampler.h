// Rate conversion of the beeper's sample stream. The stream runs at one eighth
// of the machine clock; the host plays 44,100 samples a second. A windowed-sinc
// low-pass (Fir) first removes what the host rate cannot carry, then each
// driver picks host samples out of the filtered fragment (ResamplerNN).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace tumo {

// Turns signed 32-bit internal samples into signed 16-bit host samples.
class Resampler {
public:
    virtual ~Resampler() = default;
    // Fills target; what step and divisor mean depends on the converter.
    virtual void resample(
        uint32_t step, uint32_t divisor, std::span<const int32_t> source, std::span<int16_t> target)
        = 0;
};

// Nearest-neighbour conversion: target[i] takes source[i * step / divisor],
// scaled by 56 so that the beeper's high level 128 becomes 7,168. The output is
// not centred: silence is 0. With step = source.size() and divisor =
// target.size() one internal fragment becomes one host fragment.
class ResamplerNN final : public Resampler {
public:
    static constexpr int scale = 56;

    void resample(
        uint32_t step, uint32_t divisor, std::span<const int32_t> source, std::span<int16_t> target) override;
};

// Low-pass filter in integer arithmetic: Blackman-windowed sinc coefficients,
// normalised to 4,095 so that shifting the sum of products right by 12 passes
// a steady level at unit gain. taps must be 2^k + 1 with k >= 1 (65 for the
// beeper): the history is a ring of taps - 1 slots addressed through a mask,
// so the outermost tap wraps onto the newest sample (its coefficient is 0 in a
// windowed design).
class Fir final : public Resampler {
public:
    Fir(uint32_t outputHz, uint32_t inputHz, int taps);

    // Filters samples in place, continuing from the history of the previous call.
    void filter(std::span<int32_t> samples);

    // Phase-accumulator decimation by the stored rates; step and divisor are not
    // used. Stops when target is full or source is used up.
    void resample(
        uint32_t step, uint32_t divisor, std::span<const int32_t> source, std::span<int16_t> target) override;

    int taps() const { return tapCount; }
    std::span<const int32_t> coefficients() const { return { coefficientTable.get(), size_t(tapCount) }; }
    int historyMask() const { return mask; }
    double cutoff() const { return cutoffFraction; }
    int shift() const { return fixedShift; }

private:
    void design();

    int tapCount;
    std::unique_ptr<int32_t[]> coefficientTable;
    // The filter runs on the differences of its input (see filter()):
    // kernel[j] weighs the sample j steps back, the wrapped outermost
    // coefficient folded onto j = 0, and kernelFirst..kernelLast is its
    // non-zero range; pending is the ring of what each of the next samples
    // adds to the accumulator; previous is the last input sample.
    std::unique_ptr<int32_t[]> kernel;
    std::unique_ptr<uint32_t[]> pending;
    int kernelFirst = 0;
    int kernelLast = -1;
    uint32_t accumulator = 0;
    int32_t previous = 0;
    int ringIndex = 0;
    int steady = 0; // samples since the input last changed, counted up to the ring's length
    int mask = 0;
    double cutoffFraction; // cut-off frequency as a fraction of the input rate
    uint32_t phase = 0;
    uint32_t inputRate;
    uint32_t outputRate;
    int fixedShift = 12;
};

} // namespace tumo
