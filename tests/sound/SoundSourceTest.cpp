// The sound source: the lazy catch-up of the line, fragment boundaries, the
// latency control, and the driver hand-over.
#include "sound/SoundSource.h"
#include "CaptureDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {
std::atomic<long> allocations { 0 };
} // namespace

// Counts every allocation of the test program, for the check that flush
// allocates nothing. The replacements pair malloc with free, which g++ cannot
// tell from the outside.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size)
{
    ++allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace tumo {
namespace {

using test::CaptureDriver;

constexpr uint32_t clockHz = 3000000;
constexpr uint32_t fragmentSamples = 7500; // 3,000,000 / 50 / 8
constexpr uint64_t fragmentCycles = 8 * 7500; // one machine frame
constexpr int64_t hostFragmentBytes = 2 * 882;

class SoundSourceTest : public ::testing::Test {
protected:
    // The low 32 bits are close to wrapping, so the catch-up crosses the wrap.
    static constexpr uint64_t start = 0x3FFFFFF00;

    void SetUp() override
    {
        clockFrequency = clockHz;
        cycleCount = start;
        beeper = std::make_unique<Beeper>();
        beeper->setDriver(&driver);
    }

    static void run(uint64_t cycles) { cycleCount += cycles; }

    CaptureDriver driver;
    std::unique_ptr<Beeper> beeper;
};

TEST_F(SoundSourceTest, StartsEmptyAtTheCurrentCycle)
{
    EXPECT_EQ(beeper->driver(), &driver);
    EXPECT_EQ(beeper->clockRate(), clockHz);
    EXPECT_EQ(beeper->fragmentLength(), fragmentSamples);
    EXPECT_EQ(beeper->fill(), 0u);
    EXPECT_EQ(beeper->lastFlushCycle(), start);
    EXPECT_EQ(beeper->distanceHistory(), (std::array<int32_t, 5> {}));
    EXPECT_EQ(beeper->historyIndex(), 0);
    EXPECT_EQ(beeper->currentLevel(0), 0);
    EXPECT_EQ(beeper->lowPass().cutoff(), 22050.0 / 375000.0);
}

// Each step advances machine time and flushes; the cycles below a multiple of
// 8 stay due for the next flush.
TEST_F(SoundSourceTest, CatchUpFollowsTheCycleCount)
{
    struct Step {
        uint64_t cycles;
        uint32_t fill;
        uint64_t lastFlush; // since the start
        int writes; // fragments sent so far
    };
    struct Scenario {
        const char* name;
        std::vector<Step> steps;
    };
    const Scenario scenarios[] = {
        { "5 cycles give nothing; 4 more give one sample", { { 5, 0, 0, 0 }, { 4, 1, 8, 0 } } },
        { "100 cycles give 12 samples, the next 100 give 13", { { 100, 12, 96, 0 }, { 100, 25, 200, 0 } } },
        { "7 and 7 cycles", { { 7, 0, 0, 0 }, { 7, 1, 8, 0 }, { 2, 2, 16, 0 } } },
        { "fill 7,000, then 500 due: the fragment completes exactly",
            { { 56000, 7000, 56000, 0 }, { 4000, 0, 60000, 1 } } },
        { "fill 7,000, then 800 due: 500 complete it, 300 start the next",
            { { 56000, 7000, 56000, 0 }, { 6400, 300, 62400, 1 } } },
        { "a gap of more than two fragments completes one and skips the rest",
            { { 160000, 5000, 160000, 1 } } },
        { "one frame at a time",
            { { fragmentCycles, 0, fragmentCycles, 1 }, { fragmentCycles, 0, 2 * fragmentCycles, 2 } } },
    };
    for (const Scenario& scenario : scenarios) {
        SetUp();
        driver.writes = 0;
        uint64_t elapsed = 0;
        for (const Step& step : scenario.steps) {
            elapsed += step.cycles;
            run(step.cycles);
            beeper->flush();
            EXPECT_EQ(beeper->fill(), step.fill) << scenario.name << " after " << elapsed;
            EXPECT_EQ(beeper->lastFlushCycle() - start, step.lastFlush)
                << scenario.name << " after " << elapsed;
            EXPECT_EQ(driver.writes, step.writes) << scenario.name << " after " << elapsed;
        }
    }
}

// Each sample holds the level at the last cycle of its 8 cycles: a line
// toggled every 100 cycles gives half-periods of 13 and 12 samples in turn
// (the high ones start 4 cycles into a sample), 25 samples a period, so the
// stream keeps step with the clock.
TEST_F(SoundSourceTest, SamplesFollowTheLineAndTheFilterRunsOverThem)
{
    std::vector<int32_t> expected(fragmentSamples);
    for (uint32_t k = 0; k < fragmentSamples; ++k)
        expected[k] = ((8 * k + 7) / 100) % 2 == 1 ? 128 : 0;
    ASSERT_EQ(std::count(expected.begin(), expected.end(), 128), 300 * 13);

    for (int toggle = 1; toggle <= 600; ++toggle) {
        run(100);
        beeper->write(0, toggle % 2);
    }
    ASSERT_EQ(driver.writes, 1);
    Fir reference(44100, 375000, 65);
    reference.filter(expected);
    EXPECT_EQ(driver.fragmentsIn[0], expected);
    EXPECT_EQ(beeper->fill(), 0u);
}

// One row per completed fragment: the distance the driver reports (in bytes
// the device is behind the writer), what happens to the fragment, and the
// history afterwards.
TEST_F(SoundSourceTest, LatencyControlDropsSendsOrAddsFragments)
{
    constexpr int64_t f = hostFragmentBytes;
    constexpr int64_t unknown = CaptureDriver::unknown;
    struct Row {
        int64_t behind;
        int sent; // 0 dropped, 1 sent, 2 sent with an extra fragment
        std::array<int32_t, 5> history;
        int index;
    };
    const Row rows[] = {
        { 3 * f, 2, { 4, 1, 1, 1, 1 }, 1 }, // first measurement: average 0
        { 3 * f, 1, { 4, 3, 1, 1, 1 }, 2 }, { 3 * f, 1, { 4, 3, 3, 1, 1 }, 3 },
        { 3 * f, 1, { 4, 3, 3, 3, 1 }, 4 }, { 3 * f, 0, { 3, 2, 2, 2, 2 }, 0 }, // average 16 / 5 = 3
        { 3 * f, 1, { 3, 2, 2, 2, 2 }, 1 }, { 3 * f, 1, { 3, 3, 2, 2, 2 }, 2 },
        { 3 * f, 1, { 3, 3, 3, 2, 2 }, 3 }, { 3 * f, 1, { 3, 3, 3, 3, 2 }, 4 },
        { 3 * f, 0, { 2, 2, 2, 2, 2 }, 0 }, // 3, 3, 3, 3, 3
        { unknown, 1, { 2, 2, 2, 2, 2 }, 0 }, // no position: sent once, nothing recorded
        { 2 * f - 1, 1, { 1, 2, 2, 2, 2 }, 1 }, // whole fragments only
        { -10 * f, 2, { 2, -9, 3, 3, 3 }, 2 }, // the writer behind; -3 / 5 is 0
        { -f / 2, 2, { 3, -8, 1, 4, 4 }, 3 }, // -0.5 fragments count as 0
        { 44100, 2, { 4, -7, 2, -24, 5 }, 4 }, // half the ring counts as behind
        { 44099, 2, { 5, -6, 3, -23, 25 }, 0 }, // just under half: ahead
    };
    int writes = 0;
    int row = 0;
    for (const Row& r : rows) {
        driver.distances.push_back(r.behind);
        run(fragmentCycles);
        beeper->flush();
        EXPECT_EQ(driver.writes - writes, r.sent) << "row " << row;
        EXPECT_EQ(beeper->distanceHistory(), r.history) << "row " << row;
        EXPECT_EQ(beeper->historyIndex(), r.index) << "row " << row;
        EXPECT_TRUE(driver.distances.empty()) << "row " << row;
        writes = driver.writes;
        ++row;
    }
}

// A dropped fragment is never filtered; an extra one is a whole fragment at
// the current level, filtered after the one it follows.
TEST_F(SoundSourceTest, FilterSeesExactlyTheFragmentsSent)
{
    constexpr int64_t f = hostFragmentBytes;
    beeper->write(0, 1);
    driver.distances = { 15 * f }; // average 3: dropped
    run(fragmentCycles);
    beeper->flush();
    ASSERT_EQ(driver.writes, 0);

    beeper->write(0, 0);
    driver.distances = { 2 * f }; // 14, 2, -1, -1, -1: sent once
    run(fragmentCycles);
    beeper->flush();
    ASSERT_EQ(driver.writes, 1);
    EXPECT_EQ(driver.fragmentsIn[0], std::vector<int32_t>(fragmentSamples, 0));

    driver.distances = { -10 * f }; // average below 1: sent with an extra
    run(4000);
    beeper->write(0, 1);
    run(fragmentCycles - 4000);
    beeper->flush();
    ASSERT_EQ(driver.writes, 3);

    std::vector<int32_t> raw(2 * fragmentSamples, 128);
    std::fill(raw.begin(), raw.begin() + 500, 0);
    Fir reference(44100, 375000, 65);
    std::vector<int32_t> zeros(fragmentSamples, 0);
    reference.filter(zeros);
    reference.filter(raw);
    EXPECT_EQ(driver.fragmentsIn[1], std::vector<int32_t>(raw.begin(), raw.begin() + fragmentSamples));
    EXPECT_EQ(driver.fragmentsIn[2], std::vector<int32_t>(raw.begin() + fragmentSamples, raw.end()));
    EXPECT_EQ(beeper->fill(), 0u);
}

// A driver of no fragments, counting every call the source makes on it.
class SilentCounter final : public SoundDriver {
public:
    void reset() override { ++calls; }
    void pause() override { ++calls; }
    void resume() override { ++calls; }
    void write(std::span<const int32_t>) override { ++calls; }
    int32_t position() override { return ++calls, -1; }
    void setSampleRate(uint32_t) override { ++calls; }
    int fragmentCount() const override { return 0; }
    int calls = 0;
};

TEST_F(SoundSourceTest, SilentDriverGetsNoCallsButTheLevelIsKept)
{
    SilentCounter silent;
    beeper->setDriver(&silent);
    EXPECT_EQ(beeper->fragmentLength(), 0u);
    beeper->write(0, 1);
    EXPECT_EQ(beeper->currentLevel(0), 128);
    run(10 * fragmentCycles);
    beeper->flush();
    beeper->write(0, 0);
    EXPECT_EQ(beeper->currentLevel(0), 0);
    EXPECT_EQ(silent.calls, 0);
    EXPECT_EQ(beeper->fill(), 0u);
}

TEST_F(SoundSourceTest, NoDriverInstallsASilentOne)
{
    driver.distances = { 3 * hostFragmentBytes };
    run(fragmentCycles);
    beeper->flush();
    beeper->write(0, 1);
    run(1234);
    beeper->setDriver(nullptr);
    auto* silent = dynamic_cast<SoundDriverNull*>(SoundDriver::instance());
    ASSERT_NE(silent, nullptr);
    EXPECT_EQ(beeper->driver(), silent);
    EXPECT_EQ(beeper->fragmentLength(), 0u);
    EXPECT_EQ(beeper->lastFlushCycle(), cycleCount);
    EXPECT_EQ(beeper->currentLevel(0), 128); // the level and the history survive
    EXPECT_EQ(beeper->distanceHistory(), (std::array<int32_t, 5> { 4, 1, 1, 1, 1 }));

    // Back to a real driver: the stream restarts at the current cycle.
    run(4321);
    beeper->setDriver(&driver);
    EXPECT_EQ(beeper->fragmentLength(), fragmentSamples);
    EXPECT_EQ(beeper->fill(), 0u);
    EXPECT_EQ(beeper->lastFlushCycle(), cycleCount);
}

TEST(BeeperTest, StartsWithASilentDriver)
{
    clockFrequency = clockHz;
    Beeper beeper;
    auto* silent = dynamic_cast<SoundDriverNull*>(SoundDriver::instance());
    ASSERT_NE(silent, nullptr);
    EXPECT_EQ(beeper.driver(), silent);
    EXPECT_EQ(silent->fragmentCount(), 0);
    EXPECT_EQ(silent->position(), -1);
    EXPECT_EQ(beeper.fragmentLength(), 0u);
}

// The stream restarts where the machine is, even with the low 32 bits of the
// cycle count past 2^31 (a restart from cycle 0 would fall silent then).
TEST_F(SoundSourceTest, NewClockRateRestartsAtTheCurrentCycle)
{
    run(0x90000000);
    ASSERT_GT(static_cast<uint32_t>(cycleCount), 0x80000000u);
    run(40);
    beeper->setClockRate(clockHz);
    EXPECT_EQ(beeper->clockRate(), clockHz);
    EXPECT_EQ(beeper->fill(), 0u);
    EXPECT_EQ(beeper->lastFlushCycle(), cycleCount);
    run(800);
    beeper->flush();
    EXPECT_EQ(beeper->fill(), 100u);
}

TEST_F(SoundSourceTest, FlushDoesNotAllocate)
{
    driver.keep = false;
    const long before = allocations.load();
    for (int frame = 0; frame < 50; ++frame) {
        for (int toggle = 0; toggle < 40; ++toggle) {
            run(1500);
            beeper->write(0, toggle % 2);
        }
        beeper->flush();
    }
    EXPECT_EQ(allocations.load() - before, 0);
    EXPECT_EQ(driver.writes, 50);
}

} // namespace
} // namespace tumo
