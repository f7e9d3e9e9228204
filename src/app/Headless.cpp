// The headless front end: the settings store, the sound device when asked, the
// monitor on the terminal, and the loop that paces the run driver's frames.
#include "app/Headless.h"

#include "app/Application.h"
#include "app/Report.h"
#include "app/RunDriver.h"
#include "config/Properties.h"
#include "config/Repository.h"
#include "core/ReplaceFile.h"
#include "debugger/Console.h"
#include "debugger/Monitor.h"
#include "firmware/Firmware.h"
#include "machines/HomeLab.h"
#include "sound/SoundDriver.h"

#include <chrono>
#include <optional>
#include <thread>

namespace tumo {

namespace {

constexpr std::chrono::microseconds framePeriod { 20'000 };

} // namespace

int runHeadless(const RunOptions& options, const HeadlessHost& host)
{
    auto fail = [&](const std::string& line) {
        reportLine(host.err, line);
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

    std::string problem;
    if (const int status = checkOutputs(options, problem); status != exitSuccess) {
        fail(problem);
        return status;
    }

    // The process's services, in the order of start-up: the settings store, the
    // application's own setting, the machine.
    std::unique_ptr<Repository> store;
    if (options.settingsFile.empty()) {
        store = std::make_unique<RepositoryMemory>(programTitle);
    } else {
        Result opened = Result::failure("it cannot be used");
        if (host.openSettings)
            store = host.openSettings(options.settingsFile, opened);
        // The file named is not one the program may use: a malformed command line.
        if (!store) {
            fail("settings file '" + options.settingsFile + "': " + opened.reason());
            return exitUsage;
        }
    }
    PropInt<pnSaveSettingsOnExit, 1> saveSettingsOnExit;
    // Built before the machine, so that it goes after it.
    std::unique_ptr<SoundDriver> audio;
    RunDriver driver(options, { host.out, host.err, nullptr, nullptr });
    if (const int status = driver.build(); status != exitSuccess)
        return status;
    HomeLab& machine = driver.machine();

    const bool paced = options.realtime || options.audio;
    if (options.audio) {
        Result started = Result::failure("there is no audio driver");
        if (host.openAudio)
            audio = host.openAudio(started);
        if (!started)
            fail("no audio device could be opened (" + started.reason() + "); running without sound");
        machine.setSoundDriver(audio.get());
    }
    std::unique_ptr<Monitor> monitor;
    if (options.monitor || !options.breakpoints.empty()) {
        monitor = std::make_unique<Monitor>(
            std::make_unique<ConsoleStdio>(stdin, host.out), &machine, machine.cpu());
        driver.setMonitor(monitor.get());
    }
    if (const int status = driver.start(); status != exitSuccess)
        return status;

    auto due = std::chrono::steady_clock::now();
    while (!driver.done()) {
        if (paced) {
            std::this_thread::sleep_until(due);
            due += framePeriod;
        }
        driver.frame(false);
    }
    const bool save = !options.settingsFile.empty() && saveSettingsOnExit.value();
    return driver.finish(save ? std::optional(options.settingsFile) : std::nullopt);
}

} // namespace tumo
