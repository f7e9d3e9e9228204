// The headless mode: the machine runs with no
// window and no audio device unless asked, for a given number of frames, fed
// typed text and files from the command line, and leaves its screen as text,
// a screenshot, a snapshot and a WAV file. A run depends on nothing but its
// command line (and the settings file, when one is named), so the same command
// gives the same results byte for byte.
#pragma once

#include "app/CommandLine.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tumo {

class Machine;
class Repository;
class SoundDriver;

// What only the program itself can build: the persistent settings store and
// the audio device driver live outside the emulation library.
struct HeadlessHost {
    std::string version;
    // The store kept in file; null when it cannot be opened.
    std::function<std::unique_ptr<Repository>(const std::string& file)> openSettings;
    // The driver that plays on the host's audio device.
    std::function<std::unique_ptr<SoundDriver>()> openAudio;
    std::FILE* out = stdout;
    std::FILE* err = stderr;
};

// Builds the machine the options ask for and runs it; returns the exit status.
// Writes the help or the version instead when asked.
int runHeadless(const RunOptions& options, const HeadlessHost& host);

// The screen as text: one UTF-8 line per character row, trailing blanks cut.
// HomeLab 4: 32 rows of 64 or 32 columns by the screen mode; Aircomp: 25 rows of 40.
std::string screenText(Machine& machine);

} // namespace tumo
