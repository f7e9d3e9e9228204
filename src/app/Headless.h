// The program's command line and its headless mode: the machine runs with no
// window and no audio device unless asked, for a given number of frames, fed
// typed text and files from the command line, and leaves its screen as text,
// a screenshot, a snapshot and a WAV file. A run depends on nothing but its
// command line (and the settings file, when one is named), so the same command
// gives the same results byte for byte.
#pragma once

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

// Exit statuses.
constexpr int exitSuccess = 0;
constexpr int exitFailure = 1; // a file operation failed, or --until-text never matched
constexpr int exitUsage = 2; // an unknown or malformed option, or a missing file

struct HeadlessOptions {
    bool help = false;
    bool version = false;
    bool headless = false;

    // The options the machine and the entry look up by key, as the text the
    // command-line parser takes: -aircomp, -tape:"FILE", -systemrom:"FILE", -charrom:"FILE".
    std::string parserText;
    std::string settingsFile;

    int memorySetup = -1; // a HomeLab memory setup index; -1 keeps the stored one
    int columns = 0; // 64 or 32; 0 keeps the stored screen mode
    std::string loadSnapshot;
    std::string autostart;
    bool play = false;
    std::string record;  // a tape to create and record onto
    std::u32string typed;
    bool typing = false;
    int frames = 250;
    bool framesGiven = false; // the window runs until closed unless --frames is given
    bool untilGiven = false;
    std::string untilText;
    bool realtime = false;
    bool audio = false;
    std::string audioWav;
    bool monitor = false;
    std::vector<uint16_t> breakpoints;
    std::string screenshot;
    std::string saveSnapshot;
    bool printScreen = false;
};

// Reads the POSIX argument list (without the program name) into options. The
// forms -aircomp, -tape:FILE, -systemrom:FILE and -charrom:FILE, their POSIX
// spellings and bare file names end up in options.parserText or the file
// fields. Every file the run will read must exist and be readable, and the
// Aircomp refuses what only the HomeLab 4 has. False with a one-line reason in
// error for anything malformed.
[[nodiscard]] bool parseCommandLine(
    std::span<const char* const> arguments, HeadlessOptions& options, std::string& error);

// One line per option.
std::string usageText();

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
int runHeadless(const HeadlessOptions& options, const HeadlessHost& host);

// The screen as text: one UTF-8 line per character row, trailing blanks cut.
// HomeLab 4: 32 rows of 64 or 32 columns by the screen mode; Aircomp: 25 rows of 40.
std::string screenText(Machine& machine);

} // namespace tumo
