// The nearest-neighbour converter and the windowed-sinc low-pass filter.
#include "sound/Resampler.h"

#include <algorithm>
#include <cmath>

namespace tumo {

void ResamplerNN::resample(
    uint32_t step, uint32_t divisor, std::span<const int32_t> source, std::span<int16_t> target)
{
    // Sample i * step / divisor, its whole part and remainder carried from one
    // output to the next instead of a division each.
    const uint32_t whole = step / divisor;
    const uint32_t part = step % divisor;
    size_t index = 0;
    uint32_t remainder = 0;
    for (int16_t& out : target) {
        auto low = static_cast<uint16_t>(source[index]);
        out = static_cast<int16_t>(static_cast<uint16_t>(low * scale));
        index += whole;
        remainder += part;
        if (remainder >= divisor) {
            remainder -= divisor;
            ++index;
        }
    }
}

Fir::Fir(uint32_t outputHz, uint32_t inputHz, int taps)
    : tapCount(taps)
    , coefficientTable(std::make_unique<int32_t[]>(taps))
    , kernel(std::make_unique<int32_t[]>(taps - 1))
    , pending(std::make_unique<uint32_t[]>(taps - 1))
    , stepResponse(std::make_unique<uint32_t[]>(taps - 1))
    , cutoffFraction(static_cast<double>(outputHz) * 0.5 / static_cast<double>(inputHz))
    , inputRate(inputHz)
    , outputRate(outputHz)
{
    design();
}

// Blackman window times the ideal low-pass response, normalised so that the
// rounded integer coefficients sum to about 2^shift - 1. The order of the
// floating-point operations is fixed: the coefficients must come out the same
// on every host.
void Fir::design()
{
    const double pi = 4.0 * std::atan(1.0);
    const double scale = static_cast<double>((1 << fixedShift) - 1);
    const int half = (tapCount - 1) / 2;
    const int span = tapCount - 1;

    auto shape = std::make_unique<double[]>(tapCount);
    double sum = 0.0;
    for (int i = 0; i < tapCount; ++i) {
        double window = 0.42 - 0.5 * std::cos(2.0 * pi * i / span) + 0.08 * std::cos(4.0 * pi * i / span);
        int k = i - half;
        double ideal = k == 0 ? 2.0 * cutoffFraction : std::sin(2.0 * pi * cutoffFraction * k) / (pi * k);
        shape[i] = ideal * window;
        sum += shape[i];
    }
    for (int i = 0; i < tapCount; ++i)
        coefficientTable[i] = static_cast<int32_t>(scale * shape[i] / sum + 0.5);

    // Tap j reads the sample j steps back, (ringIndex - j) AND mask, in a
    // ring of 2M samples: the last tap, j = 2M, lands on the newest sample again.
    const int ring = 2 * half;
    mask = ring - 1;
    for (int j = 0; j < ring; ++j)
        kernel[j] = coefficientTable[j];
    kernel[0] = static_cast<int32_t>(
        static_cast<uint32_t>(kernel[0]) + static_cast<uint32_t>(coefficientTable[ring]));
    kernelFirst = 0;
    while (kernelFirst < ring && kernel[kernelFirst] == 0)
        ++kernelFirst;
    kernelLast = ring - 1;
    while (kernelLast >= kernelFirst && kernel[kernelLast] == 0)
        --kernelLast;
    uint32_t running = 0;
    for (int j = 0; j < ring; ++j) {
        running += static_cast<uint32_t>(kernel[j]);
        stepResponse[j] = running;
    }

    // An empty history: all samples 0.
    for (int j = 0; j < ring; ++j)
        pending[j] = 0;
    accumulator = 0;
    previous = 0;
    ringIndex = 0;
    steady = 0;
    phase = 0;
}

namespace {

// The index of the first sample from `from` on that differs from level, or the
// span's size. Blocks of eight are compared at once, which the compiler turns
// into vector compares.
size_t steadyEnd(std::span<const int32_t> samples, size_t from, int32_t level)
{
    constexpr size_t block = 8;
    size_t at = from;
    while (at + block <= samples.size()) {
        uint32_t changed = 0;
        for (size_t k = 0; k < block; ++k)
            changed |= static_cast<uint32_t>(samples[at + k] ^ level);
        if (changed != 0)
            break;
        at += block;
    }
    while (at < samples.size() && samples[at] == level)
        ++at;
    return at;
}

} // namespace

// Each output is the sum over the ring of sample times coefficient, in 32-bit
// wrapping arithmetic, shifted right arithmetically (rounding toward minus
// infinity). The sum is linear, so it changes from one sample to the next by
// the input's differences weighted by the kernel: a difference d arriving now
// adds kernel[j] * d to the sum j samples later, for each j. Those additions
// are booked in pending as the difference arrives. Wrapping arithmetic keeps
// the running sum exact however long it runs, and a steady input (the beeper
// changes level a few thousand times a second) costs one addition per sample
// instead of a product per tap. The arithmetic is done unsigned, where
// overflow is defined.
//
// Once the input has held one level for a whole ring, nothing is pending any
// more and every output is the same until the input moves: such a stretch is
// filled with that output in one go. A change out of such a settled state into
// a level that holds for a whole ring gives the kernel's step response scaled
// by the change, written in one go as well; the ring index comes round to
// where it was, and nothing is pending afterwards either.
void Fir::filter(std::span<int32_t> samples)
{
    const int32_t* k = kernel.get();
    uint32_t* due = pending.get();
    const int ring = mask + 1;
    const size_t count = samples.size();
    // The running state in locals: the samples could alias the members.
    uint32_t sum = accumulator;
    int32_t last = previous;
    int index = ringIndex;
    int quiet = steady;
    size_t at = 0;
    // Samples from..end-1 of a settled filter, all equal to the last input:
    // all the same output, which is often that input (silence) and then
    // already there.
    auto hold = [&](size_t from, size_t end) {
        const int32_t output = static_cast<int32_t>(sum) >> fixedShift;
        if (output != last)
            std::fill(samples.data() + from, samples.data() + end, output);
        index = static_cast<int>((static_cast<size_t>(index) + (end - from)) & static_cast<size_t>(mask));
        at = end;
    };
    while (at < count) {
        int32_t& sample = samples[at];
        const uint32_t difference = static_cast<uint32_t>(sample) - static_cast<uint32_t>(last);
        last = sample;
        if (difference != 0 && quiet >= ring && static_cast<size_t>(ring) <= count - at) {
            const size_t end = steadyEnd(samples, at + 1, last);
            if (end - at >= static_cast<size_t>(ring)) {
                // A change from a settled filter into a level that holds for a
                // whole ring: the outputs are the step response, nothing is left
                // pending, and the rest of the level's run is settled again.
                const uint32_t* step = stepResponse.get();
                int32_t* out = samples.data() + at;
                for (int j = 0; j < ring; ++j)
                    out[j] = static_cast<int32_t>(sum + difference * step[j]) >> fixedShift;
                sum += difference * step[ring - 1];
                hold(at + static_cast<size_t>(ring), end);
                continue;
            }
        }
        if (difference != 0) {
            // Slot (index + j) AND mask, in the two runs before and after the wrap.
            const int wrap = std::clamp(ring - index, kernelFirst, kernelLast + 1);
            for (int j = kernelFirst; j < wrap; ++j)
                due[index + j] += static_cast<uint32_t>(k[j]) * difference;
            for (int j = wrap; j <= kernelLast; ++j)
                due[index + j - ring] += static_cast<uint32_t>(k[j]) * difference;
            quiet = 0;
        } else if (quiet >= ring) {
            hold(at, steadyEnd(samples, at + 1, last));
            continue;
        }
        sum += due[index];
        due[index] = 0;
        sample = static_cast<int32_t>(sum) >> fixedShift;
        index = (index + 1) & mask;
        if (quiet < ring)
            ++quiet;
        ++at;
    }
    accumulator = sum;
    previous = last;
    ringIndex = index;
    steady = quiet;
}

void Fir::resample(uint32_t, uint32_t, std::span<const int32_t> source, std::span<int16_t> target)
{
    size_t written = 0;
    for (int32_t sample : source) {
        if (written == target.size())
            break;
        phase += outputRate;
        if (phase >= inputRate) {
            target[written++] = static_cast<int16_t>(static_cast<uint16_t>(sample));
            phase -= inputRate;
        }
    }
}

} // namespace tumo
