// What the run's history costs. The goals: keeping the last 60 s costs at
// most 5 % more processor time than a run without it and at most 32 MB, and a
// jump to any frame of those 60 s takes at most 100 ms.
//
// The cost is measured on the headless run driver, which does no drawing and
// no sound, so the figure is the history against the emulation alone: the
// window at 100 % spends several times as much on its picture, against which
// the history weighs less still (bench/window-cpu.sh with History=0 and
// History=1 shows that). Two loads: BASIC printing and scrolling, which
// changes a few pages a second, and a program that rewrites all its RAM every
// frame, the most a keyframe can change.
#include "app/RunDriver.h"
#include "config/Repository.h"
#include "core/Log.h"
#include "machines/HomeLab.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <memory>
#include <random>

namespace tumo {
namespace {

// In the 32 KB setup, at BF00 above the RAM it changes: LD HL,4000; then for
// ever: INC (HL), INC HL, and back to 4000 when H reaches BF, so that every
// cell of RAM 4000-BEFF changes twice a second.
constexpr uint16_t rewriterAt = 0xBF00;
constexpr std::array<uint8_t, 15> rewriteAll { 0x21, 0x00, 0x40, 0x34, 0x23, 0x7C, 0xFE, 0xBF, 0x20, 0xF9, 0x21,
    0x00, 0x40, 0x18, 0xF4 };

double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Run {
    explicit Run(bool history, bool rewriting)
    {
        options.headless = true;
        options.history = history;
        if (rewriting)
            options.memorySetup = HomeLab::setup32k;
        driver = std::make_unique<RunDriver>(options, RunStreams { stdout, stderr, nullptr, nullptr });
        driver->build();
        driver->start();
        for (int frame = 0; frame < 20; ++frame)
            driver->frame(false);
        HomeLab& machine = driver->machine();
        if (rewriting) {
            for (size_t i = 0; i < rewriteAll.size(); ++i)
                machine.mainRam().poke(rewriterAt + static_cast<int>(i), rewriteAll[i]);
            machine.processor().setPc(rewriterAt);
        } else {
            driver->paste(U"10 FOR I=1 TO 999999:PRINT I:NEXT\nRUN\n");
        }
    }
    // Processor seconds for count frames.
    double frames(int count)
    {
        const double start = threadSeconds();
        for (int frame = 0; frame < count; ++frame)
            driver->frame(false);
        return threadSeconds() - start;
    }

    Log log;
    RepositoryMemory store { "Tumo!" };
    RunOptions options;
    std::unique_ptr<RunDriver> driver;
};

// Seconds of machine time, with and without the history, measured in turns
// so that both see the same state of the host.
void costOfHistory(benchmark::State& state, bool rewriting)
{
    Run with(true, rewriting);
    Run without(false, rewriting);
    // A minute and more first, so that the history is full.
    with.frames(65 * 50);
    without.frames(65 * 50);
    const int pc = with.driver->machine().processor().pc();
    if (rewriting && (pc < rewriterAt || pc >= rewriterAt + static_cast<int>(rewriteAll.size())))
        state.SkipWithError("the processor left the program that rewrites the RAM");
    double withSeconds = 0, withoutSeconds = 0;
    for (auto _ : state) {
        withSeconds += with.frames(50);
        withoutSeconds += without.frames(50);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["ms_per_second_with"] = 1000 * withSeconds / iterations;
    state.counters["ms_per_second_without"] = 1000 * withoutSeconds / iterations;
    state.counters["percent_more"] = 100 * (withSeconds - withoutSeconds) / withoutSeconds;
    const std::vector<int> kept = with.driver->keptFrames();
    state.counters["seconds_kept"] = kept.empty() ? 0 : (kept.front() - kept.back()) / 50.0;
    state.counters["history_MB"] = static_cast<double>(with.driver->historyBytes()) / (1 << 20);
}

void BM_HistoryCostBasic(benchmark::State& state)
{
    costOfHistory(state, false);
}

void BM_HistoryCostAllRamChanging(benchmark::State& state)
{
    costOfHistory(state, true);
}

// Jumps to frames spread over the last minute, each from the end of a run of
// a few frames, so every jump goes back from the present.
void BM_HistoryJump(benchmark::State& state)
{
    Run run(true, state.range(0) != 0);
    run.frames(65 * 50);
    std::mt19937 random(1);
    double longest = 0;
    for (auto _ : state) {
        run.frames(5);
        const int now = run.driver->frameCount();
        std::uniform_int_distribution<int> back(1, 60 * 50 - 1);
        const int target = now - back(random);
        const auto start = std::chrono::steady_clock::now();
        const Result jumped = run.driver->jumpTo(target);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        longest = std::max(longest, seconds);
        if (!jumped) {
            state.SkipWithError(jumped.reason().c_str());
            break;
        }
        // Back to a full minute of history for the next jump.
        state.PauseTiming();
        run.frames(now - target);
        state.ResumeTiming();
    }
    state.counters["longest_ms"] = 1000 * longest;
}

BENCHMARK(BM_HistoryCostBasic)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_HistoryCostAllRamChanging)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_HistoryJump)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace
} // namespace tumo
