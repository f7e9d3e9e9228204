// The cost of the sound path per emulated second: a beeper line toggled at
// 1 kHz, caught up on every toggle and at every frame end, each fragment
// filtered and converted to the host rate by a driver that only counts. The
// goal is under 1 % of real time: 10 ms of host time per emulated second.
#include "sound/SoundSource.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace tumo {
namespace {

// The ring geometry and conversion of a real driver, without a device. It
// reports the device a fragment and a half behind, so every fragment is sent once.
class CountingDriver final : public SoundDriver {
public:
    CountingDriver()
    {
        setFragmentDuration(20);
        setRingGeometry(44100);
        ring = std::make_unique<int16_t[]>(ringSize / 2);
        active = true;
    }
    void reset() override { nextWrite = 0; }
    void pause() override { }
    void resume() override { }
    void setSampleRate(uint32_t) override { }
    void write(std::span<const int32_t> samples) override
    {
        resampler.resample(static_cast<uint32_t>(samples.size()), samplesPerFragment, samples,
            { ring.get() + nextWrite / 2, samplesPerFragment });
        advanceWriteOffset();
        ++fragmentsWritten;
    }
    int32_t position() override
    {
        return static_cast<int32_t>((ringSize + nextWrite - 3 * samplesPerFragment) % ringSize);
    }

    long fragmentsWritten = 0;
};

void BM_SoundOneEmulatedSecond(benchmark::State& state)
{
    clockFrequency = 3000000;
    cycleCount = 0;
    CountingDriver driver;
    Beeper beeper;
    beeper.setDriver(&driver);
    int level = 0;
    for (auto _ : state) {
        for (int frame = 0; frame < 50; ++frame) {
            for (int toggle = 0; toggle < 40; ++toggle) {
                cycleCount += 1500;
                level ^= 1;
                beeper.write(0, level);
            }
            beeper.flush();
        }
        benchmark::DoNotOptimize(driver.ringSamples().data());
    }
    state.counters["fragments"]
        = benchmark::Counter(static_cast<double>(driver.fragmentsWritten) / state.iterations());
}
BENCHMARK(BM_SoundOneEmulatedSecond)->Unit(benchmark::kMillisecond);

// One fragment through the low-pass filter alone, for a constant line, a steady
// tone and an input that changes on every sample (the filter's worst case).
void BM_SoundFilterFragment(benchmark::State& state)
{
    const int halfPeriod = static_cast<int>(state.range(0));
    Fir fir(44100, 375000, 65);
    std::vector<int32_t> tone(7500);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = (i / halfPeriod) % 2 ? 128 : 0;
    std::vector<int32_t> fragment(tone.size());
    for (auto _ : state) {
        fragment = tone;
        fir.filter(fragment);
        benchmark::DoNotOptimize(fragment.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(fragment.size()));
}
BENCHMARK(BM_SoundFilterFragment)->Arg(7500)->Arg(187)->Arg(3)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tumo
