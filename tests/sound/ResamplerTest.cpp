// The beeper's low-pass filter and the two rate converters, bit for bit.
#include "sound/Resampler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

namespace tumo {
namespace {

Fir beeperFilter()
{
    return Fir(44100, 375000, 65);
}

TEST(FirTest, BeeperDesignHasTheKnownCoefficients)
{
    Fir fir = beeperFilter();
    ASSERT_EQ(fir.taps(), 65);
    EXPECT_EQ(fir.cutoff(), 22050.0 / 375000.0);
    EXPECT_EQ(fir.historyMask(), 63);
    EXPECT_EQ(fir.shift(), 12);

    std::span<const int32_t> c = fir.coefficients();
    EXPECT_EQ(std::accumulate(c.begin(), c.end(), 0), 4111);
    EXPECT_EQ(*std::min_element(c.begin(), c.end()), -57);
    EXPECT_EQ(*std::max_element(c.begin(), c.end()), 481);
    // The centre and its neighbours outwards.
    const int32_t centre[] = { 481, 469, 432, 375, 304 };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(c[32 + i], centre[i]) << "centre + " << i;
        EXPECT_EQ(c[32 - i], centre[i]) << "centre - " << i;
    }
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(c[i], 0) << i;
        EXPECT_EQ(c[64 - i], 0) << 64 - i;
    }
    for (int i = 0; i < 65; ++i)
        EXPECT_EQ(c[i], c[64 - i]) << i;
}

TEST(FirTest, SteadyLevelPassesAtUnitGain)
{
    Fir fir = beeperFilter();
    std::vector<int32_t> samples(200, 128);
    fir.filter(samples);
    // Once the history holds only 128s: 128 * 4111 >> 12.
    for (size_t i = 64; i < samples.size(); ++i)
        ASSERT_EQ(samples[i], 128) << i;

    std::vector<int16_t> host(10);
    ResamplerNN().resample(
        static_cast<uint32_t>(samples.size() - 64), 10, std::span(samples).subspan(64), host);
    for (int16_t s : host)
        EXPECT_EQ(s, 7168);
}

TEST(FirTest, ImpulseResponseIsTheCoefficientsShiftedDown)
{
    Fir fir = beeperFilter();
    std::vector<int32_t> samples(100, 0);
    samples[10] = 128;
    fir.filter(samples);
    std::span<const int32_t> c = fir.coefficients();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(samples[i], 0) << i;
    // The last tap wraps onto the newest sample and adds its (zero) weight there.
    for (int j = 0; j < 64; ++j)
        EXPECT_EQ(samples[10 + j], (128 * (c[j] + (j == 0 ? c[64] : 0))) >> 12) << "tap " << j;
    for (size_t i = 74; i < samples.size(); ++i)
        EXPECT_EQ(samples[i], 0) << i;
    EXPECT_EQ(samples[10 + 32], 15); // the centre tap, 481
    EXPECT_EQ(samples[10 + 20], -2); // -57: the shift rounds toward minus infinity
    EXPECT_EQ(samples[10 + 44], -2);
}

// The filter exactly as its algorithm reads: a ring of 2M slots through the
// mask, every tap from 0 to N - 1, 32-bit wrapping sums, arithmetic shift.
class ReferenceFir {
public:
    explicit ReferenceFir(std::span<const int32_t> taps, int mask)
        : c(taps.begin(), taps.end())
        , h(taps.size())
        , m(mask)
    {
    }
    int32_t step(int32_t x)
    {
        h[index] = x;
        uint32_t acc = 0;
        for (size_t j = 0; j < c.size(); ++j)
            acc += static_cast<uint32_t>(h[(index - int(j)) & m]) * static_cast<uint32_t>(c[j]);
        index = (index + 1) & m;
        return static_cast<int32_t>(acc) >> 12;
    }

private:
    std::vector<int32_t> c;
    std::vector<int32_t> h;
    int m;
    int index = 0;
};

