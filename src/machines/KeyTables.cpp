// The key tables of the HomeLab 4 and the Aircomp, built at compile time where
// they can be, and the typist's layouts over them.
#include "machines/KeyTables.h"

namespace tumo {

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

// A symbolic entry of key codes (host key, and the one typing the shifted
// meaning, if any), and one of characters.
constexpr SymbolEntry keyEntry(HostKey primary, HostKey alternate)
{
    return { keyCode(primary), alternate == HostKey::None ? 0 : keyCode(alternate), 0 };
}

constexpr SymbolEntry textEntry(char32_t primary, char32_t alternate)
{
    return { static_cast<int32_t>(primary), static_cast<int32_t>(alternate), 1 };
}

constexpr std::array<SymbolEntry, keyboardSize> makeHomeLabSymbols()
{
    std::array<SymbolEntry, keyboardSize> t {};
    auto key = [&t](int index, HostKey primary, HostKey alternate = HostKey::None) {
        t[static_cast<size_t>(index)] = keyEntry(primary, alternate);
    };
    auto text = [&t](int index, char32_t primary, char32_t alternate) {
        t[static_cast<size_t>(index)] = textEntry(primary, alternate);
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

// The characters the Aircomp's firmware gives each key, without and with
// shift, and the host keys of its editing keys: its one cursor key gives up
// and, shifted, down; TAB right and left; END rubs out left and deletes under
// the cursor; the space shifted inserts a blank. Shift is 0 and 5.
std::array<SymbolEntry, keyboardSize> makeAircompSymbols()
{
    std::array<SymbolEntry, keyboardSize> t {};
    auto key = [&t](int index, HostKey primary, HostKey alternate = HostKey::None) {
        t[static_cast<size_t>(index)] = keyEntry(primary, alternate);
    };
    auto text = [&t](int index, char32_t primary, char32_t alternate) {
        t[static_cast<size_t>(index)] = textEntry(primary, alternate);
    };
    key(0, HK::RightShift);
    key(5, HK::LeftControl);
    key(8, HK::Space, HK::Insert);
    key(11, HK::Right, HK::Left);
    key(13, HK::Return);
    key(15, HK::Backspace, HK::Delete);
    key(61, HK::Up, HK::Down);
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

// Backspace rubs out left as on a desktop: INS, the shifted cursor left, on
// the HomeLab 4; END on the Aircomp, whose other editing keys come shifted too.
constexpr KeyChord homeLabChords[] = { { HK::Backspace, 3, 10 } };
constexpr KeyChord aircompChords[] = {
    { HK::Backspace, 15, -1 },
    { HK::Delete, 15, 0 },
    { HK::Down, 61, 0 },
    { HK::Right, 11, -1 },
    { HK::Left, 11, 0 },
};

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
// graphics on the digits and : ; , = . ?, box drawing on a-h and j-l,
// í ú ő ű on i u ö ü (with the shift their capitals), and the ASCII
// characters without a key of their own on p-t and v-z.
constexpr TypistSpecial homeLabAlternates[] = {
    { U'\u00A0', 16, false },
    { U'\u2598', 17, false },
    { U'\u259D', 18, false },
    { U'\u2580', 19, false },
    { U'\u2596', 20, false },
    { U'\u258C', 21, false },
    { U'\u259E', 22, false },
    { U'\u259B', 23, false },
    { U'\u2597', 24, false },
    { U'\u259A', 25, false },
    { U'\u2590', 26, false },
    { U'\u259C', 27, false },
    { U'\u2584', 28, false },
    { U'\u2599', 29, false },
    { U'\u259F', 30, false },
    { U'\u2588', 31, false },
    { U'\u2500', 33, false },
    { U'\u2502', 35, false },
    { U'\u250C', 36, false },
    { U'\u2510', 37, false },
    { U'\u2514', 38, false },
    { U'\u2518', 40, false },
    { U'\u251C', 41, false },
    { U'\u2524', 42, false },
    { U'\u252C', 44, false },
    { U'\u2534', 45, false },
    { U'\u253C', 46, false },
    { U'í', 43, false },
    { U'ú', 57, false },
    { U'ő', 51, false },
    { U'ű', 58, false },
    { U'Í', 43, true },
    { U'Ú', 57, true },
    { U'Ő', 51, true },
    { U'Ű', 58, true },
    { U'@', 52, false },
    { U'[', 53, false },
    { U'\\', 54, false },
    { U']', 55, false },
    { U'_', 56, false },
    { U'`', 59, false },
    { U'{', 60, false },
    { U'|', 61, false },
    { U'}', 62, false },
    { U'~', 63, false },
};

} // namespace

const std::array<SymbolEntry, keyboardSize> aircompSymbolTable = makeAircompSymbols();
const std::span<const KeyChord> homeLabKeyChords = homeLabChords;
const std::span<const KeyChord> aircompKeyChords = aircompChords;

const TypistLayout homeLabTypistLayout { homeLabSymbolTable, 9, 5, 4, homeLabSpecials, 11,
    homeLabAlternates };
const TypistLayout aircompTypistLayout { aircompSymbolTable, 0, 13, 8, aircompSpecials };

} // namespace tumo
