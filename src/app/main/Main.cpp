// The program's entry. The log comes first, as every other part writes to it;
// the command line decides the rest: the window, or with --headless none.
#include "app/CommandLine.h"
#include "app/Headless.h"
#include "app/Report.h"
#include "app/qt/ApplicationGuiQt.h"
#include "config/Repository.h"
#include "core/Log.h"
#include "core/ReplaceFile.h"
#include "sound/SoundSource.h"
#include "sound/sdl/SoundDriverSdl.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <string>

int main(int argc, char** argv)
{
    using namespace tumo;
    // Before anything opens a file that could take a closed stream's place.
    openClosedStandardStreams();
    Log log;
    // A write past the file-size limit fails as any write does, and is
    // reported; a run ended by a signal leaves no temporary file behind.
    handleFileSignals();

    RunOptions options;
    std::string error;
    if (!parseCommandLine(
            std::span<const char* const>(argv + 1, static_cast<size_t>(argc > 0 ? argc - 1 : 0)), options,
            error)) {
        reportLine(stderr, error);
        // Started from the desktop (a window run with only its file), nobody
        // reads standard error: a box says it too.
        if (options.fileFailed && !options.headless && !options.framesGiven && !options.untilGiven)
            showStartFailure(error, argc, argv);
        return exitUsage;
    }

    if (!options.headless && !options.help && !options.version)
        return runDesktop(options, argc, argv);

    HeadlessHost host;
    host.version = TUMO_VERSION;
    host.openSettings = openRegistry;
    host.openAudio = [](Result& started) -> std::unique_ptr<SoundDriver> {
        auto driver = std::make_unique<SoundDriverSdlQueue>(SoundSource::hostRate, 20);
        started = driver->start();
        return driver;
    };
    // Running out of memory is a failure like any other, not an abort.
    try {
        return runHeadless(options, host);
    } catch (const std::bad_alloc&) {
        std::fputs("tumo: out of memory\n", stderr);
        return exitFailure;
    }
}
