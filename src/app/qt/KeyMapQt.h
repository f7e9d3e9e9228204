// Host key events to HostKeyState. Letter and digit keys count by the label
// they carry in the current layout (learnt from their unshifted presses, so a
// shifted digit still names its key); every other key by its position, the
// X11 key code of a US keyboard. A release releases what its press pressed.
//
// The machine's firmware reads the keyboard once a frame and debounces, so a
// quick tap would go unseen: a key stays down at least holdMs and up at least
// gapMs between presses, the events that come too early waiting in a queue that
// flush() applies once a frame.
#pragma once

#include "machines/HostKeyState.h"

#include <array>
#include <cstdint>
#include <deque>

class QKeyEvent;

namespace tumo {

class KeyMapQt {
public:
    static constexpr int64_t holdMs = 80;
    static constexpr int64_t gapMs = 40;

    explicit KeyMapQt(HostKeyState& state)
        : keys(state)
    {
    }
    // Auto-repeated events are dropped: the machine's firmware repeats by itself.
    // nowMs: a monotonic time in milliseconds.
    void press(const QKeyEvent& event, int64_t nowMs);
    void release(const QKeyEvent& event, int64_t nowMs);
    // Applies the queued events that are due.
    void flush(int64_t nowMs);
    bool pending() const { return !queue.empty(); }
    // Focus lost or layout changed: everything up, labels learnt anew.
    void releaseAll();
    void layoutChanged();

    // The key for a Qt key and an X11 key code.
    HostKey map(int qtKey, uint32_t scanCode);
    // The X11 key code of a key's place on the keyboard (0 for Shift,
    // Control and Alt, which stand for a pair).
    static uint32_t scanCodeOf(HostKey key);

private:
    struct Change {
        HostKey key;
        bool down;
        char32_t typed;
    };
    bool apply(const Change& change, int64_t nowMs);
    void schedule(const Change& change, int64_t nowMs);

    HostKeyState& keys;
    std::deque<Change> queue;
    std::array<int64_t, static_cast<size_t>(HostKey::Count)> downAt {};
    std::array<int64_t, static_cast<size_t>(HostKey::Count)> upAt {};
    std::array<HostKey, 256> label {}; // by key code: the letter or digit it showed unshifted
    std::array<HostKey, 256> pressedAs {};
};

} // namespace tumo
