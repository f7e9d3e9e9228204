// The emulated keyboard: a matrix of up to 80 keys that the machine's I/O
// handler asks about, key by key, whenever the program reads a row. A keyboard
// answers from the host keyboard's state at that moment; nothing is queued.
//
// The host keyboard is seen through HostKeyState, which the window (or a test,
// or the headless front end) fills from key events: which physical keys are
// down, and for each held key the character it typed. The positional keyboard
// maps matrix keys to physical keys, so it works on any host layout; the
// symbolic keyboard maps matrix keys to the characters they type and presses
// the machine's shift by itself when a character needs it.
#pragma once

#include "core/Singleton.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tumo {

// Physical key positions, named after the key on a US layout. Shift, Control and
// Alt stand for either key of the pair in the tables.
enum class HostKey : uint8_t {
    None = 0,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Digit0,
    Digit1,
    Digit2,
    Digit3,
    Digit4,
    Digit5,
    Digit6,
    Digit7,
    Digit8,
    Digit9,
    Up,
    Down,
    Left,
    Right,
    Space,
    Return,
    Tab,
    CapsLock,
    Delete,
    End,
    Backspace,
    Escape,
    Insert,
    Home,
    PageUp,
    PageDown,
    LeftShift,
    RightShift,
    LeftControl,
    RightControl,
    LeftAlt,
    RightAlt,
    Grave, // left of 1
    Minus, // right of 0
    Equal, // left of Backspace
    LeftBracket, // right of P
    RightBracket, // right of that
    Backslash,
    Semicolon, // right of L
    Apostrophe, // right of that
    Comma,
    Period,
    Slash, // right of the full stop
    IntlBackslash, // the extra key left of Z on ISO keyboards
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Shift, // either shift key
    Control, // either control key
    Alt, // either alt key
    Count
};

// Modifier bits that accompany a key code in the keyboard tables.
constexpr int32_t modShift = 0x100;
constexpr int32_t modControl = 0x200;
constexpr int32_t modAlt = 0x400;
constexpr int32_t modMask = 0x700;

constexpr int32_t keyCode(HostKey key, int32_t mods = 0)
{
    return static_cast<int32_t>(key) | mods;
}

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

    // The application's running state: false while paused or without focus.
    bool running = true;

private:
    static constexpr int keyCount = static_cast<int>(HostKey::Count);
    std::array<bool, keyCount> down {};
    std::array<char32_t, keyCount> typedBy {};
};

// Base of all keyboards: one state per matrix key, set from outside.
class Input {
public:
    explicit Input(int count)
        : states(static_cast<size_t>(count), 0)
        , pressedBits(static_cast<size_t>(count + 7) / 8 + 8, 0)
        , keyLimit(static_cast<uint32_t>(count))
    {
    }
    virtual ~Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    virtual void clear();
    virtual void setState(int index, int value);
    // 1 when matrix key index is down now, else 0.
    virtual int isPressed(int index);
    // The keys first .. first + keys - 1 (at most 32) as bits, bit k set where
    // key first + k is down: one call where a machine reads a row of its
    // matrix. A keyboard that answers isPressed itself is asked key by key, in
    // that order; the states set from outside answer from bits kept beside them.
    virtual uint32_t pressedKeys(int first, int keys);
    // The same without a call where the bits answer.
    uint32_t keysDown(int first, int keys) { return answersInLine(first) ? keyBits(first, keys) : pressedKeys(first, keys); }
    // Whether keysDown answers from first on without a call.
    bool answersInLine(int first) const { return answeringBits && static_cast<uint32_t>(first) <= keyLimit; }
    // Different after every change of the states, on every keyboard: while it
    // stays, what keysDown answered from the bits stands.
    uint64_t stateVersion() const { return version; }

    int count() const { return static_cast<int>(states.size()); }

protected:
    std::vector<int32_t> states;

private:
    // Keys from first <= count() on: the padding reads as keys that are up.
    uint32_t keyBits(int first, int keys) const
    {
        uint64_t word;
        std::memcpy(&word, answeringBits + first / 8, sizeof word);
        return static_cast<uint32_t>((word >> (first % 8)) & ((uint64_t { 1 } << keys) - 1));
    }
    uint32_t askEachKey(int first, int keys);

    // Bit i % 8 of byte i / 8 set where states[i] is not 0, and 8 bytes more,
    // so that a row is one unaligned load from any key up to count().
    std::vector<uint8_t> pressedBits;
    uint32_t keyLimit;
    // The bits, once the first row read has found that isPressed is Input's
    // own (the object is complete by then); null until then and for a
    // keyboard that answers itself.
    const uint8_t* answeringBits = nullptr;
    bool typeChecked = false;
    uint64_t version = ++lastVersion;
    static inline uint64_t lastVersion = 0;
};

