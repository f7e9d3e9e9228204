// Host time of fast tape loading: a five-minute WAV recording (a long gap,
// then a short BASIC program's record at its end) played to the HomeLab 4
// while its firmware loads, so it reads the input from the first sample to the
// last. The frames run as the window runs them: paced by the synchroniser on
// the host's clock, drawn when it says, the frame hooks after each. The goal
// is under 5 s for the five minutes.
#include "app/Application.h"
#include "app/Commands.h"
#include "app/RunDriver.h"
#include "app/Sync.h"
#include "app/TapeWatch.h"
#include "config/Repository.h"
#include "core/Log.h"
#include "machines/HomeLab.h"
#include "machines/KeyboardMerged.h"
#include "machines/KeyboardTypist.h"
#include "machines/ScreenText.h"
#include "tape/Tape.h"
#include "tape/TapeImage.h"
#include "video/Screen.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace tumo {
namespace {

namespace fs = std::filesystem;

class BenchApplication final : public Application {
public:
    int run() override { return 0; }
};

void runFrames(HomeLab& machine, KeyboardTypist& typist, Sync& sync, int frames)
{
    for (int frame = 0; frame < frames; ++frame) {
        const bool draw = sync.pace(false);
        typist.frame();
        machine.runFrame(draw);
        VblankHook::runAll();
    }
}

// Records the program to a raw image, then writes its signal at the end of a
// WAV file of minutes length.
bool makeRecording(const fs::path& wav, int minutes, Sync& sync)
{
    const fs::path raw = fs::temp_directory_path() / "tumo-bench-record.raw";
    {
        KeyboardMerged keyboard;
        HomeLab machine(&keyboard);
        KeyboardTypist typist(keyboard);
        std::ofstream(raw, std::ios::binary).flush();
        if (!machine.createTape(raw.string()))
            return false;
        Tape::instance()->record();
        runFrames(machine, typist, sync, 60);
        if (!typist.type(U"10 PRINT 6*7\nSAVE \"P\"\n"))
            return false;
        runFrames(machine, typist, sync, 700);
        machine.closeTape();
    }
    std::ifstream in(raw, std::ios::binary);
    const std::vector<uint8_t> record { std::istreambuf_iterator<char>(in), {} };
    fs::remove(raw);
    if (record.empty())
        return false;
    TapeImageWav image;
    if (!image.openForWriting(wav.string()))
        return false;
    const size_t length = static_cast<size_t>(minutes) * 60 * Tape::sampleRate;
    if (record.size() >= length)
        return false;
    const size_t gap = length - record.size();
    int bit = -1;
    for (size_t index = 0; index < length; ++index) {
        const int level = index >= gap && record[index - gap] > 128 ? 1 : 0;
        if (level != bit) {
            image.write(static_cast<int32_t>(index), level);
            bit = level;
        }
    }
    image.write(static_cast<int32_t>(length), bit);
    return image.close().ok();
}

void BM_FastTapeLoadingFiveMinuteWav(benchmark::State& state)
{
    Log log;
    RepositoryMemory store("Tumo!");
    ScreenOffscreen screen(1, homeLabPictureWidth, homeLabScaledHeight);
    SyncClockSteady clock;
    Sync sync(clock, 60);
    ShellSettings settings;
    BenchApplication app;
    const fs::path wav = fs::temp_directory_path() / "tumo-bench-five-minutes.wav";
    // Recording runs at maximum speed too.
    sync.setWarpMode(1);
    if (!makeRecording(wav, 5, sync)) {
        state.SkipWithError("the recording could not be made");
        return;
    }
    sync.setWarpMode(0);
    sync.setLimitSpeed(50);
    TapeWatch watch(sync, settings, app);
    int fastFrames = 0, frames = 0;
    std::string counter;
    bool loaded = false;
    for (auto _ : state) {
        KeyboardMerged keyboard;
        HomeLab machine(&keyboard);
        KeyboardTypist typist(keyboard);
        // Keys typed before the firmware has booted are lost, as in the
        // headless run; the boot is not part of the loading time.
        sync.setWarpMode(1);
        runFrames(machine, typist, sync, bootFrames);
        sync.setWarpMode(0);
        if (!machine.attachTape(wav.string()) || !typist.type(U"LOAD\n")) {
            state.SkipWithError("the tape did not attach");
            break;
        }
        Tape& tape = *Tape::instance();
        tape.play();
        sync.reset();
        fastFrames = frames = 0;
        // Until the load is over: fast, then no longer.
        while ((fastFrames == 0 || watch.fast()) && frames < 20000) {
            runFrames(machine, typist, sync, 1);
            ++frames;
            fastFrames += watch.fast() ? 1 : 0;
        }
        counter = tapeTime(tape.counter().value);
        loaded = screenText(machine).find("Found: P") != std::string::npos;
    }
    if (!loaded)
        state.SkipWithError("the program did not load");
    fs::remove(wav);
    state.counters["frames"] = frames;
    state.counters["fast_frames"] = fastFrames;
    state.SetLabel("tape at " + counter);
}

BENCHMARK(BM_FastTapeLoadingFiveMinuteWav)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace tumo
