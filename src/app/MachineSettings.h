// The machine's stored settings: the HomeLab 4's memory setup and screen mode,
// the user's own ROM and character set files, and whether the window keeps
// the run's history. A run starts from them, under
// what the command line gives for that run only (which is never stored); the
// menu commands change them.
#pragma once

#include "config/Properties.h"

namespace tumo {

struct MachineSettings {
    PropInt<pnHomelabScreenMode, 0> screenMode;
    PropInt<pnHomeLabMemSetup, 0> memorySetup;
    PropString<pnHomeLabSystemROM> systemRom;
    PropString<pnHomeLabCharROM> characterRom;
    PropInt<pnHistory, 1> history;
};

} // namespace tumo
