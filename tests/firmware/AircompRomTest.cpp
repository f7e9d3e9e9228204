// The Aircomp system ROM running on the machine, whose video RAM draws while
// it is executed: the display NMI must draw exactly the picture that
// video RAM and the character set describe and leave time for the main
// program, which boots to its banner and runs the monitor on a screen editor
// driven by the keyboard matrix.
#include "core/Z80.h"
#include "firmware/Firmware.h"
#include "machines/Aircomp.h"
#include "machines/Keyboard.h"
#include "video/Screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tumo::firmware {
namespace {

constexpr int frameCycles = 80000;
constexpr int nmiCycles = 50000;
constexpr int scanLines = 200;

// The firmware on the machine's own memory map, I/O area and executed video
// RAM, over a renderer whose buffer takes what the display draws.
class AircompBench {
public:
    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            machine.runFrame(false);
    }
    // Holds key index (with shift key 0 or 5 where asked) for 4 frames, then
    // releases it for 3.
    void press(int index, bool shifted = false, int shiftKey = 0)
    {
        keyboard.setState(shiftKey, shifted ? 1 : 0);
        keyboard.setState(index, 1);
        frames(4);
        keyboard.setState(index, 0);
        keyboard.setState(shiftKey, 0);
        frames(3);
    }

    // Types text on the matrix; '\n' is Return.
    void type(std::string_view text)
    {
        for (char c : text) {
            const auto [index, shifted] = strokeOf(c);
            ASSERT_GE(index, 0) << "no key types '" << c << "'";
            press(index, shifted);
        }
    }

    // The matrix key (and shift) that types c, after the key legends.
    static std::pair<int, bool> strokeOf(char c)
    {
        static constexpr std::string_view digitsShifted = ")!@#$%^&*(";
        static constexpr std::string_view punctuation = "';,-./`";
        static constexpr std::string_view punctuationShifted = "\":<_>?~";
        if (c >= 'a' && c <= 'z')
            return { 33 + (c - 'a'), false };
        if (c >= 'A' && c <= 'Z')
            return { 33 + (c - 'A'), true };
        if (c >= '0' && c <= '9')
            return { 16 + (c - '0'), false };
        if (c == ' ')
            return { keySpace, false };
        if (c == '\n')
            return { keyReturn, false };
        if (c == '=' || c == '+')
            return { 9, c == '+' };
        if (auto at = digitsShifted.find(c); at != std::string_view::npos)
            return { 16 + static_cast<int>(at), true };
        if (auto at = punctuation.find(c); at != std::string_view::npos)
            return { 26 + static_cast<int>(at), false };
        if (auto at = punctuationShifted.find(c); at != std::string_view::npos)
            return { 26 + static_cast<int>(at), true };
        return { -1, false };
    }

    static constexpr int keySpace = 8;
    static constexpr int keyTab = 11;
    static constexpr int keyReturn = 13;
    static constexpr int keyEnd = 15;
    static constexpr int keyUp = 61;

    // Every row's text, as row() gives it.
    std::vector<std::string> screen()
    {
        std::vector<std::string> rows;
        for (int r = 0; r < 25; ++r)
            rows.push_back(row(r));
        return rows;
    }

    // The text of row r (cells 1 + 40r ...), without trailing blanks.
    std::string row(int r)
    {
        std::string text;
        for (int c = 0; c < 40; ++c) {
            char32_t shown = characterOf(video.storage(0)[1 + 40 * r + c]);
            text += shown == cursorCharacter ? std::string("▒")
                                             : std::string(1, shown ? static_cast<char>(shown) : '?');
        }
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }

    // The picture video RAM describes, drawn without executing it.
    std::array<uint8_t, 40 * scanLines> expectedPicture()
    {
        std::array<uint8_t, 40 * scanLines> picture {};
        for (int r = 0; r < 25; ++r)
            for (int line = 0; line < 8; ++line)
                for (int c = 0; c < 40; ++c) {
                    int code = video.storage(0)[1 + 40 * r + c];
                    picture[static_cast<size_t>((r * 8 + line) * 40 + c)]
                        = characterRom[static_cast<size_t>(line * 256 + code)];
                }
        return picture;
    }

    static constexpr char32_t cursorCharacter = U'▒';

