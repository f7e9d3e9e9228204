// The journal and its logs.
#include "app/RunJournal.h"

#include <algorithm>

namespace tumo {

void InputLog::cut(InputCounts counts)
{
    if (counts.keys < end().keys)
        keys.resize(static_cast<size_t>(std::max(counts.keys, first.keys) - first.keys));
    if (counts.inputs < end().inputs)
        inputs.resize(static_cast<size_t>(std::max(counts.inputs, first.inputs) - first.inputs));
}

void InputLog::dropBefore(InputCounts counts)
{
    const auto keysGone = static_cast<size_t>(std::clamp(counts.keys, first.keys, end().keys) - first.keys);
    const auto inputsGone
        = static_cast<size_t>(std::clamp(counts.inputs, first.inputs, end().inputs) - first.inputs);
    keys.erase(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(keysGone));
    inputs.erase(inputs.begin(), inputs.begin() + static_cast<std::ptrdiff_t>(inputsGone));
    first.keys += keysGone;
    first.inputs += inputsGone;
}

void InputLog::clear(InputCounts start)
{
    keys.clear();
    inputs.clear();
    first = start;
}

size_t InputLog::bytes() const
{
    size_t total = keys.capacity() * sizeof(KeyChange) + inputs.capacity() * sizeof(MachineInput);
    for (const MachineInput& input : inputs)
        total += input.data.capacity() + input.path.capacity();
    return total;
}

void RunJournal::keyChanged(const KeyChange& change)
{
    if (muted)
        return;
    ++taken.keys;
    for (InputLog* log : logs)
        log->keys.push_back(change);
}

void RunJournal::machineInput(const MachineInput& input)
{
    if (muted)
        return;
    ++taken.inputs;
    for (InputLog* log : logs)
        log->inputs.push_back(input);
}

void RunJournal::addLog(InputLog& log)
{
    if (std::find(logs.begin(), logs.end(), &log) == logs.end())
        logs.push_back(&log);
}

void RunJournal::removeLog(InputLog& log)
{
    logs.erase(std::remove(logs.begin(), logs.end(), &log), logs.end());
}

void RunJournal::prepareFrame()
{
    for (InputLog* log : logs)
        if (log->keys.capacity() - log->keys.size() < keysPerFrame)
            log->keys.reserve(log->keys.size() * 2 + keysPerFrame);
}

} // namespace tumo
