// The symbolic keyboard: matrix keys answer for the characters they type, and
// the machine's shift (and ALT) is pressed by the keyboard itself when a
// character needs it.
#pragma once

#include "machines/HostKeyState.h"
#include "machines/KeyTables.h"
#include "machines/Keyboard.h"

#include <span>
#include <vector>

namespace tumo {

// The symbolic keyboard. A held host key that types a matrix key's primary
// character presses it; one that types its alternate character presses it and
// holds the machine's shift keys (the table's entries on the host's right
// Shift and left Control) for as long as it is held, so the firmware sees the
// shift with the key however often and in whatever order it reads them. The
// host's own right Shift and left Control never press them. A character the
// firmware gives with its ALT key (altCharacters) presses its key with ALT
// (matrix key altKey), and with the shift when it asks for it.
class InputKeyboardSymb final : public Keyboard {
public:
    InputKeyboardSymb(int count, const SymbolEntry* symbolTable, const HostKeyState& host,
        std::span<const TypistSpecial> altCharacters = {}, int altKey = -1);

    void clear() override { rebuild(); }
    void setState(int, int) override { }
    int isPressed(int index) override;

    // Whether the machine's shift reads as pressed now.
    bool shiftHeld();

private:
    enum class Match { none, primary, alternate };
    void rebuild();
    bool matches(int32_t code, bool character, int32_t mods) const;
    bool isMachineShift(size_t slot) const;
    Match match(size_t slot) const;
    // Works out every key's state for the host keys as they are now.
    void update();

    const SymbolEntry* symbolTable;
    const HostKeyState& host;
    std::span<const TypistSpecial> altCharacters;
    int altKey;
    std::vector<int32_t> primaryCodes;
    std::vector<int32_t> alternateCodes;
    // The keys' states worked out for the host keys as they were at changes.
    std::vector<uint8_t> pressed;
    bool shiftWanted = false;
    uint32_t changes = 0;
    bool known = false;
};

} // namespace tumo
