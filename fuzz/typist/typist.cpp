// Fuzzes the typing helper with any text, for either machine's layout.
//
// Input: byte 0 picks the layout; the rest is the text, as UTF-8 (anything
// else is taken as Latin-1, so that every code point below 256 comes up), read
// in pieces that are queued one after another.
//
// Checked: a piece queues only when every character in it has a key, and then
// all of it; a refused piece queues nothing. The keys pressed are matrix keys;
// each character is at most one press of one key with its shift and ALT keys
// around it, and a whole text takes exactly the frames and presses its
// characters take one by one, ending with every key released.
#include "../FuzzCheck.h"
#include "core/Utf8.h"
#include "machines/KeyTables.h"
#include "machines/Keyboard.h"
#include "machines/KeyboardTypist.h"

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
    int frames = 0;
    int presses = 0;
    for (size_t at = 0; at < text.size(); at += pieceLength) {
        const std::u32string piece = text.substr(at, pieceLength);
        // One character at a time, each on a typist of its own, to learn what each stroke takes.
        bool all = true;
        int pieceFrames = 0;
        int piecePresses = 0;
        for (char32_t character : piece) {
            RecordingInput probe;
            KeyboardTypist single(probe, layout);
            if (!single.type(std::u32string(1, character))) {
                check(single.idle());
                all = false;
                continue;
            }
            int taken = 0;
            for (; !single.idle(); ++taken) {
                single.frame();
                check(taken <= 2 + KeyboardTypist::holdFrames + KeyboardTypist::gapFrames);
            }
            // At most the key itself with its shift and ALT keys.
            check(probe.allReleased() && probe.presses <= 3);
            check(taken >= KeyboardTypist::holdFrames + KeyboardTypist::gapFrames);
            pieceFrames += taken;
            piecePresses += probe.presses;
        }
        const bool wasIdle = typist.idle();
        check(typist.type(piece) == all);
        if (!all) {
            check(typist.idle() == wasIdle);
            continue;
        }
        frames += pieceFrames;
        presses += piecePresses;
    }

    for (int frame = 0; frame < frames; ++frame) {
        check(!typist.idle());
        typist.frame();
    }
    check(typist.idle() && keys.allReleased());
    check(keys.presses == presses);
    return 0;
}
