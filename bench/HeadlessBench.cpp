// Frames per second of the headless HomeLab 4: the picture drawn every frame
// into an 8-bit off-screen renderer and the sound filtered into the WAV
// driver, once with the firmware idling at its prompt and once with the
// processor in a tight loop of memory traffic. The goal is 3,000 frames per
// second (60 times real speed) on one core.
#include "core/Log.h"
#include "config/Repository.h"
#include "machines/HomeLab.h"
#include "machines/Keyboard.h"
#include "sound/SoundDriverWav.h"
#include "video/Screen.h"

#include <benchmark/benchmark.h>

#include <array>

namespace tumo {
namespace {

// At 5000: DI, then for ever: A = (HL) + C, C = A, (HL) = A, L + 1, counted by DJNZ.
constexpr std::array<uint8_t, 13> busyLoop { 0xF3, 0x21, 0x00, 0x60, 0x7E, 0x81, 0x4F, 0x77, 0x2C, 0x10, 0xF9,
    0x18, 0xF7 };

void runHeadless(benchmark::State& state, bool busy)
{
    Log log;
    RepositoryMemory store("Tumo!");
    Keyboard keyboard(keyboardSize);
    ScreenOffscreen screen(8, homeLabPictureWidth, homeLabScaledHeight);
    // Never started: the fragments are converted and go nowhere.
    SoundDriverWav wav("unused.wav");
    HomeLab machine(&keyboard);
    machine.setSoundDriver(&wav);
    machine.runFrames(10); // the firmware reaches its prompt
    if (busy) {
        for (size_t i = 0; i < busyLoop.size(); ++i)
            machine.mainRam().poke(0x5000 + static_cast<int>(i), busyLoop[i]);
        machine.processor().setPc(0x5000);
    }
    for (auto _ : state)
        machine.runFrame(true);
    const int pc = machine.processor().pc();
    if (busy && (pc < 0x5004 || pc >= 0x5000 + static_cast<int>(busyLoop.size())))
        state.SkipWithError("the processor left the busy loop");
    state.counters["fps"]
        = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["presented"] = screen.presentCount();
}

void BM_HeadlessFramesIdle(benchmark::State& state)
{
    runHeadless(state, false);
}

void BM_HeadlessFramesBusyLoop(benchmark::State& state)
{
    runHeadless(state, true);
}

BENCHMARK(BM_HeadlessFramesIdle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeadlessFramesBusyLoop)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tumo
