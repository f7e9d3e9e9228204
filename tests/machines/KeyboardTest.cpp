// Keyboards against scripted host key states: the positional and symbolic
// keyboards, on a US layout and on Hungarian and German ones, and the typist.
#include "machines/Keyboard.h"
#include "core/Clock.h"
#include "machines/HostKeyState.h"
#include "machines/KeyTables.h"
#include "machines/KeyboardMerged.h"
#include "machines/KeyboardPositional.h"
#include "machines/KeyboardRecorder.h"
#include "machines/KeyboardSymbolic.h"
#include "machines/KeyboardTypist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <vector>

namespace tumo {
namespace {

using HK = HostKey;

// Each test gets a fresh host state and a keyboard built on it. The keyboard looks at `host` when
// it is read, so a press scripted after construction shows up in the next `isPressed`. `host` is
// declared first so that it exists before the keyboard and outlives it.
class PositionalKeyboard : public ::testing::Test {
protected:
    HostKeyState host;
    InputAsync<Keyboard> keyboard { keyboardSize, homeLabKeyTable.data(), host };
};

TEST_F(PositionalKeyboard, RegistersAsTheKeyboard)
{
    EXPECT_EQ(Keyboard::instance(), &keyboard);
}

TEST_F(PositionalKeyboard, MapsPhysicalPositions)
{
    struct Case {
        HostKey key;
        int index;
    } cases[] = {
        { HK::Down, 0 },
        { HK::Left, 3 },
        { HK::Return, 5 },
        { HK::Equal, 9 },
        { HK::LeftShift, 10 },
        { HK::RightShift, 10 },
        { HK::RightControl, 11 },
        { HK::Tab, 13 },
        { HK::CapsLock, 14 },
        { HK::Digit0, 16 },
        { HK::Digit9, 25 },
        { HK::Apostrophe, 26 },
        { HK::Semicolon, 27 },
        { HK::Grave, 32 },
        { HK::A, 33 },
        { HK::Delete, 34 },
        { HK::End, 39 },
        { HK::O, 49 },
        { HK::RightBracket, 50 },
        { HK::LeftBracket, 51 },
        { HK::U, 57 },
        { HK::IntlBackslash, 58 },
        { HK::Z, 63 },
    };
    for (const Case& c : cases) {
        host.press(c.key);
        for (int index = 0; index < keyboardSize; ++index)
            EXPECT_EQ(keyboard.isPressed(index), index == c.index ? 1 : 0)
                << "host key " << static_cast<int>(c.key) << ", matrix key " << index;
        host.release(c.key);
    }
}

// Holds almost every host key together, so a matrix key that still reads 0 has nothing connected
// to it. The final scan works both ways: every index outside the set must read 1.
TEST_F(PositionalKeyboard, UnconnectedKeysNeverPress)
{
    // Starts above code 0 and stops before `HK::Shift`, so the test relies on the enumerator
    // order. Both Alt keys are left out because a held Alt makes the whole matrix read released.
    for (int key = 1; key < static_cast<int>(HK::Shift); ++key)
        if (static_cast<HK>(key) != HK::LeftAlt && static_cast<HK>(key) != HK::RightAlt)
            host.press(static_cast<HK>(key));
    std::set<int> unconnected = { 6, 7, 8, 12, 15 };
    for (int index = 64; index < keyboardSize; ++index)
        unconnected.insert(index);
    for (int index = 0; index < keyboardSize; ++index)
        EXPECT_EQ(keyboard.isPressed(index), unconnected.count(index) ? 0 : 1) << index;
}

// `A` stays held in the host state throughout. Alt and `running` only mask it at read time, so key
// 33 reads pressed again at the end without a new press.
TEST_F(PositionalKeyboard, AltOrNotRunningReleasesEverything)
{
    host.press(HK::A);
    ASSERT_EQ(keyboard.isPressed(33), 1);
    host.press(HK::LeftAlt);
    EXPECT_EQ(keyboard.isPressed(33), 0);
    host.release(HK::LeftAlt);
    host.running = false;
    EXPECT_EQ(keyboard.isPressed(33), 0);
    host.running = true;
    EXPECT_EQ(keyboard.isPressed(33), 1);
}

// All four host keys are held during one scan, so this checks the set of matrix keys they press
// together, not which one presses which.
TEST(AircompKeyboard, UsesItsOwnTable)
{
    HostKeyState host;
    InputAsync<Keyboard> keyboard(keyboardSize, aircompKeyTable.data(), host);
    host.press(HK::LeftShift);
    host.press(HK::Return);
    host.press(HK::Z);
    host.press(HK::Up);
    for (int index = 0; index < keyboardSize; ++index) {
        bool expected = index == 0 || index == 13 || index == 58 || index == 61;
        EXPECT_EQ(keyboard.isPressed(index), expected ? 1 : 0) << index;
    }
}

class SymbolicKeyboard : public ::testing::Test {
protected:
    // Presses a host key as the window system reports it: the key, the
    // modifiers held with it, and the character it typed.
    void typeKey(HostKey key, char32_t typed, bool shift = false)
    {
        if (shift)
            host.press(HK::LeftShift);
        host.press(key, typed);
    }
    // Whether the machine's shift keys read as pressed, however often the
    // firmware reads them (waiting for the blanking flag reads them thousands
    // of times a frame); false when the reads disagree.
    bool shiftDown()
    {
        const int first = keyboard.isPressed(9);
        for (int read = 0; read < 5000; ++read)
            if (keyboard.isPressed(read % 2 ? 10 : 9) != first)
                return false;
        return first == 1;
    }

