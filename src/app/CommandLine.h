// The program's command line: every option declared once, in one table, with
// its help line, its parse and its effect on the run's options. Parsing does
// everything that needs no machine (syntax, values, files that must exist,
// combinations the Aircomp cannot serve), so a run that starts has options
// that hold together.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tumo {

// Exit statuses.
constexpr int exitSuccess = 0;
constexpr int exitFailure = 1; // a file operation failed, or the screen never showed a text
constexpr int exitUsage = 2; // an unknown or malformed option, or a missing file

// One step of a script: text to type, a text the screen must show before
// the steps after it, or a step back in the run's history. Steps run in the
// order of their options.
struct ScriptStep {
    enum class Kind { type, wait, back };
    Kind kind = Kind::type;
    std::u32string typed; // what a type step types
    std::string shown; // what a wait step waits for
    int seconds = 0; // how far a back step goes
};

// What the command line asks of a run, in either front end. The machine's
// choices hold for this run only and are never stored as settings.
struct RunOptions {
    bool help = false;
    bool version = false;
    bool headless = false;
    // The parse failed on the FILE named without an option (as the desktop
    // entry names it): it does not exist or cannot be read.
    bool fileFailed = false;
    std::string settingsFile;

    // The machine: what is not given comes from the settings.
    bool aircomp = false;
    std::optional<std::string> systemRom; // given; empty: the built-in one
    std::optional<std::string> characterRom;
    int memorySetup = -1; // a HomeLab memory setup index; -1 keeps the stored one
    int columns = 0; // 64 or 32; 0 keeps the stored screen mode

    // The files opened at the start.
    std::string loadSnapshot;
    std::string autostart;
    std::string tape;
    bool play = false;
    std::string record; // a tape to create and record onto

    std::vector<ScriptStep> script;
    int frames = 250;
    bool framesGiven = false; // the window runs until closed unless --frames is given
    bool untilGiven = false;
    std::string untilText;
    bool realtime = false;
    bool audio = false;
    bool monitor = false;
    std::vector<uint16_t> breakpoints;
    // The history for stepping back (the window keeps one unless its setting
    // says no), and a recording of the run to make or to replay.
    bool history = false;
    std::string recordRun;
    std::string replay;

    // The outputs, written at the end.
    std::string audioWav;
    std::string screenshot;
    std::string saveSnapshot;
    std::string transcript;
    bool printScreen = false;
};

// Reads the POSIX argument list (without the program name) into options. The
// original forms -aircomp, -tape:FILE, -systemrom:FILE and -charrom:FILE, their
// POSIX spellings and bare file names end up in the same fields. Every file the
// run will read must exist and be readable, and the Aircomp refuses what only
// the HomeLab 4 has. False with a one-line reason in error for anything
// malformed.
[[nodiscard]] bool parseCommandLine(
    std::span<const char* const> arguments, RunOptions& options, std::string& error);

// One line per option.
std::string usageText();

} // namespace tumo
