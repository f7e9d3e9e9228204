// The typist: text typed into the keyboard matrix key by key, at the pace a
// machine's firmware reads it.
#pragma once

#include "machines/KeyTables.h"
#include "machines/Keyboard.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <utility>

namespace tumo {

// Types text into a keyboard whose states are set from outside (an Input or
// a plain Keyboard): each character presses its matrix key, with the machine's
// shift a frame before it where the character needs it, holds it for a few
// frames and releases it. Call frame() once per emulated frame. Told how often
// the machine reads each key, the typist presses a key only once the machine
// is looking at it, so that no key goes by while the machine is busy
// elsewhere (a program running before its INPUT) and would miss it.
class KeyboardTypist {
public:
    static constexpr int holdFrames = 4;
    static constexpr int gapFrames = 3;

    explicit KeyboardTypist(Input& keyboard, const TypistLayout& layout = homeLabTypistLayout);

    // Queues text; false, queueing nothing, when a character has no matrix key.
    [[nodiscard]] bool type(const std::u32string& text);
    // Queues what of text has a matrix key, a CR LF pair as one Return, and
    // returns how many characters it skipped.
    size_t typeWhatFits(const std::u32string& text);
    // From now on each stroke waits for a frame in which the machine read its
    // key; reads counts the machine's reads of each key (keyboardSize of them)
    // and must outlive the typist.
    void waitForReads(std::span<const uint64_t> reads);
    // Queues one press of matrix key index, with the machine's shift if asked.
    void pressKey(int index, bool shifted = false);
    // What typistReset does; without a handler it does nothing.
    void setResetHandler(std::function<void()> handler) { onReset = std::move(handler); }
    void frame();
    bool idle() const { return queue.empty(); }

private:
    struct Stroke {
        int index; // resetStroke for typistReset
        bool shifted;
        bool alt = false;
    };
    static constexpr int resetStroke = -1;
    bool find(char32_t character, Stroke& stroke) const;

    Input& keyboard;
    const TypistLayout& layout;
    std::deque<Stroke> queue;
    std::function<void()> onReset;
    int tick = 0; // frames into the stroke at the front of the queue
    std::span<const uint64_t> readCounts;
    std::array<uint64_t, keyboardSize> readsSeen {}; // the counts at the frame before
};

} // namespace tumo