    HostKeyState host;
    InputKeyboardSymb keyboard { keyboardSize, homeLabSymbolTable.data(), host,
        homeLabTypistLayout.alternates, homeLabTypistLayout.altKey };
};

TEST_F(SymbolicKeyboard, PrimaryCharacterPressesWithoutShift)
{
    typeKey(HK::Digit1, U'1');
    EXPECT_EQ(keyboard.isPressed(17), 1);
    EXPECT_FALSE(shiftDown());
}

TEST_F(SymbolicKeyboard, AlternateCharacterHoldsTheShiftWhileItsKeyIsHeld)
{
    EXPECT_FALSE(shiftDown()) << "read before the key";
    typeKey(HK::Digit1, U'!', true);
    EXPECT_TRUE(shiftDown()) << "read before the key's own row";
    EXPECT_EQ(keyboard.isPressed(17), 1);
    EXPECT_TRUE(keyboard.shiftHeld());
    EXPECT_TRUE(shiftDown()) << "and after it, as long as the key is held";
    EXPECT_EQ(keyboard.isPressed(16), 0);
    host.release(HK::Digit1);
    EXPECT_FALSE(shiftDown()) << "the host's Shift alone presses nothing";
    EXPECT_EQ(keyboard.isPressed(17), 0);
}

TEST_F(SymbolicKeyboard, APrimaryCharacterAfterAnAlternateHasNoShift)
{
    typeKey(HK::Digit1, U'!', true);
    ASSERT_EQ(keyboard.isPressed(17), 1);
    host.releaseAll();
    typeKey(HK::A, U'a');
    EXPECT_EQ(keyboard.isPressed(33), 1);
    EXPECT_FALSE(shiftDown());
}

TEST_F(SymbolicKeyboard, BackspaceIsShiftedCursorLeft)
{
    host.press(HK::Backspace);
    EXPECT_EQ(keyboard.isPressed(3), 1);
    EXPECT_TRUE(shiftDown());
    host.release(HK::Backspace);
    host.press(HK::Left);
    EXPECT_EQ(keyboard.isPressed(3), 1);
    EXPECT_FALSE(shiftDown());
}

TEST_F(SymbolicKeyboard, HostShiftAndControlNeverPressTheMachineShift)
{
    host.press(HK::RightShift);
    host.press(HK::LeftControl);
    host.press(HK::LeftShift);
    EXPECT_EQ(keyboard.isPressed(9), 0);
    EXPECT_EQ(keyboard.isPressed(10), 0);
}

TEST_F(SymbolicKeyboard, ControlRules)
{
    // Control with a character key types no character and presses nothing.
    host.press(HK::LeftControl);
    host.press(HK::A, 0);
    EXPECT_EQ(keyboard.isPressed(33), 0);
    host.release(HK::A);
    // A key code without Control does not match while Control is held...
    host.press(HK::Left);
    EXPECT_EQ(keyboard.isPressed(3), 0);
    host.release(HK::Left);
    // ...but Control alone is ignored for the alternate test.
    host.press(HK::Backspace);
    EXPECT_EQ(keyboard.isPressed(3), 1);
}

TEST_F(SymbolicKeyboard, CharacterNoHeldKeyTypesNeverMatches)
{
    host.press(HK::Digit2, U'é'); // a layout without the character's key gives nothing for it
    for (int index = 16; index < 64; ++index)
        EXPECT_EQ(keyboard.isPressed(index), index == 39 ? 1 : 0) << index;
}

// The characters the firmware gives with ALT: the key, ALT (11), and the
// shift for a capital.
TEST_F(SymbolicKeyboard, AltCharactersPressAltAndTheirKey)
{
    typeKey(HK::LeftBracket, U'ő');
    for (int index = 0; index < keyboardSize; ++index)
        EXPECT_EQ(keyboard.isPressed(index), index == 51 || index == 11 ? 1 : 0) << index;
    host.releaseAll();
    typeKey(HK::Backslash, U'Ű', true);
    EXPECT_EQ(keyboard.isPressed(58), 1);
    EXPECT_EQ(keyboard.isPressed(11), 1);
    EXPECT_TRUE(shiftDown());
    host.releaseAll();
    EXPECT_EQ(keyboard.isPressed(11), 0);
    EXPECT_EQ(keyboard.isPressed(58), 0);
}

// On other layouts the characters decide, wherever their keys are.
TEST_F(SymbolicKeyboard, FollowsTheHostLayout)
{
    struct Case {
        const char* layout;
        HostKey key;
        char32_t typed;
        bool shift;
        int index;
        bool machineShift;
    } cases[] = {
        { "hu", HK::Digit0, U'ö', false, 51, false }, { "hu", HK::Semicolon, U'É', true, 39, true },
        { "hu", HK::Digit3, U'+', true, 27, true }, { "hu", HK::Equal, U'ó', false, 50, false },
        { "de", HK::Y, U'z', false, 63, false }, { "de", HK::Z, U'Y', true, 62, true },
        { "de", HK::RightBracket, U'*', true, 26, true },
        { "us", HK::Slash, U'?', true, 31, false }, // ? is the primary character of key 31
    };
    for (const Case& c : cases) {
        host.releaseAll();
        keyboard.clear();
        typeKey(c.key, c.typed, c.shift);
        for (int index = 16; index < 64; ++index)
            EXPECT_EQ(keyboard.isPressed(index), index == c.index ? 1 : 0) << c.layout << " index " << index;
        EXPECT_EQ(shiftDown(), c.machineShift) << c.layout;
    }
}

TEST(AircompSymbolicKeyboard, ShiftsWithKeysZeroAndFive)
{
    HostKeyState host;
    InputKeyboardSymb keyboard(keyboardSize, aircompSymbolTable.data(), host);
    struct Case {
        HostKey key;
        char32_t typed;
        int index;
        bool shift;
    } cases[] = {
        { HK::Apostrophe, U'"', 26, true },
        { HK::Digit2, U'@', 18, true },
        { HK::Digit2, U'2', 18, false },
        { HK::Equal, U'+', 9, true },
        { HK::Q, U'Q', 49, true },
        { HK::Backspace, 0, 15, false },
        { HK::Delete, 0, 15, true },
        { HK::Down, 0, 61, true },
        { HK::Left, 0, 11, true },
        { HK::Return, 0, 13, false },
    };
    for (const Case& c : cases) {
        host.releaseAll();
        host.press(c.key, c.typed);
        for (int index = 1; index < keyboardSize; ++index) {
            if (index == 5)
                continue;
            EXPECT_EQ(keyboard.isPressed(index), index == c.index ? 1 : 0) << c.index << " reads " << index;
        }
        EXPECT_EQ(keyboard.isPressed(0), c.shift ? 1 : 0) << c.index;
        EXPECT_EQ(keyboard.isPressed(5), c.shift ? 1 : 0) << c.index;
    }
}

// Backspace deletes left as on a desktop: on the HomeLab 4 it is INS, the
// shifted cursor left; on the Aircomp END.
TEST(PositionalChords, BackspaceRubsOutLeft)
{
    HostKeyState host;
    InputAsync<Keyboard> homeLab(keyboardSize, homeLabKeyTable.data(), host, homeLabKeyChords);
    host.press(HK::Backspace);
    for (int index = 0; index < keyboardSize; ++index)
        EXPECT_EQ(homeLab.isPressed(index), index == 3 || index == 10 ? 1 : 0) << index;
}

TEST(PositionalChords, TheAircompsEditingKeys)
{
    HostKeyState host;
    InputAsync<Keyboard> aircomp(keyboardSize, aircompKeyTable.data(), host, aircompKeyChords);
    const std::pair<HostKey, std::set<int>> cases[] = {
        { HK::Backspace, { 15 } },
        { HK::Delete, { 15, 0 } },
        { HK::Down, { 61, 0 } },
        { HK::Left, { 11, 0 } },
        { HK::Right, { 11 } },
    };
    for (const auto& [key, wanted] : cases) {
        host.releaseAll();
        host.press(key);
        for (int index = 0; index < keyboardSize; ++index)
            EXPECT_EQ(aircomp.isPressed(index), wanted.count(index) ? 1 : 0)
                << static_cast<int>(key) << " " << index;
    }
}

TEST(KeyboardTypist, PressesKeysWithShiftAFrameAhead)
{
    Keyboard keyboard(keyboardSize);
    KeyboardTypist typist(keyboard);
    ASSERT_TRUE(typist.type(U"A1\n"));
    const int hold = KeyboardTypist::holdFrames, gap = KeyboardTypist::gapFrames;
    // (frame, shift, key 33, key 17, key 5) after each frame() call.
    std::vector<std::array<int, 4>> seen;
    int frames = 0;
    while (!typist.idle() && frames < 100) {
        typist.frame();
        seen.push_back(
            { keyboard.isPressed(9), keyboard.isPressed(33), keyboard.isPressed(17), keyboard.isPressed(5) });
        ++frames;
    }
    ASSERT_EQ(frames, (1 + hold + gap) + 2 * (hold + gap));
    EXPECT_EQ(seen[0], (std::array<int, 4> { 1, 0, 0, 0 }));
    for (int f = 1; f <= hold; ++f)
        EXPECT_EQ(seen[f], (std::array<int, 4> { 1, 1, 0, 0 })) << f;
    EXPECT_EQ(seen[1 + hold], (std::array<int, 4> { 0, 0, 0, 0 }));
    int one = 1 + hold + gap;
    for (int f = one; f < one + hold; ++f)
        EXPECT_EQ(seen[f], (std::array<int, 4> { 0, 0, 1, 0 })) << f;
    int enter = one + hold + gap;
    EXPECT_EQ(seen[enter], (std::array<int, 4> { 0, 0, 0, 1 }));
}

TEST(KeyboardTypist, UsesTheAircompKeys)
{
    Keyboard keyboard(keyboardSize);
    KeyboardTypist typist(keyboard, aircompTypistLayout);
    ASSERT_TRUE(typist.type(U"Q= \n"));
    // Each stroke: (matrix key, shifted); the Aircomp shifts with key 0.
    const std::vector<std::pair<int, bool>> expected
        = { { 49, true }, { 9, false }, { 8, false }, { 13, false } };
    for (auto [index, shifted] : expected) {
        int lead = shifted ? 1 : 0;
        for (int f = 0; f < lead + KeyboardTypist::holdFrames + KeyboardTypist::gapFrames; ++f) {
            typist.frame();
            bool held = f >= lead && f < lead + KeyboardTypist::holdFrames;
            EXPECT_EQ(keyboard.isPressed(index), held ? 1 : 0) << index << " frame " << f;
            EXPECT_EQ(keyboard.isPressed(0), shifted && f < lead + KeyboardTypist::holdFrames ? 1 : 0)
                << index;
            EXPECT_EQ(keyboard.isPressed(9) && index != 9, false);
        }
    }
    EXPECT_TRUE(typist.idle());
    EXPECT_FALSE(typist.type(U"á"));
}

// Answers every key from its own table and logs the order it was asked in.
class AskedKeyboard final : public Keyboard {
public:
    using Keyboard::Keyboard;
    int isPressed(int index) override
    {
        asked.push_back(index);
        return index % 3 == 0 ? 1 : 0;
    }
    std::vector<int> asked;
};

TEST(KeyboardRows, PlainStatesAnswerARowAtOnce)
{
    Keyboard keyboard(keyboardSize);
    keyboard.setState(9, 1);
    keyboard.setState(11, 7); // any state but 0 is down
    keyboard.setState(79, 1);
    struct Case {
        int first;
        int keys;
        uint32_t bits;
    };
    for (const Case& c : { Case { 9, 3, 0b101 }, Case { 8, 4, 0b1010 }, Case { 72, 8, 0x80 },
             Case { 76, 4, 0x8 }, Case { 0, 32, 0xA00 }, Case { 80, 8, 0 } }) {
        EXPECT_EQ(keyboard.pressedKeys(c.first, c.keys), c.bits) << c.first;
        EXPECT_EQ(keyboard.keysDown(c.first, c.keys), c.bits) << c.first;
    }
    keyboard.setState(9, 0);
    EXPECT_EQ(keyboard.keysDown(8, 4), 0b1000u);
    keyboard.clear();
    EXPECT_EQ(keyboard.keysDown(8, 4), 0u);
    // Keys beyond the matrix and before it are up, as isPressed says.
    EXPECT_EQ(keyboard.pressedKeys(-4, 8), 0u);
    EXPECT_EQ(keyboard.pressedKeys(200, 4), 0u);
}

TEST(KeyboardRows, AKeyboardThatAnswersItselfIsAskedKeyByKeyInOrder)
{
    AskedKeyboard keyboard(keyboardSize);
    keyboard.setState(10, 1); // its states are not what it answers
    EXPECT_EQ(keyboard.keysDown(8, 4), 0b0010u);
    EXPECT_EQ(keyboard.pressedKeys(0, 8), 0b01001001u);
    EXPECT_EQ(keyboard.asked, (std::vector<int> { 8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7 }));
    EXPECT_FALSE(keyboard.answersInLine(0));

    // The positional keyboard answers from the host's keys.
    HostKeyState host;
    InputAsync<Keyboard> positional(keyboardSize, homeLabKeyTable.data(), host);
    host.press(HK::Return);
    EXPECT_EQ(positional.keysDown(4, 4), 0b0010u);
    EXPECT_FALSE(positional.answersInLine(4));
}

TEST(KeyboardRows, TheMergedKeyboardAnswersARowAsItsKeysOneByOne)
{
    // Two merged keyboards with the same typed keys and hosts that log what
    // they are asked: one reads rows, the other the same keys one by one.
    KeyboardMerged rows;
    KeyboardMerged keys;
    auto rowsHost = std::make_unique<AskedKeyboard>(keyboardSize);
    auto keysHost = std::make_unique<AskedKeyboard>(keyboardSize);
    AskedKeyboard& rowsAsked = *rowsHost;
    AskedKeyboard& keysAsked = *keysHost;
    rows.setHost(std::move(rowsHost));
    keys.setHost(std::move(keysHost));
    for (KeyboardMerged* keyboard : { &rows, &keys }) {
        keyboard->setState(10, 1);
        keyboard->setState(79, 1);
    }
    struct Row {
        int first;
        int count;
    };
    for (const Row& row : { Row { 8, 4 }, Row { 9, 3 }, Row { 76, 8 }, Row { -2, 4 } }) {
        uint32_t oneByOne = 0;
        for (int k = 0; k < row.count; ++k)
            oneByOne |= (keys.isPressed(row.first + k) ? 1u : 0u) << k;
        EXPECT_EQ(rows.pressedKeys(row.first, row.count), oneByOne) << row.first;
    }
    EXPECT_TRUE(
        std::equal(rows.reads().begin(), rows.reads().end(), keys.reads().begin(), keys.reads().end()));
    EXPECT_EQ(rowsAsked.asked, keysAsked.asked);
}

// Keeps the key changes a recorder tells.
class ChangeLog final : public MachineInputListener {
public:
    void keyChanged(const KeyChange& change) override { changes.push_back(change); }
    void machineInput(const MachineInput&) override { }
    std::vector<KeyChange> changes;
};

TEST(KeyboardRows, TheRecorderReadsARowAsItsKeysOneByOne)
{
    // Two recorders over merged keyboards with the same typed keys: one reads
    // rows, the other the same keys one by one, at the same cycle counts.
    KeyboardMerged rowsSource;
    KeyboardMerged keysSource;
    KeyboardRecorder rows(&rowsSource);
    KeyboardRecorder keys(&keysSource);
    ChangeLog rowsLog;
    ChangeLog keysLog;
    rows.setListener(&rowsLog);
    keys.setListener(&keysLog);
    struct Read {
        uint64_t cycle;
        int first;
        int count;
        int press; // a key pressed before the read, or -1
    };
    const Read reads[] = { { 100, 8, 4, 10 }, { 100, 9, 3, -1 }, { 100, 76, 4, 79 }, { 107, 8, 4, 9 },
        { 107, 0, 8, -1 }, { 120, 76, 8, -1 } };
    std::vector<uint32_t> answers;
    for (const Read& read : reads) {
        cycleCount = read.cycle;
        if (read.press >= 0) {
            rowsSource.setState(read.press, 1);
            keysSource.setState(read.press, 1);
        }
        uint32_t oneByOne = 0;
        for (int k = 0; k < read.count; ++k)
            oneByOne |= (keys.isPressed(read.first + k) ? 1u : 0u) << k;
        answers.push_back(oneByOne);
        EXPECT_EQ(rows.pressedKeys(read.first, read.count), oneByOne) << read.first;
    }
    EXPECT_EQ(rowsLog.changes, keysLog.changes);
    EXPECT_EQ(rowsLog.changes.size(), 3u);
    EXPECT_EQ(rowsLog.changes[1], (KeyChange { 100, 10, 79, 1 })); // the eleventh read at 100
    EXPECT_TRUE(std::equal(rowsSource.reads().begin(), rowsSource.reads().end(), keysSource.reads().begin(),
        keysSource.reads().end()));
    EXPECT_EQ(rows.readsAtLastCycle(), keys.readsAtLastCycle());

    // A replay of the log by rows answers the same, with nothing asked.
    KeyboardMerged unused;
    KeyboardRecorder replayed(&unused);
    replayed.replay(keysLog.changes, 0);
    for (size_t n = 0; n < std::size(reads); ++n) {
        cycleCount = reads[n].cycle;
        EXPECT_EQ(replayed.pressedKeys(reads[n].first, reads[n].count), answers[n]) << n;
    }
    EXPECT_EQ(replayed.replayPosition(), keysLog.changes.size());
    EXPECT_TRUE(std::all_of(unused.reads().begin(), unused.reads().end(), [](uint64_t r) { return r == 0; }));
    // A matrix set from a state is what the rows read.
    std::array<uint8_t, keyboardSize> matrix {};
    matrix[9] = 1;
    matrix[11] = 1;
    replayed.setMatrix(matrix, 0, 0);
    EXPECT_EQ(replayed.pressedKeys(8, 4), 0b1010u);
    EXPECT_EQ(replayed.pressedKeys(12, 4), 0u);
    cycleCount = 0;
}

TEST(KeyboardTypist, RefusesCharactersWithoutKeys)
{
    Keyboard keyboard(keyboardSize);
    KeyboardTypist typist(keyboard);
    EXPECT_FALSE(typist.type(U"ab€"));
    EXPECT_TRUE(typist.idle());
    EXPECT_TRUE(typist.type(U"áÉäx") == false);
    EXPECT_TRUE(typist.type(U"áÉx"));
    EXPECT_TRUE(typist.type(U"őŰ─█")); // with ALT
    EXPECT_TRUE(typist.type(U"@[\\]_`{|}~")); // with ALT too
}

} // namespace
} // namespace tumo
