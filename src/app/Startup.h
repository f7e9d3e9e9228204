// What both front ends build from the command line in the same way.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace tumo {

class CmdLineParser;
class HomeLab;
class Input;
class SoundDriverWav;
struct RunOptions;
struct TypistLayout;

// Frames the firmware needs from power-on to its prompt, before it reads the keyboard.
inline constexpr int bootFrames = 10;

// The machine the command line names: an Aircomp for "aircomp", else a HomeLab 4,
// reading keyboard.
std::unique_ptr<HomeLab> buildMachine(const CmdLineParser& parser, Input* keyboard);

// The keys the machine's typist presses for each character.
const TypistLayout& typistLayout(HomeLab& machine);

// The memory setup (restarting the machine) and the screen mode the options ask for.
void applyMachineOptions(const RunOptions& options, HomeLab& machine);

// Every output file the options name, checked before the run so that a long
// run cannot end in a failure known at its start. 0 when all are usable; else
// the exit status (2 when two options name one file, which would overwrite
// each other; 1 for a file that cannot be written) and the line saying why.
int checkOutputs(const RunOptions& options, std::string& problem);

// Saves the machine's picture as a renderer that does not scale shows it: one
// bit a pixel, as the window draws it, unless the blur needs the grey levels
// (the Aircomp has only the byte renderer). False when it cannot be written.
bool saveMachineScreenshot(HomeLab& machine, const std::string& path);

// The log's length now: a failure's reason is what the log got after it.
size_t logMark();

// The last line the log got since mark: the reason an operation gave for
// failing, or empty.
std::string logReasonSince(size_t mark);

// "what: reason" for a failed operation, fallback when the log got no reason.
std::string failureLine(const std::string& what, size_t mark, const char* fallback);

// What opening the command line's files left for the run.
struct StartupFiles {
    bool booted = false; // a snapshot or an autostart set the machine going
    size_t recordMark = 0; // the log's mark from before the recording began
};

// Gives the machine the files the options name, in this order: the snapshot
// (after boot, which runs the frames the firmware needs to come up), the
// autostart, the tape (played when asked) and the tape to record onto. Stops
// at the first that fails: false, with the line saying why in problem.
bool openStartupFiles(const RunOptions& options, const CmdLineParser& parser, HomeLab& machine,
    const std::function<void()>& boot, StartupFiles& files, std::string& problem);

// Writes what the options ask for at the end of the run: the screenshot, the
// recording (closing its tape), the snapshot and the sound file, when wav is
// given. Every failure is one line to fail; false when any failed.
bool writeRunOutputs(const RunOptions& options, HomeLab& machine, SoundDriverWav* wav,
    const StartupFiles& files, const std::function<void(const std::string&)>& fail);

} // namespace tumo
