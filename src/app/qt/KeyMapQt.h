// Host key events to HostKeyState. Letter and digit keys count by the label
// they carry in the current layout (learnt from their unshifted presses, so a
// shifted digit still names its key); every other key by its position, the
// X11 key code of a US keyboard. A release releases what its press pressed.
#pragma once

#include "machines/Keyboard.h"

#include <array>
#include <cstdint>

class QKeyEvent;

namespace tumo {

class KeyMapQt {
public:
    explicit KeyMapQt(HostKeyState& state)
        : keys(state)
    {
    }
    // Auto-repeated events are dropped: the machine's firmware repeats by itself.
    void press(const QKeyEvent& event);
    void release(const QKeyEvent& event);
    // Focus lost or layout changed: everything up, labels learnt anew.
    void releaseAll();
    void layoutChanged();

    // The key for a Qt key and an X11 key code.
    HostKey map(int qtKey, uint32_t scanCode);

private:
    HostKeyState& keys;
    std::array<HostKey, 256> label {}; // by key code: the letter or digit it showed unshifted
    std::array<HostKey, 256> pressedAs {};
};

} // namespace tumo
