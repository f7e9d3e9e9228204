// The machines' key tables: which host key presses each matrix key on the
// positional keyboard, which characters each types on the symbolic keyboard,
// and how each machine's firmware reads typed characters (the typist's layouts).
#pragma once

#include "machines/HostKey.h"
#include "machines/Keyboard.h"

#include <array>
#include <cstdint>
#include <span>

namespace tumo {

// One matrix key of the symbolic keyboard: what types it without and with the
// machine's shift. With translate 0 both are key codes (host key | modifiers);
// with translate 1 they are characters.
struct SymbolEntry {
    int32_t primary;
    int32_t alternate;
    int32_t translate;
};

// The machines' keyboard tables, 80 entries each. On the symbolic tables the
// entries whose primary code is the host's right Shift or left Control stand
// for the machine's shift keys, which the symbolic keyboard presses itself.
extern const std::array<int32_t, keyboardSize> homeLabKeyTable;
extern const std::array<int32_t, keyboardSize> aircompKeyTable;
extern const std::array<SymbolEntry, keyboardSize> homeLabSymbolTable;
extern const std::array<SymbolEntry, keyboardSize> aircompSymbolTable;

// A host key that the positional keyboard turns into a matrix key the table
// has on another host key, with the machine's shift key when shiftIndex is not
// -1: the editing keys a desktop has and the machine makes with its shift.
struct KeyChord {
    HostKey key;
    int index;
    int shiftIndex;
};
extern const std::span<const KeyChord> homeLabKeyChords;
extern const std::span<const KeyChord> aircompKeyChords;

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

} // namespace tumo
