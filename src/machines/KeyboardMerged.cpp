// The merged keyboard: a key is down when the typist or the host keyboard holds it.
#include "machines/KeyboardMerged.h"

#include "machines/KeyTables.h"
#include "machines/KeyboardPositional.h"
#include "machines/KeyboardSymbolic.h"

#include <algorithm>

namespace tumo {

void KeyboardMerged::clear()
{
    Input::clear();
    if (host)
        host->clear();
}

// Asked thousands of times a frame (the HomeLab 4 reads the shift keys with the
// blanking flag), so the typist's states are read here directly.
int KeyboardMerged::isPressed(int index)
{
    if (index < 0 || index >= keyboardSize)
        return 0;
    const auto key = static_cast<size_t>(index);
    ++readCounts[key];
    const int typed = states[key];
    return host ? typed | host->isPressed(index) : typed;
}

uint32_t KeyboardMerged::pressedKeys(int first, int keys)
{
    // Keys outside the matrix read 0 and are neither counted nor asked.
    const int from = std::max(first, 0);
    const int to = std::min(first + keys, keyboardSize);
    if (from >= to)
        return 0;
    uint32_t typed = 0;
    for (int index = from; index < to; ++index) {
        ++readCounts[static_cast<size_t>(index)];
        if (states[static_cast<size_t>(index)])
            typed |= uint32_t { 1 } << (index - first);
    }
    return host ? typed | host->pressedKeys(from, to - from) << (from - first) : typed;
}

bool KeyboardMerged::hostHoldsKey() const
{
    for (int index = 0; host && index < keyboardSize; ++index)
        if (host->isPressed(index))
            return true;
    return false;
}

std::unique_ptr<Input> makeHostKeyboard(bool symbolic, bool aircomp, const HostKeyState& state)
{
    if (symbolic && aircomp)
        return std::make_unique<InputKeyboardSymb>(keyboardSize, aircompSymbolTable.data(), state);
    if (symbolic)
        return std::make_unique<InputKeyboardSymb>(keyboardSize, homeLabSymbolTable.data(), state,
            homeLabTypistLayout.alternates, homeLabTypistLayout.altKey);
    return std::make_unique<InputAsync<Input>>(keyboardSize,
        aircomp ? aircompKeyTable.data() : homeLabKeyTable.data(), state,
        aircomp ? aircompKeyChords : homeLabKeyChords);
}

} // namespace tumo
