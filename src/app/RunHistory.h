// The run's history, for stepping back: a keyframe of the machine's whole
// state every second of the last minute, and every input since the oldest. A
// place in the last minute is reached by putting the keyframe before it back
// and running the frames up to it again on the inputs as they came, which the
// deterministic emulation makes exact.
//
// Keyframes are kept as differences: the newest whole, each older one as the
// 256-byte pages in which it differs from the one after it. A state is mostly
// ROM, RAM and video cells, of which a second changes a few pages, so a
// keyframe costs a page comparison and copies of the pages that changed.
#pragma once

#include "app/RunJournal.h"
#include "core/Result.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace tumo {

class HomeLab;

class RunHistory {
public:
    static constexpr int keyframeFrames = 50;
    static constexpr int keptSeconds = 60;
    // The most the history holds; beyond it the oldest keyframes go.
    static constexpr size_t byteLimit = size_t { 32 } << 20;
    static constexpr size_t pageSize = 256;

    RunHistory(HomeLab& machine, RunJournal& journal);
    ~RunHistory();
    RunHistory(const RunHistory&) = delete;
    RunHistory& operator=(const RunHistory&) = delete;

    // At the top of frame frame, before the frame's own inputs: notes where
    // the inputs stand and takes a keyframe when one is due.
    void frameStarts(int frame);
    // The frames that can be gone back to, oldest first: from the oldest
    // keyframe's to the current one.
    int oldestFrame() const;
    // The keyframes' frames, newest first.
    std::vector<int> keyframes() const;
    // Puts the machine back to the top of frame target (oldestFrame() up to
    // the current frame), the history and the journal's counts with it; what
    // came after it is dropped. The sound driver takes nothing meanwhile. A
    // failure, with the reason, when target is out of reach or an input of the
    // history cannot be done again (a tape file gone).
    Result seek(int target);
    // The place the history is at: the frame at whose top it was told last.
    int currentFrame() const { return current; }
    // The memory the history takes.
    size_t bytes() const;
    const InputLog& log() const { return inputs; }
    // The counts at the top of a frame the history reaches.
    InputCounts countsAt(int frame) const;

private:
    struct Keyframe {
        int frame = 0;
        size_t length = 0; // the state's length
        std::vector<uint32_t> pages; // the pages that differ from the next keyframe's, empty for the newest
        std::vector<uint8_t> cells; // their bytes, page after page
    };
    void takeKeyframe(int frame);
    void trim();
    // The state of keyframes[index], from the newest back.
    std::vector<uint8_t> stateOf(size_t index) const;

    HomeLab& machine;
    RunJournal& journal;
    InputLog inputs;
    std::deque<Keyframe> frames;
    std::vector<uint8_t> newest; // the newest keyframe's state, whole
    std::vector<uint8_t> scratch; // the state being taken
    std::deque<InputCounts> tops; // the counts at the top of each frame from the oldest keyframe's on
    int firstTop = 0; // the frame of tops.front()
    int current = -1;
};

} // namespace tumo
