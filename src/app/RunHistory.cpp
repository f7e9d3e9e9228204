// The history: keyframes as page differences, the inputs since the oldest,
// and going back by running the frames again.
#include "app/RunHistory.h"

#include "machines/HomeLab.h"
#include "sound/SoundDriver.h"

#include <algorithm>
#include <cstring>

namespace tumo {

namespace {

// The pages of older in which it differs from newer (a page past newer's end
// differs), with older's bytes of them.
void differences(const std::vector<uint8_t>& older, const std::vector<uint8_t>& newer,
    std::vector<uint32_t>& pages, std::vector<uint8_t>& cells)
{
    pages.clear();
    cells.clear();
    for (size_t start = 0; start < older.size(); start += RunHistory::pageSize) {
        const size_t length = std::min(RunHistory::pageSize, older.size() - start);
        if (start + length <= newer.size()
            && std::memcmp(older.data() + start, newer.data() + start, length) == 0)
            continue;
        pages.push_back(static_cast<uint32_t>(start / RunHistory::pageSize));
        cells.insert(cells.end(), older.begin() + static_cast<std::ptrdiff_t>(start),
            older.begin() + static_cast<std::ptrdiff_t>(start + length));
    }
}

} // namespace

RunHistory::RunHistory(HomeLab& emulated, RunJournal& runJournal)
    : machine(emulated)
    , journal(runJournal)
{
    inputs.first = journal.counts();
    journal.addLog(inputs);
}

RunHistory::~RunHistory()
{
    journal.removeLog(inputs);
}

void RunHistory::frameStarts(int frame)
{
    if (tops.empty())
        firstTop = frame;
    tops.push_back(journal.counts());
    current = frame;
    if (frames.empty() || (frame - frames.back().frame >= keyframeFrames && frames.back().frame != frame))
        takeKeyframe(frame);
}

void RunHistory::takeKeyframe(int frame)
{
    machine.saveState(scratch);
    if (!frames.empty()) {
        Keyframe& previous = frames.back();
        previous.length = newest.size();
        differences(newest, scratch, previous.pages, previous.cells);
    }
    frames.push_back({ frame, scratch.size(), {}, {} });
    std::swap(newest, scratch);
    trim();
}

void RunHistory::trim()
{
    const int span = keptSeconds * keyframeFrames;
    while (frames.size() > 1 && (frames.back().frame - frames[1].frame >= span || bytes() > byteLimit))
        frames.pop_front();
    const int oldest = frames.front().frame;
    while (firstTop < oldest && tops.size() > 1) {
        tops.pop_front();
        ++firstTop;
    }
    inputs.dropBefore(tops.front());
}

int RunHistory::oldestFrame() const
{
    return frames.empty() ? current : frames.front().frame;
}

std::vector<int> RunHistory::keyframes() const
{
    std::vector<int> list;
    for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame)
        list.push_back(frame->frame);
    return list;
}

InputCounts RunHistory::countsAt(int frame) const
{
    const int index = std::clamp(frame - firstTop, 0, static_cast<int>(tops.size()) - 1);
    return tops.empty() ? journal.counts() : tops[static_cast<size_t>(index)];
}

size_t RunHistory::bytes() const
{
    size_t total
        = newest.capacity() + scratch.capacity() + inputs.bytes() + tops.size() * sizeof(InputCounts);
    for (const Keyframe& frame : frames)
        total += sizeof(Keyframe) + frame.pages.capacity() * sizeof(uint32_t) + frame.cells.capacity();
    return total;
}

std::vector<uint8_t> RunHistory::stateOf(size_t index) const
{
    std::vector<uint8_t> state = newest;
    for (size_t older = frames.size() - 1; older-- > index;) {
        const Keyframe& frame = frames[older];
        state.resize(frame.length);
        const uint8_t* cells = frame.cells.data();
        for (uint32_t page : frame.pages) {
            const size_t start = size_t { page } * pageSize;
            const size_t length = std::min(pageSize, frame.length - start);
            std::memcpy(state.data() + start, cells, length);
            cells += length;
        }
    }
    return state;
}

Result RunHistory::seek(int target)
{
    if (frames.empty() || target < oldestFrame() || target > current)
        return Result::failure("that moment is not in the history");
    size_t index = frames.size() - 1;
    while (frames[index].frame > target)
        --index;
    const std::vector<uint8_t> state = stateOf(index);
    const InputCounts start = countsAt(frames[index].frame);
    const InputCounts end = countsAt(target);

    // The sound driver takes nothing of the frames run again.
    Beeper& beeper = machine.sound();
    SoundDriver* driver = beeper.ownsDriver() ? nullptr : beeper.driver();
    std::vector<uint8_t> before;
    machine.saveState(before);
    if (driver)
        machine.setSoundDriver(nullptr);
    journal.setMuted(true);
    Result reached = machine.loadState(state, true);
    if (reached) {
        KeyboardRecorder& keys = machine.keyRecorder();
        keys.replay(inputs.keys, static_cast<size_t>(start.keys - inputs.first.keys));
        size_t next = static_cast<size_t>(start.inputs - inputs.first.inputs);
        const size_t stop = static_cast<size_t>(end.inputs - inputs.first.inputs);
        // Each frame's inputs before it: those it met at the cycle count it began at.
        for (int frame = frames[index].frame; reached && frame <= target; ++frame) {
            while (reached && next < stop && (frame == target || inputs.inputs[next].cycle <= cycleCount))
                reached = applyMachineInput(machine, inputs.inputs[next++]);
            if (reached && frame < target)
                machine.runFrame(false);
        }
        if (reached && keys.replayPosition() + inputs.first.keys != end.keys)
            reached = Result::failure("the history went out of step");
        keys.stopReplay();
    }
    if (!reached)
        static_cast<void>(machine.loadState(before, true));
    journal.setMuted(false);
    if (driver) {
        machine.setSoundDriver(driver);
        driver->reset();
    }
    if (!reached)
        return reached;

    journal.setCounts(end);
    inputs.cut(end);
    frames.resize(index + 1);
    frames.back().pages.clear();
    frames.back().cells.clear();
    newest = state;
    while (!tops.empty() && firstTop + static_cast<int>(tops.size()) > target)
        tops.pop_back();
    current = target - 1;
    return {};
}

} // namespace tumo