    // The scan lines the display drew, 40 bytes each: the video RAM's fetches
    // write them into the renderer's buffer.
    std::array<uint8_t, 40 * scanLines> picture() const
    {
        std::array<uint8_t, 40 * scanLines> lines {};
        std::copy_n(renderer.buffer().begin(), lines.size(), lines.begin());
        return lines;
    }

    ScreenOffscreen renderer { 8, Aircomp::pictureWidth, Aircomp::pictureHeight };
    Input keyboard { keyboardSize };
    Aircomp machine { &keyboard };
    Z80& cpu = machine.processor();
    MemoryRam& ram = machine.mainRam();
    AircompVideoRam& video = machine.aircompVideo();
    AircompMemoryIo& io = machine.aircompIoArea();
};

const std::string banner = "Tumo " + std::string(version) + " Aircomp";

TEST(AircompRom, BootsWithTheDisplayOnAndItsBanner)
{
    AircompBench bench;
    bench.frames(3);
    EXPECT_TRUE(bench.io.nmiEnable);
    EXPECT_EQ(bench.row(0), banner);
    EXPECT_EQ(bench.row(1), ">▒");
    EXPECT_EQ(bench.video.lineCounter, scanLines);
    EXPECT_EQ(bench.picture(), bench.expectedPicture());
}

TEST(AircompRom, DrawsEveryCodeAtEveryCellInOneFrame)
{
    AircompBench bench;
    bench.frames(3);
    for (int cell = 1; cell <= 1000; ++cell)
        bench.video.storage(0)[cell] = static_cast<uint8_t>(cell * 7);
    bench.frames(1);
    EXPECT_EQ(bench.video.lineCounter, scanLines);
    EXPECT_EQ(bench.picture(), bench.expectedPicture());
}

TEST(AircompRom, DisplayEndsWellInsideTheFrame)
{
    AircompBench bench;
    bench.frames(3);
    bench.video.lineCounter = 0;
    bench.cpu.setNmi(true);
    uint64_t start = cycleCount;
    while (bench.video.lineCounter < scanLines && cycleCount - start < frameCycles)
        bench.cpu.step();
    bench.cpu.setNmi(false);
    EXPECT_EQ(bench.video.lineCounter, scanLines);
    EXPECT_LT(cycleCount - start, static_cast<uint64_t>(nmiCycles));
}

TEST(AircompRom, KeysTypeTheirLegendsWithEitherShift)
{
    AircompBench bench;
    bench.frames(3);
    bench.type("hello W2<");
    bench.press(33 + ('q' - 'a'), true, 5); // the other shift key
    EXPECT_EQ(bench.row(1), ">hello W2<Q▒");
    bench.press(AircompBench::keyReturn);
    bench.type("';,-./`\":<_>?~=+)!@#$%^&*(");
    EXPECT_EQ(bench.row(3), ">';,-./`\":<_>?~=+)!@#$%^&*(▒");
}

TEST(AircompRom, HeldKeyRepeatsAfterADelay)
{
    AircompBench bench;
    bench.frames(3);
    bench.keyboard.setState(33, 1);
    bench.frames(50); // the press, the repeat after 30 frames, then one every 4
    bench.keyboard.setState(33, 0);
    bench.frames(10);
    EXPECT_EQ(bench.row(1), ">aaaaaa▒");
}

// Editing keys in the strings below: \x01 cursor left (shift TAB), \x02 right
// (TAB), \x03 rub out (END), \x04 delete (shift END), \x05 insert (shift
// space), \x06 up, \x07 down (shift up).
void edit(AircompBench& bench, std::string_view keys)
{
    for (char c : keys) {
        switch (c) {
        case '\x01': bench.press(AircompBench::keyTab, true); break;
        case '\x02': bench.press(AircompBench::keyTab); break;
        case '\x03': bench.press(AircompBench::keyEnd); break;
        case '\x04': bench.press(AircompBench::keyEnd, true); break;
        case '\x05': bench.press(AircompBench::keySpace, true); break;
        case '\x06': bench.press(AircompBench::keyUp); break;
        case '\x07': bench.press(AircompBench::keyUp, true); break;
        default: bench.type(std::string_view(&c, 1));
        }
    }
}

