// The symbolic keyboard's matching of held host keys against the characters of its table.
#include "machines/KeyboardSymbolic.h"

namespace tumo {

InputKeyboardSymb::InputKeyboardSymb(int count, const SymbolEntry* table, const HostKeyState& hostState)
    : Keyboard(count)
    , symbolTable(table)
    , host(hostState)
    , primaryCodes(static_cast<size_t>(count))
    , alternateCodes(static_cast<size_t>(count))
{
    rebuild();
}

// Characters are matched against what the held keys typed, so the host layout
// is read at every press rather than here; rebuilding takes the table afresh and
// forgets any pending shift.
void InputKeyboardSymb::rebuild()
{
    for (size_t index = 0; index < primaryCodes.size(); ++index) {
        primaryCodes[index] = symbolTable[index].primary;
        alternateCodes[index] = symbolTable[index].alternate;
    }
    virtualShift = 0;
    Input::clear();
}

// A key code matches when its host key is down with exactly the modifiers it
// names; a character matches when a held key typed it. Characters never need
// Control here, so Control held with a key matches no character.
bool InputKeyboardSymb::matches(int32_t code, bool character, int32_t mods) const
{
    if (character)
        return !(mods & modControl) && host.isTyping(static_cast<char32_t>(code));
    return host.isDown(static_cast<HostKey>(code & 0xFF)) && (code & modMask) == mods;
}

int InputKeyboardSymb::isPressed(int index)
{
    auto slot = static_cast<size_t>(index);
    bool character = symbolTable[slot].translate != 0;
    int32_t code = primaryCodes[slot];
    if (code == 0)
        return 0;
    if (!character && (code == keyCode(HostKey::RightShift) || code == keyCode(HostKey::LeftControl))) {
        // The machine's shift keys: pressed only on behalf of an alternate character.
        if (virtualShift > 0) {
            --virtualShift;
            return 1;
        }
        return 0;
    }
    int32_t mods = host.modifiers();
    bool direct = matches(code, character, mods);
    if (mods == modControl)
        mods = 0; // Control alone does not spoil the alternate test
    if (direct) {
        virtualShift = 0;
        return 1;
    }
    if (alternateCodes[slot] != 0 && matches(alternateCodes[slot], character, mods)) {
        virtualShift = 3;
        return 1;
    }
    return 0;
}

} // namespace tumo
