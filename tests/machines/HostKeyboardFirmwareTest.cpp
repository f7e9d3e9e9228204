// The host keyboards against the real firmware of both machines. Symbolic:
// every shifted character of the US, German and Hungarian layouts typed as a
// window delivers it (Shift, then the key with the character it typed, held as
// long as the window holds a quick tap, both released together) arrives on the
// screen as itself when the machine has it, and not at all when it has not.
// Positional: Backspace rubs out the character left of the cursor.
#include "machines/Aircomp.h"
#include "machines/HomeLab.h"
#include "machines/KeyboardMerged.h"
#include "machines/ScreenText.h"

#include <gtest/gtest.h>

#include <string>

namespace tumo {
namespace {

using HK = HostKey;

// The keys of a 105-key keyboard in the order the layouts below list what
// their shifted keys type: the row of digits, then the three rows of letters.
constexpr HostKey keyOrder[] = { HK::Grave, HK::Digit1, HK::Digit2, HK::Digit3, HK::Digit4, HK::Digit5,
    HK::Digit6, HK::Digit7, HK::Digit8, HK::Digit9, HK::Digit0, HK::Minus, HK::Equal, HK::Q, HK::W, HK::E,
    HK::R, HK::T, HK::Y, HK::U, HK::I, HK::O, HK::P, HK::LeftBracket, HK::RightBracket, HK::A, HK::S, HK::D,
    HK::F, HK::G, HK::H, HK::J, HK::K, HK::L, HK::Semicolon, HK::Apostrophe, HK::Backslash, HK::IntlBackslash,
    HK::Z, HK::X, HK::C, HK::V, HK::B, HK::N, HK::M, HK::Comma, HK::Period, HK::Slash };

struct Layout {
    const char* name;
    // What each key of keyOrder types with Shift; a blank for a dead key or none.
    std::u32string shifted;
    // What the HomeLab 4 and the Aircomp show for them, in that order.
    std::u32string onHomeLab;
    std::u32string onAircomp;
};

const Layout layouts[] = {
    { "us", U"~!@#$%^&*()_+QWERTYUIOP{}ASDFGHJKL:\"| ZXCVBNM<>?",
        U"~!@#$%^&*()_+QWERTYUIOP{}ASDFGHJKL:\"|ZXCVBNM<>?",
        U"~!@#$%^&*()_+QWERTYUIOPASDFGHJKL:\"ZXCVBNM<>?" },
    { "de", U"°!\"§$%&/()=? QWERTZUIOPÜ*ASDFGHJKLÖÄ'>YXCVBNM;:_",
        U"!\"$%&/()=?QWERTZUIOPÜ*ASDFGHJKLÖ'>YXCVBNM;:_", U"!\"$%&/()=?QWERTZUIOP*ASDFGHJKL'>YXCVBNM;:_" },
    { "hu", U"§'\"+!%/=()ÖÜÓQWERTZUIOPŐÚASDFGHJKLÉÁŰÍYXCVBNM?:_",
        U"'\"+!%/=()ÖÜÓQWERTZUIOPŐÚASDFGHJKLÉÁŰÍYXCVBNM?:_", U"'\"+!%/=()QWERTZUIOPASDFGHJKLYXCVBNM?:_" },
};

// Frames of the window's shortest press and of its gap between presses.
constexpr int holdFrames = 4;
constexpr int gapFrames = 2;

std::string utf8(const std::u32string& text)
{
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

class HostTyping : public ::testing::TestWithParam<bool> {
protected:
    void boot(bool symbolic)
    {
        cycleCount = 0;
        keyboard.setHost(makeHostKeyboard(symbolic, aircomp(), host));
        machine = aircomp() ? std::make_unique<Aircomp>(&keyboard) : std::make_unique<HomeLab>(&keyboard);
        machine->runFrames(aircomp() ? 5 : 10);
    }
    static bool aircomp() { return GetParam(); }

    void stroke(HostKey key, char32_t typed, bool shift)
    {
        if (shift)
            host.press(HK::LeftShift);
        host.press(key, typed);
        machine->runFrames(holdFrames);
        host.release(key);
        host.release(HK::LeftShift);
        machine->runFrames(gapFrames);
    }
    // Ends the line typed: Return on the Aircomp, BREAK (F1, on the host's
    // Tab) on the HomeLab 4, whose BASIC would take the characters for a statement.
    void endLine()
    {
        stroke(aircomp() ? HK::Return : HK::Tab, 0, false);
        machine->runFrames(5);
    }
    std::string screen()
    {
        std::string text;
        if (auto* air = dynamic_cast<Aircomp*>(machine.get())) {
            std::span<const uint8_t> cells(air->aircompVideo().storage(0), 0x400);
            for (int row = 0; row < 25; ++row)
                text += aircompRowText(cells, row) + "\n";
        } else {
            std::span<const uint8_t> cells(machine->video().storage(0), HomeLabVideoRam::cellCount);
            for (int row = 0; row < 32; ++row)
                text += homeLabRowText(cells, row, false) + "\n";
        }
        return text;
    }

    HostKeyState host;
    KeyboardMerged keyboard;
    std::unique_ptr<HomeLab> machine;
};

TEST_P(HostTyping, EveryShiftedCharacterOfTheLayoutsArrivesShifted)
{
    boot(true);
    for (const Layout& layout : layouts) {
        const std::u32string& expected = aircomp() ? layout.onAircomp : layout.onHomeLab;
        // In pieces that fit a line of either screen.
        constexpr size_t piece = 16;
        size_t shown = 0;
        for (size_t start = 0; start < layout.shifted.size(); start += piece) {
            std::u32string wanted;
            for (size_t at = start; at < std::min(layout.shifted.size(), start + piece); ++at) {
                const char32_t typed = layout.shifted[at];
                if (typed == U' ')
                    continue;
                stroke(keyOrder[at], typed, true);
                if (shown < expected.size() && expected[shown] == typed)
                    wanted += expected[shown++];
            }
            const std::string text = screen();
            EXPECT_NE(text.find(">" + utf8(wanted) + "▒"), std::string::npos)
                << layout.name << ": " << utf8(wanted) << " typed, the screen shows\n"
                << text;
            endLine();
        }
        EXPECT_EQ(shown, expected.size()) << layout.name << ": the expected characters out of order";
    }
}

TEST_P(HostTyping, BackspaceRubsOutLeftOnThePositionalKeyboard)
{
    boot(false);
    for (HostKey key : { HK::A, HK::B, HK::Backspace, HK::C })
        stroke(key, 0, false);
    EXPECT_NE(screen().find(">ac▒"), std::string::npos) << screen();
}

INSTANTIATE_TEST_SUITE_P(Machines, HostTyping, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& machine) { return machine.param ? "Aircomp" : "HomeLab"; });

} // namespace
} // namespace tumo