TEST(AircompRom, EditingKeysChangeTheRowUnderTheCursor)
{
    struct Case {
        const char* keys;
        std::string row0; // empty: not checked
        const char* row1;
    };
    const std::string v(version);
    const Case cases[] = {
        { "abcdef\x01\x01\x01\x03", "", ">ab▒ef" },
        { "abcdef\x01\x01\x01\x04", "", ">abc▒f" },
        { "abcdef\x01\x01\x01\x05X", "", ">abcX▒ef" },
        { "abc\x01\x01\x02Z", "", ">abZ▒" },
        { "ab\x01\x01\x01\x03\x03", "", "▒ab" }, // rubout stops at column 0
        { "ab\x06", "Tum▒ " + v + " Aircomp", ">ab" },
        { "ab\x06\x07", banner, ">ab▒" },
        { "\x06\x06\x01\x01", "▒umo " + v + " Aircomp", ">" }, // the top left corner holds
        // Left from column 0 reaches the end of the row above.
        { "ab\x01\x01\x01\x01x", banner + std::string(39 - banner.size(), ' ') + "x", "▒ab" },
    };
    for (const Case& c : cases) {
        AircompBench bench;
        bench.frames(3);
        edit(bench, c.keys);
        SCOPED_TRACE(testing::PrintToString(std::string(c.keys)));
        if (!c.row0.empty()) {
            EXPECT_EQ(bench.row(0), c.row0);
        }
        EXPECT_EQ(bench.row(1), c.row1);
    }
}

TEST(AircompRom, ReturnStartsABlankRowAndScrollsAtTheBottom)
{
    AircompBench bench;
    bench.frames(3);
    for (int i = 0; i < 30; ++i)
        bench.press(AircompBench::keyReturn);
    const auto rows = bench.screen();
    EXPECT_EQ(rows[24], ">▒");
    for (int r = 0; r < 24; ++r)
        EXPECT_EQ(rows[r], ">") << r;
    // Down on the bottom row scrolls too; the new bottom row is blank.
    bench.press(AircompBench::keyUp, true);
    EXPECT_EQ(bench.row(23), ">");
    EXPECT_EQ(bench.row(24), " ▒");
    // Return on a row moved onto blanks the row below it for the answer.
    edit(bench,
        "\x06\x06\x06\x06"
        "abc\n");
    EXPECT_EQ(bench.row(20), ">abc");
    EXPECT_EQ(bench.row(21), "Unknown command, H for help");
    EXPECT_EQ(bench.row(22), ">▒");
    EXPECT_EQ(bench.row(23), ">");
}
// Types setup, then the command and Return; gives the rows of the command's
// answer, between the command's row and the next prompt.
std::vector<std::string> answer(AircompBench& bench, std::string_view setup, std::string_view command)
{
    bench.type(setup);
    bench.type(command);
    bench.type("\n");
    const auto rows = bench.screen();
    int prompt = 24;
    while (prompt > 0 && rows[static_cast<size_t>(prompt)] != ">▒")
        --prompt;
    int start = prompt;
    while (start > 0 && rows[static_cast<size_t>(start - 1)] != ">" + std::string(command))
        --start;
    return { rows.begin() + start, rows.begin() + prompt };
}

const std::string hello = ": 5000 48 65 6c 6C 6f 00 ff 7f\n:5008 20 21 7e 1f 80 0 1 2\n";

