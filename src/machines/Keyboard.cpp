// Keyboards: the host key state, the positional and symbolic keyboards, the
// machines' key tables and the typist.
#include "machines/Keyboard.h"

#include <typeinfo>

namespace tumo {

// ---------------------------------------------------------------- host key state

void HostKeyState::press(HostKey key, char32_t typed)
{
    auto index = static_cast<size_t>(key);
    if (index == 0 || index >= down.size())
        return;
    down[index] = true;
    typedBy[index] = typed;
}

void HostKeyState::release(HostKey key)
{
    auto index = static_cast<size_t>(key);
    if (index == 0 || index >= down.size())
        return;
    down[index] = false;
    typedBy[index] = 0;
}

void HostKeyState::releaseAll()
{
    down.fill(false);
    typedBy.fill(0);
}

bool HostKeyState::isDown(HostKey key) const
{
    auto held = [this](HostKey k) { return down[static_cast<size_t>(k)]; };
    switch (key) {
    case HostKey::None:
    case HostKey::Count: return false;
    case HostKey::Shift: return held(HostKey::Shift) || held(HostKey::LeftShift) || held(HostKey::RightShift);
    case HostKey::Control:
        return held(HostKey::Control) || held(HostKey::LeftControl) || held(HostKey::RightControl);
    case HostKey::Alt: return held(HostKey::Alt) || held(HostKey::LeftAlt) || held(HostKey::RightAlt);
    default: return held(key);
    }
}

bool HostKeyState::isTyping(char32_t character) const
{
    if (character == 0)
        return false;
    for (size_t index = 1; index < down.size(); ++index)
        if (down[index] && typedBy[index] == character)
            return true;
    return false;
}

int32_t HostKeyState::modifiers() const
{
    return (isDown(HostKey::Shift) ? modShift : 0) | (isDown(HostKey::Control) ? modControl : 0)
        | (isDown(HostKey::Alt) ? modAlt : 0);
}

// ---------------------------------------------------------------- keyboards

void Input::clear()
{
    std::fill(states.begin(), states.end(), 0);
    std::fill(pressedBits.begin(), pressedBits.end(), 0);
    version = ++lastVersion;
}

void Input::setState(int index, int value)
{
    if (index < 0 || index >= count())
        return;
    states[static_cast<size_t>(index)] = value;
    uint8_t& bits = pressedBits[static_cast<size_t>(index / 8)];
    const auto bit = static_cast<uint8_t>(1 << (index % 8));
    bits = static_cast<uint8_t>(value ? bits | bit : bits & ~bit);
    version = ++lastVersion;
}

int Input::isPressed(int index)
{
    return index >= 0 && index < count() ? states[static_cast<size_t>(index)] : 0;
}

uint32_t Input::pressedKeys(int first, int keys)
{
    return answersInLine(first) ? keyBits(first, keys) : askEachKey(first, keys);
}

uint32_t Input::askEachKey(int first, int keys)
{
    if (!typeChecked) {
        typeChecked = true;
        if (typeid(*this) == typeid(Input) || typeid(*this) == typeid(Keyboard)) {
            answeringBits = pressedBits.data();
            if (answersInLine(first))
                return keyBits(first, keys);
        }
    }
    uint32_t bits = 0;
    for (int k = 0; k < keys; ++k)
        if (isPressed(first + k))
            bits |= uint32_t { 1 } << k;
    return bits;
}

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

// ---------------------------------------------------------------- tables

namespace {

using HK = HostKey;

constexpr HostKey letter(char c)
{
    return static_cast<HostKey>(static_cast<int>(HostKey::A) + (c - 'A'));
}

constexpr HostKey digit(int d)
{
    return static_cast<HostKey>(static_cast<int>(HostKey::Digit0) + d);
}

// Matrix keys 16-32 sit on the same host keys on both machines.
constexpr void placeDigitsAndPunctuation(std::array<int32_t, keyboardSize>& t)
{
    for (int d = 0; d < 10; ++d)
        t[16 + d] = keyCode(digit(d));
    t[26] = keyCode(HK::Apostrophe);
    t[27] = keyCode(HK::Semicolon);
    t[28] = keyCode(HK::Comma);
    t[29] = keyCode(HK::Minus);
    t[30] = keyCode(HK::Period);
    t[31] = keyCode(HK::Slash);
    t[32] = keyCode(HK::Grave);
}

constexpr std::array<int32_t, keyboardSize> makeHomeLabKeys()
{
    std::array<int32_t, keyboardSize> t {};
    t[0] = keyCode(HK::Down);
    t[1] = keyCode(HK::Up);
    t[2] = keyCode(HK::Right);
    t[3] = keyCode(HK::Left);
    t[4] = keyCode(HK::Space);
    t[5] = keyCode(HK::Return);
    t[9] = keyCode(HK::Equal);
    t[10] = keyCode(HK::Shift);
    t[11] = keyCode(HK::Control);
    t[13] = keyCode(HK::Tab);
    t[14] = keyCode(HK::CapsLock);
    placeDigitsAndPunctuation(t);
    t[33] = keyCode(HK::A);
    t[34] = keyCode(HK::Delete);
    for (int i = 0; i < 4; ++i)
        t[35 + i] = keyCode(letter(static_cast<char>('B' + i)));
    t[39] = keyCode(HK::End);
    for (int i = 0; i < 10; ++i)
        t[40 + i] = keyCode(letter(static_cast<char>('F' + i)));
    t[50] = keyCode(HK::RightBracket);
    t[51] = keyCode(HK::LeftBracket);
    for (int i = 0; i < 6; ++i)
        t[52 + i] = keyCode(letter(static_cast<char>('P' + i)));
    t[58] = keyCode(HK::IntlBackslash);
    for (int i = 0; i < 5; ++i)
        t[59 + i] = keyCode(letter(static_cast<char>('V' + i)));
    return t;
}

constexpr std::array<int32_t, keyboardSize> makeAircompKeys()
{
    std::array<int32_t, keyboardSize> t {};
    t[0] = keyCode(HK::LeftShift);
    t[5] = keyCode(HK::RightShift);
    t[8] = keyCode(HK::Space);
    t[9] = keyCode(HK::Equal);
    t[11] = keyCode(HK::Tab);
    t[13] = keyCode(HK::Return);
    t[15] = keyCode(HK::End);
    placeDigitsAndPunctuation(t);
    for (int i = 0; i < 26; ++i)
        t[33 + i] = keyCode(letter(static_cast<char>('A' + i)));
    t[61] = keyCode(HK::Up);
    return t;
}

constexpr std::array<SymbolEntry, keyboardSize> makeHomeLabSymbols()
{
    std::array<SymbolEntry, keyboardSize> t {};
    auto key = [&t](int index, HostKey primary, HostKey alternate = HostKey::None) {
        t[index] = { keyCode(primary), alternate == HostKey::None ? 0 : keyCode(alternate), 0 };
    };
    auto text = [&t](int index, char32_t primary, char32_t alternate) {
        t[index] = { static_cast<int32_t>(primary), static_cast<int32_t>(alternate), 1 };
    };
    key(0, HK::Down);
    key(1, HK::Up);
    key(2, HK::Right);
    key(3, HK::Left, HK::Backspace);
    key(4, HK::Space);
    key(5, HK::Return);
    key(9, HK::LeftControl);
    key(10, HK::RightShift);
    key(11, HK::RightControl);
    key(13, HK::Tab, HK::Tab);
    key(14, HK::CapsLock, HK::CapsLock);
    text(16, U'0', 0);
    const char32_t* shiftedDigits = U"!\"#$%&'()";
    for (int d = 1; d <= 9; ++d)
        text(16 + d, static_cast<char32_t>(U'0' + d), shiftedDigits[d - 1]);
    text(26, U':', U'*');
    text(27, U';', U'+');
    text(28, U',', U'<');
    text(29, U'=', U'-');
    text(30, U'.', U'>');
    text(31, U'?', U'/');
    text(32, U'^', U'^');
    text(33, U'a', U'A');
    text(34, U'á', U'Á');
    for (int i = 0; i < 4; ++i)
        text(35 + i, static_cast<char32_t>(U'b' + i), static_cast<char32_t>(U'B' + i));
    text(39, U'é', U'É');
    for (int i = 0; i < 10; ++i)
        text(40 + i, static_cast<char32_t>(U'f' + i), static_cast<char32_t>(U'F' + i));
    text(50, U'ó', U'Ó');
    text(51, U'ö', U'Ö');
    for (int i = 0; i < 6; ++i)
        text(52 + i, static_cast<char32_t>(U'p' + i), static_cast<char32_t>(U'P' + i));
    text(58, U'ü', U'Ü');
    for (int i = 0; i < 5; ++i)
        text(59 + i, static_cast<char32_t>(U'v' + i), static_cast<char32_t>(U'V' + i));
    return t;
}

} // namespace

const std::array<int32_t, keyboardSize> homeLabKeyTable = makeHomeLabKeys();
const std::array<int32_t, keyboardSize> aircompKeyTable = makeAircompKeys();
const std::array<SymbolEntry, keyboardSize> homeLabSymbolTable = makeHomeLabSymbols();

namespace {

// The characters the Aircomp's firmware gives each key, without and with shift.
std::array<SymbolEntry, keyboardSize> makeAircompTyping()
{
    std::array<SymbolEntry, keyboardSize> t {};
    auto text = [&t](int index, char32_t primary, char32_t alternate) {
        t[static_cast<size_t>(index)] = { static_cast<int32_t>(primary), static_cast<int32_t>(alternate), 1 };
    };
    text(9, U'=', U'+');
    const char32_t* digits = U"0123456789";
    const char32_t* shiftedDigits = U")!@#$%^&*(";
    for (int d = 0; d < 10; ++d)
        text(16 + d, digits[d], shiftedDigits[d]);
    const char32_t* punctuation = U"';,-./`";
    const char32_t* shiftedPunctuation = U"\":<_>?~";
    for (int i = 0; i < 7; ++i)
        text(26 + i, punctuation[i], shiftedPunctuation[i]);
    for (int i = 0; i < 26; ++i)
        text(33 + i, static_cast<char32_t>(U'a' + i), static_cast<char32_t>(U'A' + i));
    return t;
}

const std::array<SymbolEntry, keyboardSize> aircompTypingTable = makeAircompTyping();

// The HomeLab 4's cursor keys, and the shifted ones as the legends say: TAB,
// BELL (not a typist key), DEL, INS; F1 is BREAK.
constexpr TypistSpecial homeLabSpecials[] = {
    { typistDown, 0, false },
    { typistUp, 1, false },
    { typistRight, 2, false },
    { typistLeft, 3, false },
    { typistTab, 0, true },
    { typistDeleteUnder, 2, true },
    { typistDeleteLeft, 3, true },
    { typistBreak, 13, false },
};
// The Aircomp's one cursor key and its firmware's shifted meanings: up / down,
// TAB = right / left, END = rub out left / delete under the cursor.
constexpr TypistSpecial aircompSpecials[] = {
    { typistUp, 61, false },
    { typistDown, 61, true },
    { typistRight, 11, false },
    { typistLeft, 11, true },
    { typistDeleteLeft, 15, false },
    { typistDeleteUnder, 15, true },
};

// The characters the HomeLab 4 firmware gives with ALT (key 11): block
// graphics on the digits and : ; , = . ?, box drawing on a-h and j-l, and
// í ú ő ű on i u ö ü (with the shift their capitals).
constexpr TypistSpecial homeLabAlternates[] = {
    { U'\u00A0', 16, false }, { U'\u2598', 17, false }, { U'\u259D', 18, false }, { U'\u2580', 19, false },
    { U'\u2596', 20, false }, { U'\u258C', 21, false }, { U'\u259E', 22, false }, { U'\u259B', 23, false },
    { U'\u2597', 24, false }, { U'\u259A', 25, false }, { U'\u2590', 26, false }, { U'\u259C', 27, false },
    { U'\u2584', 28, false }, { U'\u2599', 29, false }, { U'\u259F', 30, false }, { U'\u2588', 31, false },
    { U'\u2500', 33, false }, { U'\u2502', 35, false }, { U'\u250C', 36, false }, { U'\u2510', 37, false },
    { U'\u2514', 38, false }, { U'\u2518', 40, false }, { U'\u251C', 41, false }, { U'\u2524', 42, false },
    { U'\u252C', 44, false }, { U'\u2534', 45, false }, { U'\u253C', 46, false }, { U'í', 43, false },
    { U'ú', 57, false }, { U'ő', 51, false }, { U'ű', 58, false }, { U'Í', 43, true }, { U'Ú', 57, true },
    { U'Ő', 51, true }, { U'Ű', 58, true },
};

} // namespace

const TypistLayout homeLabTypistLayout { homeLabSymbolTable, 9, 5, 4, homeLabSpecials, 11, homeLabAlternates };
const TypistLayout aircompTypistLayout { aircompTypingTable, 0, 13, 8, aircompSpecials };

// ---------------------------------------------------------------- typist

KeyboardTypist::KeyboardTypist(Input& target, const TypistLayout& keys)
    : keyboard(target)
    , layout(keys)
{
}

bool KeyboardTypist::find(char32_t character, Stroke& stroke) const
{
    if (character == U'\n' || character == U'\r') {
        stroke = { layout.returnKey, false };
        return true;
    }
    if (character == U' ') {
        stroke = { layout.spaceKey, false };
        return true;
    }
    if (character == 0)
        return false;
    if (character == typistReset) {
        stroke = { resetStroke, false };
        return true;
    }
    for (const TypistSpecial& special : layout.specials)
        if (special.key == character) {
            stroke = { special.index, special.shifted };
            return true;
        }
    auto code = static_cast<int32_t>(character);
    for (int pass = 0; pass < 2; ++pass)
        for (int index = 0; index < keyboardSize; ++index) {
            const SymbolEntry& entry = layout.table[static_cast<size_t>(index)];
            if (entry.translate && (pass == 0 ? entry.primary : entry.alternate) == code) {
                stroke = { index, pass == 1 };
                return true;
            }
        }
    for (const TypistSpecial& alternate : layout.alternates)
        if (alternate.key == character) {
            stroke = { alternate.index, alternate.shifted, true };
            return true;
        }
    return false;
}

bool KeyboardTypist::type(const std::u32string& text)
{
    std::vector<Stroke> strokes;
    for (char32_t character : text) {
        Stroke stroke {};
        if (!find(character, stroke))
            return false;
        strokes.push_back(stroke);
    }
    queue.insert(queue.end(), strokes.begin(), strokes.end());
    return true;
}

size_t KeyboardTypist::typeWhatFits(const std::u32string& text)
{
    size_t skipped = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == U'\r' && at + 1 < text.size() && text[at + 1] == U'\n')
            continue;
        Stroke stroke {};
        if (find(text[at], stroke))
            queue.push_back(stroke);
        else
            ++skipped;
    }
    return skipped;
}

