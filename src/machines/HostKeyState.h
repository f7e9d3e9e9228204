// The host keyboard as the window (or a test) saw it: which physical keys are
// down, and for each held key the character it typed. The keyboards the
// machine reads answer from it.
#pragma once

#include "machines/HostKey.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tumo {

// Which host keys are down, and what each typed, as the window system said.
class HostKeyState {
public:
    // typed: the character the key press produced (0 for none; under Control
    // the window system produces no printable character).
    void press(HostKey key, char32_t typed = 0);
    void release(HostKey key);
    void releaseAll();

    // Either key of a pair answers for Shift, Control and Alt.
    bool isDown(HostKey key) const;
    // Whether a held key typed the character.
    bool isTyping(char32_t character) const;
    // The modifier bits of the keys down now.
    int32_t modifiers() const;
    // Grows with every press and release: what is worked out from the keys
    // held stays good while it stays the same.
    uint32_t changes() const { return changeCount; }

    // The application's running state: false while paused or without focus.
    bool running = true;

private:
    static constexpr int keyCount = static_cast<int>(HostKey::Count);
    std::array<bool, keyCount> down {};
    std::array<char32_t, keyCount> typedBy {};
    uint32_t changeCount = 0;
};

} // namespace tumo
