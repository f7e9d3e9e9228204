// The host key state: presses and releases by physical key, the pairs of
// modifier keys answering as one.
#include "machines/HostKeyState.h"

namespace tumo {

void HostKeyState::press(HostKey key, char32_t typed)
{
    auto index = static_cast<size_t>(key);
    if (index == 0 || index >= down.size())
        return;
    down[index] = true;
    typedBy[index] = typed;
    ++changeCount;
}

void HostKeyState::release(HostKey key)
{
    auto index = static_cast<size_t>(key);
    if (index == 0 || index >= down.size())
        return;
    down[index] = false;
    typedBy[index] = 0;
    ++changeCount;
}

void HostKeyState::releaseAll()
{
    down.fill(false);
    typedBy.fill(0);
    ++changeCount;
}

bool HostKeyState::isDown(HostKey key) const
{
    auto held = [this](HostKey k) { return down[static_cast<size_t>(k)]; };
    switch (key) {
    case HostKey::None:
    case HostKey::Count: return false;
    case HostKey::Shift: return held(HostKey::Shift) || held(HostKey::LeftShift) || held(HostKey::RightShift);
    case HostKey::Control:
        return held(HostKey::Control) || held(HostKey::LeftControl) || held(HostKey::RightControl);
    case HostKey::Alt: return held(HostKey::Alt) || held(HostKey::LeftAlt) || held(HostKey::RightAlt);
    default: return held(key);
    }
}

bool HostKeyState::isTyping(char32_t character) const
{
    if (character == 0)
        return false;
    for (size_t index = 1; index < down.size(); ++index)
        if (down[index] && typedBy[index] == character)
            return true;
    return false;
}

int32_t HostKeyState::modifiers() const
{
    return (isDown(HostKey::Shift) ? modShift : 0) | (isDown(HostKey::Control) ? modControl : 0)
        | (isDown(HostKey::Alt) ? modAlt : 0);
}

} // namespace tumo
