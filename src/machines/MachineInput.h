// What reaches the machine from outside while it runs, as values stamped with
// the cycle count at which the machine met them: the key matrix changes it
// read, and the operations done on it between frames (reset, memory setup,
// ROMs, the tape and its controls, a state put in place whole). The emulation
// is deterministic, so a start state and these are a run: the history for
// stepping back and the recordings of a run are lists of them.
#pragma once

#include "core/Digest.h"
#include "core/Result.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tumo {

class HomeLab;

// A matrix key the machine read with a new state. ordinal counts the keyboard
// reads made at the same cycle count before this one (one instruction reads
// several keys), so that a replay gives the change to the very read that saw it.
struct KeyChange {
    uint64_t cycle = 0;
    uint16_t ordinal = 0;
    uint8_t key = 0;
    uint8_t down = 0;

    bool operator==(const KeyChange&) const = default;
};

// The operations, numbered as recordings store them.
enum class MachineInputKind : uint8_t {
    reset = 1,
    restart = 2,
    resetCpu = 3,
    memorySetup = 4, // value: the setup's index
    systemRom = 5, // data: the ROM's cells after the load
    characterRom = 6, // data: the character set's cells
    screenMode = 7, // value: 1 in 32 columns
    attachTape = 8, // path; digest of the file as it was attached
    createTape = 9, // path
    closeTape = 10,
    tapeMotor = 11, // value: 1 running
    tapeRewind = 12,
    tapeLevel = 13, // value: the comparator level
    state = 14, // data: the whole machine state (HomeLab::saveState)
};
inline constexpr int machineInputKinds = 14;

struct MachineInput {
    uint64_t cycle = 0;
    MachineInputKind kind = MachineInputKind::reset;
    int32_t value = 0;
    std::string path;
    FileDigest digest;
    std::vector<uint8_t> data;
};

// Told of every input as the machine takes it.
class MachineInputListener {
public:
    virtual ~MachineInputListener() = default;
    virtual void keyChanged(const KeyChange& change) = 0;
    virtual void machineInput(const MachineInput& input) = 0;
};

// Does to the machine what input did (telling its listener, as the operation
// always does). A failure when a tape's file is missing or is not the file the
// input was taken with, or a state does not load.
Result applyMachineInput(HomeLab& machine, const MachineInput& input);

} // namespace tumo