void KeyboardTypist::pressKey(int index, bool shifted)
{
    queue.push_back({ index, shifted });
}

// A stroke's timeline in frames: the shift and ALT (when needed) one frame
// ahead, the key held for holdFrames, then a gap with everything released. A
// reset stroke calls the handler and keeps the gap.
void KeyboardTypist::frame()
{
    const bool readLastFrame = readCounter && *readCounter != readsSeen;
    if (readCounter)
        readsSeen = *readCounter;
    if (queue.empty())
        return;
    const Stroke& stroke = queue.front();
    if (tick == 0 && afterReturn && readCounter && !readLastFrame)
        return;
    if (tick == 0)
        afterReturn = stroke.index == layout.returnKey;
    const bool reset = stroke.index == resetStroke;
    int lead = stroke.shifted || stroke.alt ? 1 : 0;
    if (tick == 0 && stroke.shifted)
        keyboard.setState(layout.shiftKey, 1);
    if (tick == 0 && stroke.alt)
        keyboard.setState(layout.altKey, 1);
    if (tick == lead) {
        if (reset) {
            if (onReset)
                onReset();
        } else {
            keyboard.setState(stroke.index, 1);
        }
    }
    if (tick == lead + holdFrames) {
        if (!reset)
            keyboard.setState(stroke.index, 0);
        if (stroke.shifted)
            keyboard.setState(layout.shiftKey, 0);
        if (stroke.alt)
            keyboard.setState(layout.altKey, 0);
    }
    if (++tick >= lead + holdFrames + gapFrames) {
        queue.pop_front();
        tick = 0;
    }
}

} // namespace tumo
