// What both front ends build from the command line in the same way.
#pragma once

#include <memory>
#include <string>

namespace tumo {

class CmdLineParser;
class HomeLab;
class Input;
struct HeadlessOptions;

// The machine the command line names: an Aircomp for "aircomp", else a HomeLab 4,
// reading keyboard.
std::unique_ptr<HomeLab> buildMachine(const CmdLineParser& parser, Input* keyboard);

// The memory setup (restarting the machine) and the screen mode the options ask for.
void applyMachineOptions(const HeadlessOptions& options, HomeLab& machine);

// Every output file the options name, checked before the run so that a long
// run cannot end in a failure known at its start. 0 when all are usable; else
// the exit status (2 when two options name one file, which would overwrite
// each other; 1 for a file that cannot be written) and the line saying why.
int checkOutputs(const HeadlessOptions& options, std::string& problem);

} // namespace tumo
