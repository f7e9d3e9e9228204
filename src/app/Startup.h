// What both front ends build from the command line in the same way.
#pragma once

#include <memory>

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

} // namespace tumo
