// Where the machine's inputs go while a run keeps them: one journal, told by
// the machine, hands each input to the logs that want it (the history, a
// recording) and numbers them, keys and operations apart, from the start of
// the run. The numbers tie the logs together: a place in the run is a frame
// and the two counts at its start.
#pragma once

#include "machines/MachineInput.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tumo {

// The counts of inputs taken before a place in the run.
struct InputCounts {
    uint64_t keys = 0;
    uint64_t inputs = 0;

    bool operator==(const InputCounts&) const = default;
};

// A stretch of the run's inputs: the entries numbered from first on.
struct InputLog {
    InputCounts first;
    std::vector<KeyChange> keys;
    std::vector<MachineInput> inputs;

    InputCounts end() const { return { first.keys + keys.size(), first.inputs + inputs.size() }; }
    // Drops the entries numbered from counts on.
    void cut(InputCounts counts);
    // Drops the entries numbered before counts.
    void dropBefore(InputCounts counts);
    void clear(InputCounts start);
    // The memory the entries take.
    size_t bytes() const;
};

class RunJournal final : public MachineInputListener {
public:
    // Key changes a frame may bring without the logs growing inside it.
    static constexpr size_t keysPerFrame = 4096;

    void keyChanged(const KeyChange& change) override;
    void machineInput(const MachineInput& input) override;

    void addLog(InputLog& log);
    void removeLog(InputLog& log);
    // Muted, inputs are neither counted nor kept: the history is putting back
    // what it holds already.
    void setMuted(bool on) { muted = on; }
    bool isMuted() const { return muted; }
    InputCounts counts() const { return taken; }
    void setCounts(InputCounts counts) { taken = counts; }
    // Between frames: room in every log for a frame's key changes, so that the
    // processor loop, where they are told, never allocates.
    void prepareFrame();

private:
    std::vector<InputLog*> logs;
    InputCounts taken;
    bool muted = false;
};

} // namespace tumo
