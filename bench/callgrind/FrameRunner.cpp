// tumo-bench-frames: the runs that host-instructions.sh counts under callgrind.
//
//   tumo-bench-frames homelab FRAMES   the HomeLab 4 idling at its prompt
//   tumo-bench-frames aircomp FRAMES   the Aircomp idling in its screen editor
//   tumo-bench-frames count PROGRAM.COM TSTATES
//
// The machines boot first, uncounted; then runMeasuredFrames, the function
// callgrind is told to count, runs FRAMES frames, each drawn into an 8-bit
// off-screen picture and its sound converted for a WAV driver that never
// writes, as the headless program runs them. count prints how many
// instructions the processor executes in the first TSTATES T-states of a CP/M
// program, stepping it one instruction at a time.
#include "CpmSystem.h"
#include "config/Repository.h"
#include "core/Log.h"
#include "machines/Aircomp.h"
#include "machines/HomeLab.h"
#include "machines/Keyboard.h"
#include "sound/SoundDriverWav.h"
#include "video/Screen.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace tumo {

// Not in line and not in an anonymous namespace, so that callgrind's
// --toggle-collect finds it under its plain name.
[[gnu::noinline]] void runMeasuredFrames(HomeLab& machine, long frames)
{
    for (long frame = 0; frame < frames; ++frame)
        machine.runFrame(true);
}

namespace {

constexpr int bootFrames = 50;

bool parseCount(const char* text, unsigned long long& value)
{
    auto [end, error] = std::from_chars(text, text + std::strlen(text), value);
    return error == std::errc() && *end == '\0' && value > 0;
}

int runMachine(bool aircomp, long frames)
{
    Log log;
    RepositoryMemory store("Tumo!");
    Keyboard keyboard(keyboardSize);
    SoundDriverWav wav("unused.wav");
    if (aircomp) {
        ScreenOffscreen screen(8, Aircomp::pictureWidth, Aircomp::pictureHeight);
        Aircomp machine(&keyboard);
        machine.setSoundDriver(&wav);
        machine.runFrames(bootFrames);
        runMeasuredFrames(machine, frames);
    } else {
        ScreenOffscreen screen(8, homeLabPictureWidth, homeLabScaledHeight);
        HomeLab machine(&keyboard);
        machine.setSoundDriver(&wav);
        machine.runFrames(bootFrames);
        runMeasuredFrames(machine, frames);
    }
    return 0;
}

int countInstructions(const char* path, unsigned long long tstates)
{
    CpmSystem system([](std::string_view) {});
    std::string error;
    if (!system.loadFile(path, error)) {
        std::fprintf(stderr, "tumo-bench-frames: %s\n", error.c_str());
        return 2;
    }
    const uint64_t start = cycleCount;
    unsigned long long instructions = 0;
    while (cycleCount - start < tstates && !system.finished()) {
        system.cpu().step();
        ++instructions;
    }
    if (cycleCount - start != tstates) {
        std::fprintf(stderr, "tumo-bench-frames: no instruction ends after exactly %llu T-states\n", tstates);
        return 1;
    }
    std::printf("%llu\n", instructions);
    return 0;
}

} // namespace
} // namespace tumo

int main(int argc, char** argv)
{
    unsigned long long count = 0;
    if (argc == 3 && (std::string_view(argv[1]) == "homelab" || std::string_view(argv[1]) == "aircomp")
        && tumo::parseCount(argv[2], count))
        return tumo::runMachine(std::string_view(argv[1]) == "aircomp", static_cast<long>(count));
    if (argc == 4 && std::string_view(argv[1]) == "count" && tumo::parseCount(argv[3], count))
        return tumo::countInstructions(argv[2], count);
    std::fprintf(stderr,
        "usage: tumo-bench-frames homelab|aircomp FRAMES\n"
        "       tumo-bench-frames count PROGRAM.COM TSTATES\n");
    return 2;
}
