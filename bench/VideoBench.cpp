// The cost of drawing one frame's picture of the HomeLab 4 into an off-screen
// renderer that does not scale by itself (384 rows), at depth 8 with the blur
// off and at depth 1: with the screen unchanged since the last frame, with one
// row of text changed (a line being typed or printed), and with every cell
// changed; in the 64-column mode and in the 32-column one (every pixel
// doubled). The goal is at most 20 microseconds a frame.
#include "machines/HomeLab.h"
#include "machines/Keyboard.h"
#include "video/Screen.h"

#include <benchmark/benchmark.h>

namespace tumo {
namespace {

enum Change { unchanged = 0, oneRow = 1, everyCell = 2 };

void drawFrames(benchmark::State& state, int depth)
{
    const auto change = static_cast<Change>(state.range(0));
    Keyboard keyboard(keyboardSize);
    HomeLab machine(&keyboard);
    machine.setScreenMode(state.range(1) == 32 ? 1 : 0);
    ScreenOffscreen screen(depth, homeLabPictureWidth, homeLabScaledHeight);
    HomeLabVideoRam& video = machine.video();
    for (int cell = 0; cell < HomeLabVideoRam::cellCount; ++cell)
        video.poke(cell, 'A' + cell % 26);
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        if (change == oneRow) {
            for (int column = 0; column < 64; ++column)
                video.poke(5 * 64 + column, '0' + (frame + column) % 10);
        } else if (change == everyCell) {
            for (int cell = 0; cell < HomeLabVideoRam::cellCount; ++cell)
                video.poke(cell, frame + cell);
        }
        if (depth == 1)
            machine.renderMono();
        else
            machine.renderBytes();
        benchmark::DoNotOptimize(screen.buffer().data());
    }
}

void BM_DrawFrameDepth8(benchmark::State& state)
{
    drawFrames(state, 8);
}

void BM_DrawFrameDepth1(benchmark::State& state)
{
    drawFrames(state, 1);
}

// Each kind of change in either column mode.
void frameCases(benchmark::internal::Benchmark* bench)
{
    bench->ArgsProduct({ { unchanged, oneRow, everyCell }, { 64, 32 } })
        ->ArgNames({ "change", "columns" })
        ->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_DrawFrameDepth8)->Apply(frameCases);
BENCHMARK(BM_DrawFrameDepth1)->Apply(frameCases);

} // namespace
} // namespace tumo