TEST(AircompRom, MonitorCommandsAnswer)
{
    struct Case {
        std::string setup;
        std::string command;
        std::vector<std::string> rows; // a row ending in '*' only needs to start so
    };
    const Case cases[] = {
        { hello, "d 5000 5007", { ":5000 48 65 6C 6C 6F 00 FF 7F  Hello..." } },
        { hello, "D5001 5009", { ":5001 65 6C 6C 6F 00 FF 7F 20  ello...", ":5009 21 7E 1F 80 00 01 02 *" } },
        { hello, "  d 500F 500F", { ":500F 02 *" } },
        { hello, "d 5000",
            { ":5000 *", ":5008 *", ":5010 *", ":5018 *", ":5020 *", ":5028 *", ":5030 *", ":5038 *" } },
        // On from the last dump, which went past FFFF.
        { "d fff8\n", "d",
            { ":0038 *", ":0040 *", ":0048 *", ":0050 *", ":0058 *", ":0060 *", ":0068 *", ":0070 *" } },
        { ": 5000 3e 2a cf c9\n", "g 5000", { "*" } },
        // Programs that run into 0FFh bytes come back to the prompt.
        { "", "g 2000", { "Stray RST 38h at 2000" } },
        { ": 5000 3e 2a cf ff\n", "g 5000", { "*", "Stray RST 38h at 5003" } },
        { "", "h",
            { "D [from [to]]  dump memory", ": addr bytes   enter up to 8 bytes",
                "G addr         go; RET comes back", "H              this help" } },
        { "", "", {} },
        { "", "x 1", { "Unknown command, H for help" } },
        { "", "d 5g", { "Bad address" } },
        { "", "d 12345", { "Bad address" } },
        { "", "dump", { "Bad address" } },
        { "", "g", { "Address missing" } },
        { "", ":", { "Address missing" } },
        { "", ": 5000 1x", { "Bad byte" } },
        { "", ": 5000 123", { "Bad byte" } },
        { "", ": 5000", { "No bytes to store" } },
        { "", ": 0100 12", { "Cannot write at 0100" } },
        { "", "d 5010 5000", { "End before start" } },
        { "", "d 5000 5010 1", { "Too many arguments" } },
        { "", "g 5000 1", { "Too many arguments" } },
        { "", "h 1", { "Too many arguments" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        AircompBench bench;
        bench.frames(3);
        const auto rows = answer(bench, c.setup, c.command);
        ASSERT_EQ(rows.size(), c.rows.size()) << testing::PrintToString(rows);
        for (size_t i = 0; i < c.rows.size(); ++i) {
            const std::string& want = c.rows[i];
            if (want.ends_with('*'))
                EXPECT_EQ(rows[i].substr(0, want.size() - 1), want.substr(0, want.size() - 1));
            else
                EXPECT_EQ(rows[i], want);
        }
    }
}

TEST(AircompRom, EnterStoresOnlyAWholeGoodLine)
{
    AircompBench bench;
    bench.frames(3);
    bench.type(hello);
    bench.type(": 5000 99 98 1x\n");
    EXPECT_EQ(bench.ram.read(0x5000), 0x48);
    EXPECT_EQ(bench.ram.read(0x5001), 0x65);
    // Nine bytes: the ninth is the dump's character column and ignored.
    const int after = bench.ram.read(0x5018);
    bench.type(":5010 1 2 3 4 5 6 7 8 9\n");
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(bench.ram.read(0x5010 + i), i + 1) << i;
    EXPECT_EQ(bench.ram.read(0x5018), after);
}

TEST(AircompRom, ADumpedLineEditedOnTheScreenIsStoredAgain)
{
    AircompBench bench;
    bench.frames(3);
    // A correction while typing, then the dump of the result.
    edit(bench,
        ": 5000 11 2x\x03"
        "2 33 44 55 66 77 88\nd 5000 5000\n");
    EXPECT_EQ(bench.row(3), ":5000 11 22 33 44 55 66 77 88  .\"3DUfw.");
    // Up onto the dump, right to its first byte, a new value and Return.
    edit(bench,
        "\x06\x02\x02\x02\x02\x02"
        "ab\n");
    EXPECT_EQ(bench.row(3), ":5000 ab 22 33 44 55 66 77 88  .\"3DUfw.");
    EXPECT_EQ(bench.row(4), ">▒");
    EXPECT_EQ(bench.ram.read(0x5000), 0xAB);
    EXPECT_EQ(bench.ram.read(0x5007), 0x88);
    bench.type("d 5000 5000\n");
    EXPECT_EQ(bench.row(5), ":5000 AB 22 33 44 55 66 77 88  .\"3DUfw.");
}

TEST(AircompRom, EndStopsALongDump)
{
    AircompBench bench;
    bench.frames(3);
    bench.type("d 0 fff\n");
    bench.keyboard.setState(AircompBench::keyEnd, 1);
    bench.frames(10);
    bench.keyboard.setState(AircompBench::keyEnd, 0);
    bench.frames(3);
    const auto rows = bench.screen();
    const auto prompt = std::find(rows.begin(), rows.end(), ">▒"); // the held END rubbed nothing out
    ASSERT_NE(prompt, rows.end()) << testing::PrintToString(rows);
    const std::string& lastLine = *(prompt - 1);
    ASSERT_EQ(lastLine.substr(0, 1), ":");
    const int last = std::stoi(lastLine.substr(1, 4), nullptr, 16);
    EXPECT_LT(last, 0x400);
    // A dump without an address goes on after the last line shown.
    bench.type("d\n");
    char next[6];
    std::snprintf(next, sizeof next, ":%04X", last + 8);
    EXPECT_EQ(bench.row(static_cast<int>(prompt - rows.begin()) + 1).substr(0, 5), next);
}

} // namespace
} // namespace tumo::firmware
