// Fuzzes the recordings a replay reads: any file must be refused with a reason
// or read whole, and a recording read must replay on a machine of its kind
// without harm: its start state put in place or refused, its inputs done or
// refused, its key changes handed to the reads, a few frames run.
//
// Every input is tried as it is and once more with its check sum made right,
// so that the fuzzer's changes reach the fields behind it.
//
// Checked: a refused file leaves the recording given as it was and says why;
// one read writes out and reads back to the same; a start state refused
// leaves the machine as it was. The inputs that name tape files are left out,
// so that a run never depends on the files of the host; the tapes keep what
// they record in memory, as a replay's do.
#include "../FuzzCheck.h"
#include "../FuzzFile.h"
#include "app/RunRecording.h"
#include "core/Compress.h"
#include "core/Log.h"
#include "machines/Aircomp.h"
#include "machines/HomeLab.h"
#include "machines/Keyboard.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

using namespace tumo;
using fuzz::check;

namespace {

constexpr uint32_t frameLimit = 8;
constexpr uint32_t sentinelFrames = 0xF00D;

struct Machines {
    Machines()
    {
        homeLab.keepTapesInMemory(true);
        aircomp.keepTapesInMemory(true);
    }
    fuzz::FuzzFolder folder { "replay-folder" };
    Log log;
    Keyboard keys { keyboardSize };
    HomeLab homeLab { &keys };
    Aircomp aircomp { &keys };
};

bool namesTape(MachineInputKind kind)
{
    return kind == MachineInputKind::attachTape || kind == MachineInputKind::createTape;
}

std::vector<uint8_t> stateOf(HomeLab& machine)
{
    std::vector<uint8_t> state;
    machine.saveState(state);
    return state;
}

// Reads a recording and, when it is one, replays the start of it.
void tryRecording(std::span<const uint8_t> bytes)
{
    static Machines machines;
    RunRecording recording;
    recording.frames = sentinelFrames;
    const Result read = decodeRunRecording(bytes, recording);
    if (!read) {
        check(!read.reason().empty());
        check(recording.frames == sentinelFrames && recording.start.empty());
        return;
    }
    RunRecording again;
    check(decodeRunRecording(encodeRunRecording(recording), again).ok());
    check(again.start == recording.start && again.frames == recording.frames
        && again.endCycle == recording.endCycle && again.tapes == recording.tapes
        && again.log.keys == recording.log.keys && again.log.inputs.size() == recording.log.inputs.size());

    HomeLab& machine = recording.machine == 0 ? machines.aircomp : machines.homeLab;
    machine.restart();
    const std::vector<uint8_t> before = stateOf(machine);
    if (!machine.loadState(recording.start, false)) {
        check(stateOf(machine) == before);
        return;
    }
    machine.keyRecorder().replay(recording.log.keys, 0);
    size_t next = 0;
    const std::vector<MachineInput>& inputs = recording.log.inputs;
    for (uint32_t frame = 0; frame < std::min(recording.frames, frameLimit); ++frame) {
        while (next < inputs.size() && inputs[next].cycle <= cycleCount) {
            const MachineInput& input = inputs[next++];
            if (!namesTape(input.kind))
                static_cast<void>(applyMachineInput(machine, input));
        }
        machine.runFrame(false);
    }
    machine.keyRecorder().stopReplay();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tryRecording({ data, size });
    if (size >= 4) {
        std::vector<uint8_t> sealed(data, data + size);
        const uint32_t crc = crc32Of(std::span<const uint8_t>(sealed).first(size - 4));
        for (size_t byte = 0; byte < 4; ++byte)
            sealed[size - 4 + byte] = static_cast<uint8_t>(crc >> (8 * byte));
        tryRecording(sealed);
    }
    return 0;
}
