// The headless mode: the machine runs with no window and no audio device
// unless asked, for a given number of frames, as fast as the host allows or at
// real speed. The run itself is the run driver's, as in the window; this front
// end only paces its frames. A run depends on nothing but its command line (and
// the settings file, when one is named), so the same command gives the same
// results byte for byte.
#pragma once

#include "app/CommandLine.h"
#include "core/Result.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace tumo {

class Repository;
class SoundDriver;

// What only the program itself can build: the persistent settings store and
// the audio device driver live outside the emulation library.
struct HeadlessHost {
    std::string version;
    // The store kept in file; null, with the reason in opened, when it cannot be used.
    std::function<std::unique_ptr<Repository>(const std::string& file, Result& opened)> openSettings;
    // The driver that plays on the host's audio device, started, with how the start went.
    std::function<std::unique_ptr<SoundDriver>(Result& started)> openAudio;
    std::FILE* out = stdout;
    std::FILE* err = stderr;
};

// Builds the machine the options ask for and runs it; returns the exit status.
// Writes the help or the version instead when asked.
int runHeadless(const RunOptions& options, const HeadlessHost& host);

} // namespace tumo
