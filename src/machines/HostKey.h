// Physical keys of the host keyboard, named by their place on a US layout,
// with the modifier bits that accompany them in the keyboard tables.
#pragma once

#include <cstdint>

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

} // namespace tumo
