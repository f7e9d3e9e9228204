// The symbolic keyboard: matrix keys answer for the characters they type, and
// the machine's shift is pressed by the keyboard itself when a character needs it.
#pragma once

#include "machines/HostKeyState.h"
#include "machines/KeyTables.h"
#include "machines/Keyboard.h"

#include <vector>

namespace tumo {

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

} // namespace tumo
