// The symbolic keyboard's matching of held host keys against the characters of its table.
#include "machines/KeyboardSymbolic.h"

namespace tumo {

InputKeyboardSymb::InputKeyboardSymb(int count, const SymbolEntry* table, const HostKeyState& hostState,
    std::span<const TypistSpecial> alternates, int alt)
    : Keyboard(count)
    , symbolTable(table)
    , host(hostState)
    , altCharacters(alternates)
    , altKey(alt)
    , primaryCodes(static_cast<size_t>(count))
    , alternateCodes(static_cast<size_t>(count))
    , pressed(static_cast<size_t>(count))
{
    rebuild();
}

// Characters are matched against what the held keys typed, so the host layout
// is read at every press rather than here; rebuilding takes the table afresh
// and works the keys out anew.
void InputKeyboardSymb::rebuild()
{
    for (size_t index = 0; index < primaryCodes.size(); ++index) {
        primaryCodes[index] = symbolTable[index].primary;
        alternateCodes[index] = symbolTable[index].alternate;
    }
    known = false;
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

bool InputKeyboardSymb::isMachineShift(size_t slot) const
{
    const int32_t code = primaryCodes[slot];
    return symbolTable[slot].translate == 0
        && (code == keyCode(HostKey::RightShift) || code == keyCode(HostKey::LeftControl));
}

InputKeyboardSymb::Match InputKeyboardSymb::match(size_t slot) const
{
    if (primaryCodes[slot] == 0 || isMachineShift(slot))
        return Match::none;
    const bool character = symbolTable[slot].translate != 0;
    int32_t mods = host.modifiers();
    if (matches(primaryCodes[slot], character, mods))
        return Match::primary;
    if (mods == modControl)
        mods = 0; // Control alone does not spoil the alternate test
    if (alternateCodes[slot] != 0 && matches(alternateCodes[slot], character, mods))
        return Match::alternate;
    return Match::none;
}

// The firmware polls the shift keys far more often than the host keys change
// (a wait for the blanking flag reads them thousands of times a frame), so the
// keys are worked out once per change of the host keys.
void InputKeyboardSymb::update()
{
    if (known && changes == host.changes())
        return;
    shiftWanted = false;
    bool altWanted = false;
    for (size_t slot = 0; slot < pressed.size(); ++slot) {
        const Match found = match(slot);
        pressed[slot] = found != Match::none;
        shiftWanted = shiftWanted || found == Match::alternate;
    }
    if (!(host.modifiers() & modControl))
        for (const TypistSpecial& alternate : altCharacters)
            if (host.isTyping(alternate.key) && alternate.index >= 0
                && static_cast<size_t>(alternate.index) < pressed.size()) {
                pressed[static_cast<size_t>(alternate.index)] = 1;
                shiftWanted = shiftWanted || alternate.shifted;
                altWanted = true;
            }
    if (altWanted && altKey >= 0 && static_cast<size_t>(altKey) < pressed.size())
        pressed[static_cast<size_t>(altKey)] = 1;
    for (size_t slot = 0; slot < pressed.size(); ++slot)
        if (isMachineShift(slot))
            pressed[slot] = shiftWanted;
    changes = host.changes();
    known = true;
}

bool InputKeyboardSymb::shiftHeld()
{
    update();
    return shiftWanted;
}

int InputKeyboardSymb::isPressed(int index)
{
    update();
    return pressed[static_cast<size_t>(index)];
}

} // namespace tumo
