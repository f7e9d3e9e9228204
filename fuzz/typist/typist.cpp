// Fuzzes the typing helper with any text, for either machine's layout.
//
// Input: byte 0 picks the layout; the rest is the text, as UTF-8 (anything
// else is taken as Latin-1, so that every code point below 256 comes up), read
// in pieces that are queued one after another.
//
// Checked: a piece queues only when every character in it has a key, and then
// all of it; a refused piece queues nothing. The keys pressed are matrix keys;
// each character is one press of one key, with the shift key around it when it
// needs the shift, and the queue runs dry after exactly the frames its strokes
// take, with every key released.
#include "../FuzzCheck.h"
#include "core/Utf8.h"
#include "machines/Keyboard.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace tumo;
using fuzz::check;

namespace {

constexpr size_t pieceLength = 16;

// Counts the presses and checks every change of state.
class RecordingInput final : public Input {
public:
    RecordingInput()
        : Input(keyboardSize)
    {
    }

    void setState(int index, int value) override
    {
        check(index >= 0 && index < keyboardSize && (value == 0 || value == 1));
        const auto slot = static_cast<size_t>(index);
        if (value && !states[slot])
            ++presses;
        states[slot] = value;
    }
    bool allReleased() const
    {
        for (int32_t state : states)
            if (state)
                return false;
        return true;
    }

    int presses = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const TypistLayout& layout = data[0] & 1 ? aircompTypistLayout : homeLabTypistLayout;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::u32string text;
    if (!decodeUtf8(bytes, text))
        text.assign(bytes.begin(), bytes.end());
    for (char32_t& character : text)
        character &= 0x1FFFFF;

    RecordingInput keys;
    KeyboardTypist typist(keys, layout);
    check(typist.idle());
    int strokes = 0;
    int shifted = 0;
    for (size_t at = 0; at < text.size(); at += pieceLength) {
        const std::u32string piece = text.substr(at, pieceLength);
        // One character at a time, each on a typist of its own, to learn which need the shift.
        bool all = true;
        int pieceShifted = 0;
        for (char32_t character : piece) {
            RecordingInput probe;
            KeyboardTypist single(probe, layout);
            if (!single.type(std::u32string(1, character))) {
                check(single.idle());
                all = false;
                continue;
            }
            single.frame();
            // With the shift the key follows a frame later: only the shift is down now.
            pieceShifted += probe.isPressed(layout.shiftKey) && probe.presses == 1 ? 1 : 0;
        }
        const bool wasIdle = typist.idle();
        check(typist.type(piece) == all);
        if (!all) {
            check(typist.idle() == wasIdle);
            continue;
        }
        strokes += static_cast<int>(piece.size());
        shifted += pieceShifted;
    }

    const int frames = strokes * (KeyboardTypist::holdFrames + KeyboardTypist::gapFrames) + shifted;
    for (int frame = 0; frame < frames; ++frame) {
        check(!typist.idle());
        typist.frame();
    }
    check(typist.idle() && keys.allReleased());
    // A shifted stroke of the shift key itself presses it once.
    check(keys.presses <= strokes + shifted && keys.presses >= strokes);
    return 0;
}
