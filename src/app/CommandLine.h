// The program's command line: every option declared once, in one table, with
// its help line, its parse and its effect on the run's options. Parsing does
// everything that needs no machine (syntax, values, files that must exist,
// combinations the Aircomp cannot serve), so a run that starts has options
// that hold together.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tumo {

// Exit statuses.
constexpr int exitSuccess = 0;
constexpr int exitFailure = 1; // a file operation failed, or --until-text never matched
constexpr int exitUsage = 2; // an unknown or malformed option, or a missing file

// What the command line asks of a run, in either front end.
struct RunOptions {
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
    std::string record; // a tape to create and record onto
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
    std::span<const char* const> arguments, RunOptions& options, std::string& error);

// One line per option.
std::string usageText();

} // namespace tumo
