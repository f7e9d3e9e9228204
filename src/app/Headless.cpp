// The headless run: it builds the process's services in start-up order,
// applies the options in a fixed order and reports the first failure of each
// file operation as one line.
#include "app/Headless.h"
#include "app/Application.h"
#include "app/Startup.h"
#include "config/CmdLineParser.h"
#include "config/Properties.h"
#include "config/Repository.h"
#include "core/ReplaceFile.h"
#include "debugger/Console.h"
#include "debugger/Monitor.h"
#include "firmware/Firmware.h"
#include "machines/Aircomp.h"
#include "machines/HomeLab.h"
#include "machines/Keyboard.h"
#include "machines/KeyboardTypist.h"
#include "machines/ScreenText.h"
#include "sound/SoundDriverWav.h"

#include <chrono>
#include <thread>

namespace tumo {

namespace {

constexpr std::chrono::microseconds framePeriod { 20'000 };

} // namespace

std::string screenText(Machine& machine)
{
    std::string text;
    if (auto* aircomp = dynamic_cast<Aircomp*>(&machine)) {
        std::span<const uint8_t> cells(aircomp->aircompVideo().storage(0), 0x400);
        for (int row = 0; row < 25; ++row)
            text += aircompRowText(cells, row) + "\n";
        return text;
    }
    auto& homeLab = dynamic_cast<HomeLab&>(machine);
    std::span<const uint8_t> cells(homeLab.video().storage(0), HomeLabVideoRam::cellCount);
    for (int row = 0; row < 32; ++row)
        text += homeLabRowText(cells, row, homeLab.screenMode() != 0) + "\n";
    return text;
}

int runHeadless(const RunOptions& options, const HeadlessHost& host)
{
    auto fail = [&](const std::string& line) {
        std::fprintf(host.err, "tumo: %s\n", line.c_str());
        return exitFailure;
    };
    // Output that did not arrive is a failure, as with the standard tools.
    auto delivered = [&](int status) {
        std::string reason;
        return flushedCleanly(host.out, reason) ? status : fail("standard output: " + reason);
    };
    if (options.help) {
        std::fputs(usageText().c_str(), host.out);
        return delivered(exitSuccess);
    }
    if (options.version) {
        std::fprintf(host.out, "Tumo %s (firmware %.*s)\n", host.version.c_str(),
            static_cast<int>(firmware::version.size()), firmware::version.data());
        return delivered(exitSuccess);
    }
    // The failure of a machine operation, with the reason it logged when there is one.
    auto failed = [&](const std::string& what, size_t mark, const char* fallback) {
        return fail(failureLine(what, mark, fallback));
    };

    std::string problem;
    if (const int status = checkOutputs(options, problem); status != exitSuccess) {
        fail(problem);
        return status;
    }

    // The process's services, in the order of start-up: the settings store, the
    // application's own setting, the command line, the keyboard, the machine.
    std::unique_ptr<Repository> store;
    if (options.settingsFile.empty()) {
        store = std::make_unique<RepositoryMemory>(programTitle);
    } else {
        const size_t mark = logMark();
        if (host.openSettings)
            store = host.openSettings(options.settingsFile);
        // The file named is not one the program may use: a malformed command line.
        if (!store && failed("settings file '" + options.settingsFile + "'", mark, "cannot be used"))
            return exitUsage;
    }
    PropInt<pnSaveSettingsOnExit, 1> saveSettingsOnExit;
    CmdLineParser parser(options.parserText, false);
    Keyboard keyboard(keyboardSize);

    std::unique_ptr<SoundDriver> audio;
    std::unique_ptr<SoundDriverWav> wav;
    std::unique_ptr<HomeLab> machine = buildMachine(parser, &keyboard);

    const bool paced = options.realtime || options.audio;
    if (options.audio) {
        if (host.openAudio)
            audio = host.openAudio();
        if (!audio || !audio->isActive())
            std::fprintf(host.err, "tumo: no audio device could be opened; running without sound\n");
        machine->setSoundDriver(audio.get());
    } else if (!options.audioWav.empty()) {
        wav = std::make_unique<SoundDriverWav>(options.audioWav);
        const size_t mark = logMark();
        if (!wav->start())
            return failed("sound file '" + options.audioWav + "'", mark, "cannot be written");
        machine->setSoundDriver(wav.get());
    }

    auto due = std::chrono::steady_clock::now();
    auto advance = [&](KeyboardTypist* typist) {
        if (paced) {
            std::this_thread::sleep_until(due);
            due += framePeriod;
        }
        if (typist)
            typist->frame();
        machine->runFrame(false);
    };

    applyMachineOptions(options, *machine);

    StartupFiles files;
    auto boot = [&]() {
        for (int frame = 0; frame < bootFrames; ++frame)
            advance(nullptr);
    };
    if (!openStartupFiles(options, parser, *machine, boot, files, problem))
        return fail(problem);

    KeyboardTypist typist(keyboard, typistLayout(*machine));
    typist.setResetHandler([&machine]() { machine->reset(); });
    if (options.typing)
        (void)typist.type(options.typed); // every character was checked while parsing
    const int typingStart = files.booted ? 0 : bootFrames;

    std::unique_ptr<Monitor> monitor;
    if (options.monitor || !options.breakpoints.empty()) {
        monitor = std::make_unique<Monitor>(
            std::make_unique<ConsoleStdio>(stdin, host.out), machine.get(), machine->cpu());
        for (uint16_t address : options.breakpoints)
            (void)monitor->breakpoints().addBreakpoint(address, *monitor, *machine->cpu());
        if (options.monitor)
            monitor->enter(nullptr);
    }

    auto shows = [&]() { return screenText(*machine).find(options.untilText) != std::string::npos; };
    bool found = options.untilGiven && shows();
    int framesRun = 0;
    for (; framesRun < options.frames && !found; ++framesRun) {
        advance(options.typing && framesRun >= typingStart ? &typist : nullptr);
        found = options.untilGiven && shows();
    }
    if (found) // the frame tells how long the machine took, e.g. for a benchmark
        std::fprintf(
            host.err, "tumo: the screen showed '%s' at frame %d\n", options.untilText.c_str(), framesRun);

    int status = exitSuccess;
    if (options.untilGiven && !found)
        status = fail("the screen did not show '" + options.untilText + "' within "
            + std::to_string(options.frames) + " frames");

    if (!writeRunOutputs(options, *machine, wav.get(), files, [&](const std::string& line) { fail(line); }))
        status = exitFailure;
    if (options.printScreen)
        std::fputs(screenText(*machine).c_str(), host.out);
    if (!options.settingsFile.empty() && saveSettingsOnExit.value() && !saveAll())
        status = fail("settings file '" + options.settingsFile + "': cannot be written");
    return delivered(status);
}

} // namespace tumo
