// What both front ends build from the command line in the same way.
#pragma once

#include <memory>
#include <string>

namespace tumo {

class CmdLineParser;
class HomeLab;
class Input;
struct HeadlessOptions;
struct TypistLayout;

// Frames the firmware needs from power-on to its prompt, before it reads the keyboard.
inline constexpr int bootFrames = 10;

// The machine the command line names: an Aircomp for "aircomp", else a HomeLab 4,
// reading keyboard.
std::unique_ptr<HomeLab> buildMachine(const CmdLineParser& parser, Input* keyboard);

// The keys the machine's typist presses for each character.
const TypistLayout& typistLayout(HomeLab& machine);

// The memory setup (restarting the machine) and the screen mode the options ask for.
void applyMachineOptions(const HeadlessOptions& options, HomeLab& machine);

// Every output file the options name, checked before the run so that a long
// run cannot end in a failure known at its start. 0 when all are usable; else
// the exit status (2 when two options name one file, which would overwrite
// each other; 1 for a file that cannot be written) and the line saying why.
int checkOutputs(const HeadlessOptions& options, std::string& problem);

// Saves the machine's picture as a renderer that does not scale shows it: one
// bit a pixel, as the window draws it, unless the blur needs the grey levels
// (the Aircomp has only the byte renderer). False when it cannot be written.
bool saveMachineScreenshot(HomeLab& machine, const std::string& path);

} // namespace tumo