TEST(FirTest, MatchesTheReferenceAcrossCallsAndOverflow)
{
    struct Case {
        uint32_t outputRate, inputRate;
        int taps;
        int32_t amplitude;
    };
    const Case cases[] = {
        { 44100, 375000, 65, 128 }, // the beeper's filter on beeper levels
        { 44100, 500000, 65, 1 << 20 }, // another clock; large values
        { 44100, 375000, 65, INT32_MAX }, // sums that wrap around
        { 11025, 48000, 17, 30000 }, // a shorter ring
        { 22050, 44100, 9, INT32_MAX / 3 }, // a ring of 8
    };
    std::mt19937 random(1234);
    // Either a new value every sample, or each value held for up to 200 samples,
    // so that steady stretches longer and shorter than the ring begin and end
    // inside a call and across calls.
    for (int longestRun : { 1, 200 })
    for (const Case& test : cases) {
        Fir fir(test.outputRate, test.inputRate, test.taps);
        ReferenceFir reference(fir.coefficients(), fir.historyMask());
        std::uniform_int_distribution<int32_t> value(-test.amplitude, test.amplitude);
        std::uniform_int_distribution<int> run(1, longestRun);
        int32_t held = 0;
        int left = 0;
        // Uneven pieces: the history must carry over from call to call.
        for (size_t length : { 1, 7, 64, 65, 300, 3, 1000, 150 }) {
            std::vector<int32_t> samples(length);
            for (int32_t& s : samples) {
                if (left-- <= 0) {
                    held = value(random);
                    left = run(random) - 1;
                }
                s = held;
            }
            std::vector<int32_t> expected(length);
            for (size_t i = 0; i < length; ++i)
                expected[i] = reference.step(samples[i]);
            fir.filter(samples);
            ASSERT_EQ(samples, expected) << test.taps << " taps, amplitude " << test.amplitude << ", piece "
                                         << length << ", runs up to " << longestRun;
        }
    }
}

TEST(ResamplerNNTest, PicksTheNearestEarlierSampleOfTheFragment)
{
    std::vector<int32_t> source(7500);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<int32_t>(i & 0x3FF); // keeps i * 56 inside 16 bits
    std::vector<int16_t> target(882);
    ResamplerNN().resample(7500, 882, source, target);
    auto indexOf = [](int16_t s) { return s / 56; };
    EXPECT_EQ(indexOf(target[0]), 0);
    EXPECT_EQ(indexOf(target[1]), 8);
    EXPECT_EQ(indexOf(target[2]), 17);
    for (uint32_t i = 0; i < 882; ++i)
        ASSERT_EQ(target[i], static_cast<int16_t>(((i * 7500 / 882) & 0x3FF) * 56)) << i;
    EXPECT_EQ(881 * 7500 / 882, 7491); // the last one read, inside the fragment
    // Fewer, as many and more source samples than target samples, each read at i * step / divisor.
    const struct {
        uint32_t step;
        uint32_t divisor;
    } ratios[] = { { 10000, 882 }, { 882, 882 }, { 600, 882 }, { 1, 882 }, { 881, 882 }, { 883, 882 } };
    for (const auto& ratio : ratios) {
        std::vector<int32_t> fragment(ratio.step);
        for (size_t i = 0; i < fragment.size(); ++i)
            fragment[i] = static_cast<int32_t>(i & 0x3FF);
        std::vector<int16_t> converted(ratio.divisor);
        ResamplerNN().resample(ratio.step, ratio.divisor, fragment, converted);
        for (uint32_t i = 0; i < ratio.divisor; ++i)
            ASSERT_EQ(converted[i], static_cast<int16_t>(((i * ratio.step / ratio.divisor) & 0x3FF) * 56))
                << ratio.step << " / " << ratio.divisor << ", sample " << i;
    }
}

TEST(ResamplerNNTest, ScalesInSixteenBitArithmetic)
{
    const struct {
        int32_t in;
        int16_t out;
    } cases[] = {
        { 0, 0 },
        { 128, 7168 },
        { 15, 840 },
        { -2, -112 },
        { 585, 32760 },
        { 586, -32720 }, // 32,816 wraps
        { 70000, -12160 }, // low 16 bits 4,464, times 56, low 16 bits again
        { -70000, 12160 },
    };
    for (const auto& c : cases) {
        int32_t source[1] = { c.in };
        int16_t target[1] = {};
        ResamplerNN().resample(1, 1, source, target);
        EXPECT_EQ(target[0], c.out) << c.in;
    }
}

TEST(FirTest, ResampleDecimatesByThePhaseAccumulator)
{
    Fir fir = beeperFilter();
    std::vector<int32_t> source(7500);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<int32_t>(i) | 0x10000; // only the low 16 bits arrive
    std::vector<int16_t> target(1000, -1);
    fir.resample(0, 0, source, target);
    // 7,500 inputs at 44,100 / 375,000 give exactly 882 outputs.
    uint64_t phase = 0;
    size_t written = 0;
    for (size_t i = 0; i < source.size(); ++i) {
        phase += 44100;
        if (phase >= 375000) {
            phase -= 375000;
            ASSERT_EQ(target[written++], static_cast<int16_t>(i)) << i;
        }
    }
    EXPECT_EQ(written, 882u);
    EXPECT_EQ(target[0], 8);
    EXPECT_EQ(target[882], -1);

    // A full target ends the conversion.
    Fir other = beeperFilter();
    std::vector<int16_t> shortTarget(3);
    other.resample(0, 0, source, shortTarget);
    EXPECT_EQ(shortTarget, (std::vector<int16_t> { 8, 17, 25 }));
}

} // namespace
} // namespace tumo