// The one keyboard in use.
class Keyboard : public Input, public Singleton<Keyboard> {
public:
    using Input::Input;
};

// The positional keyboard: matrix key i is down while host key keyTable[i] is,
// provided the application is running and Alt is not held (so that menu
// shortcuts never reach the machine).
template <class Base> class InputAsync final : public Base {
public:
    InputAsync(int count, const int32_t* table, const HostKeyState& hostState)
        : Base(count)
        , keyTable(table)
        , host(hostState)
    {
    }

    void setState(int, int) override { }
    int isPressed(int index) override
    {
        if (!host.running || host.isDown(HostKey::Alt))
            return 0;
        int32_t code = keyTable[index];
        return code != 0 && host.isDown(static_cast<HostKey>(code & 0xFF)) ? 1 : 0;
    }

private:
    const int32_t* keyTable;
    const HostKeyState& host;
};

// One matrix key of the symbolic keyboard: what types it without and with the
// machine's shift. With translate 0 both are key codes (host key | modifiers);
// with translate 1 they are characters.
struct SymbolEntry {
    int32_t primary;
    int32_t alternate;
    int32_t translate;
};

// The symbolic keyboard. A held host key that types a matrix key's primary
// character presses it; one that types its alternate character presses it and
// makes the machine's shift keys (9 and 10) read as pressed for the next three
// reads. The host's own right Shift and left Control never press them.
class InputKeyboardSymb final : public Keyboard {
public:
    InputKeyboardSymb(int count, const SymbolEntry* symbolTable, const HostKeyState& host);

    void clear() override { rebuild(); }
    void setState(int, int) override { }
    int isPressed(int index) override;

    int pendingShift() const { return virtualShift; }

private:
    void rebuild();
    bool matches(int32_t code, bool character, int32_t mods) const;

    const SymbolEntry* symbolTable;
    const HostKeyState& host;
    std::vector<int32_t> primaryCodes;
    std::vector<int32_t> alternateCodes;
    int virtualShift = 0;
};

// The machines' keyboard tables, 80 entries each.
constexpr int keyboardSize = 80;
extern const std::array<int32_t, keyboardSize> homeLabKeyTable;
extern const std::array<int32_t, keyboardSize> aircompKeyTable;
extern const std::array<SymbolEntry, keyboardSize> homeLabSymbolTable;

// The editing keys a typist can press besides characters, as code points of
// Unicode's private use area so that they travel inside typed text.
enum TypistKey : char32_t {
    typistUp = 0xE000,
    typistDown,
    typistLeft,
    typistRight,
    typistDeleteLeft, // INS on the HomeLab 4: deletes left of the cursor
    typistDeleteUnder, // DEL: deletes under the cursor
    typistTab,
    typistBreak,
    typistReset, // the Reset key, outside the matrix: the typist's reset handler
};

// A key the typist presses for a TypistKey: matrix index, with the machine's shift or not.
struct TypistSpecial {
    char32_t key;
    int index;
    bool shifted;
};

// How a machine's firmware reads typed characters: which matrix key types each
// character without or with the machine's shift (translate rows of the table),
// which key shifts, the keys of Return and space, the editing keys, and the
// characters the firmware gives for a key held with an ALT key.
struct TypistLayout {
    const std::array<SymbolEntry, keyboardSize>& table;
    int shiftKey;
    int returnKey;
    int spaceKey;
    std::span<const TypistSpecial> specials;
    int altKey = -1;
    std::span<const TypistSpecial> alternates = {};
};
extern const TypistLayout homeLabTypistLayout;
// The Aircomp's keys as its built-in firmware reads them.
extern const TypistLayout aircompTypistLayout;

// Types text into a keyboard whose states are set from outside (an Input or
// a plain Keyboard): each character presses its matrix key, with the machine's
// shift a frame before it where the character needs it, holds it for a few
// frames and releases it. Call frame() once per emulated frame.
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
    // From now on a stroke after a Return starts only once the machine read
    // the keyboard in the frame before (reads counts the reads), so that a
    // line being carried out does not swallow the next one's keys.
    void waitForReads(const uint64_t* reads) { readCounter = reads; }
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
    const uint64_t* readCounter = nullptr;
    uint64_t readsSeen = 0;
    bool afterReturn = false;
};

} // namespace tumo
