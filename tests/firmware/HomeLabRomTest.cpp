// The HomeLab 4 system ROM running on the machine's memory map and I/O area:
// boot in every memory setup, echoing typed text, the cursor keys, the warm
// start, the 32-column mode and the tape entry points.
#include "HomeLabBench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tumo::firmware {
namespace {

const std::string banner = "Tumo " + std::string(version);
constexpr int bootFrames = 10;

class HomeLabRomSetup : public testing::TestWithParam<MemorySetup> { };

TEST_P(HomeLabRomSetup, BootsToBannerRamAndPrompt)
{
    const MemorySetup setup = GetParam();
    HomeLabBench bench(setup.index);
    bench.frames(bootFrames);
    char ramText[32];
    std::snprintf(ramText, sizeof ramText, "RAM 4000-%04X", setup.ramEnd);
    EXPECT_EQ(bench.row(0), banner);
    EXPECT_EQ(bench.row(1), ramText);
    EXPECT_EQ(bench.row(2), ">▒");
    // Bank 1 only where bank 0 hides the I/O area; in setup 1 it would take the ROM away.
    EXPECT_EQ(bench.bankOne(), setup.index == 0);
    EXPECT_GT(bench.cpu.sp(), 0x4016);
    EXPECT_LE(bench.cpu.sp(), setup.ramEnd + 1);
}

INSTANTIATE_TEST_SUITE_P(EverySetup, HomeLabRomSetup,
    testing::Values(MemorySetup { 0, 0xBFFF }, MemorySetup { 1, 0xBFFF }, MemorySetup { 2, 0xBFFF },
        MemorySetup { 3, 0x7FFF }, MemorySetup { 4, 0x5FFF }, MemorySetup { 5, 0x57FF },
        MemorySetup { 6, 0x4FFF }),
    [](const testing::TestParamInfo<MemorySetup>& param) {
        return "Setup" + std::to_string(param.param.index);
    });

TEST(HomeLabRom, EchoesTypedTextWithShiftAndReturn)
{
    HomeLabBench bench(0);
    bench.frames(bootFrames);
    bench.type(U"Hello, World! 0123456789 :;,=.?^ *+<->/\"#$%&'()");
    bench.type(U"\n");
    bench.type(U"áÁéÉóÓöÖüÜ");
    EXPECT_EQ(bench.row(2), ">Hello, World! 0123456789 :;,=.?^ *+<->/\"#$%&'()");
    EXPECT_EQ(bench.row(3), "Syntax error"); // BASIC's answer
    EXPECT_EQ(bench.row(4), ">áÁéÉóÓöÖüÜ▒");
}

TEST(HomeLabRom, LongLinesWrapAndTheScreenScrolls)
{
    HomeLabBench bench(0);
    bench.frames(bootFrames);
    bench.type(std::u32string(70, U'x'));
    EXPECT_EQ(bench.row(2), ">" + std::string(63, 'x'));
    EXPECT_EQ(bench.row(3), std::string(7, 'x') + "▒");
    for (int line = 0; line < 30; ++line)
        bench.type(U"\n");
    // 30 more prompts from row 3 on: the last is on row 31, the banner has scrolled away.
    EXPECT_EQ(bench.row(31), ">▒");
    EXPECT_EQ(bench.row(30), ">");
    EXPECT_NE(bench.row(0), banner);
}

// The text of the line buffer at the start of the work area after a line was entered.
std::string lineBuffer(HomeLabBench& bench)
{
    int address = bench.ram.peek(0x400A) | bench.ram.peek(0x400B) << 8;
    std::string text;
    for (int c; (c = bench.ram.peek(address)) != 0 && text.size() < 200; ++address)
        text.push_back(static_cast<char>(c));
    return text;
}

TEST(HomeLabRom, LineEditorKeysWorkWithinTheLine)
{
    HomeLabBench bench(0);
    bench.frames(bootFrames);
    bench.type(U"abcd");
    bench.press(3);
    bench.press(3); // left twice: on the c
    EXPECT_EQ(bench.row(2), ">ab▒d");
    bench.press(3, true); // INS rubs out the b
    EXPECT_EQ(bench.row(2), ">a▒d");
    bench.type(U"XY"); // typing inserts
    EXPECT_EQ(bench.row(2), ">aXY▒d");
    bench.press(2, true); // DEL: the c under the cursor goes
    EXPECT_EQ(bench.row(2), ">aXY▒");
    bench.press(3, true);
    bench.press(3, true); // rubbing out stops at the line's start
    bench.press(3, true);
    bench.press(3, true);
    EXPECT_EQ(bench.row(2), ">▒");
    bench.press(2, true); // the d that was under the cursor
    bench.type(U"aXYd");
    bench.press(1); // up: to the line's start, never into the banner
    EXPECT_EQ(bench.row(2), ">▒XYd");
    EXPECT_EQ(bench.row(1), "RAM 4000-BFFF");
    bench.press(3); // left at the start stays
    bench.press(2); // right
    bench.type(U"-");
    EXPECT_EQ(bench.row(2), ">a-▒Yd");
    bench.press(0); // down: to the end
    bench.press(2); // right at the end stays
    bench.press(0, true); // TAB to column 8 of the line
    bench.type(U"T");
    EXPECT_EQ(bench.row(2), ">a-XYd   T▒");
    bench.type(U"\n");
    EXPECT_EQ(bench.row(3), "Syntax error");
    EXPECT_EQ(bench.row(4), ">▒");
    EXPECT_EQ(lineBuffer(bench), "a-XYd   T"); // as typed: BASIC reads its letters as capitals
}

TEST(HomeLabRom, EditedLinesWrapAcrossRowsAndScroll)
{
    HomeLabBench bench(0, true);
    bench.frames(bootFrames);
    for (int line = 0; line < 29; ++line)
        bench.type(U"\n");
    EXPECT_EQ(bench.row(31), ">▒");
    // 40 characters from the bottom row scroll the screen once.
    bench.type(std::u32string(20, U'a') + std::u32string(20, U'b'));
    EXPECT_EQ(bench.row(30), ">" + std::string(20, 'a') + std::string(11, 'b'));
    EXPECT_EQ(bench.row(31), std::string(9, 'b') + "▒");
    for (int i = 0; i < 20; ++i)
        bench.press(3);
    bench.press(3, true); // rubs out the last a; the rest moves back across the row's end
    EXPECT_EQ(bench.row(30), ">" + std::string(19, 'a') + "▒" + std::string(11, 'b'));
    EXPECT_EQ(bench.row(31), std::string(8, 'b'));
    bench.type(U"\n");
    EXPECT_EQ(lineBuffer(bench), std::string(19, 'a') + std::string(20, 'b'));
    EXPECT_EQ(bench.row(31), ">▒");
}

TEST(HomeLabRom, BreakAbandonsTheLineAndAltReachesTheWholeCharacterSet)
{
    HomeLabBench bench(0);
    bench.frames(bootFrames);
    bench.type(U"abc");
    bench.press(13); // F1
    EXPECT_EQ(bench.row(2), ">abc");
    EXPECT_EQ(bench.row(3), ">▒");
    bench.keyboard.setState(11, 1); // ALT
    for (int key : { 43, 57, 51, 58, 17, 31, 33, 46 })
        bench.press(key);
    for (int key : { 43, 57, 51, 58 })
        bench.press(key, true);
    bench.keyboard.setState(11, 0);
    const uint8_t expected[] = { 0xED, 0xFA, 0xF5, 0xFB, 0x81, 0x8F, 0x90, 0x9A, 0xCD, 0xDA, 0xD5, 0xDB };
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(bench.video.storage(0)[3 * 64 + 1 + i], expected[i]) << i;
}

TEST(HomeLabRom, CursorBlinksWithTheFrames)
{
    HomeLabBench bench(0);
    bench.frames(bootFrames);
    bench.type(U"x");
    EXPECT_EQ(bench.row(2), ">x▒");
    bench.frames(25);
    EXPECT_EQ(bench.row(2), ">x");
    bench.frames(25);
    EXPECT_EQ(bench.row(2), ">x▒");
}

TEST(HomeLabRom, HeldKeyRepeatsAfterADelay)
{
    HomeLabBench bench(0);
    bench.frames(bootFrames);
    bench.keyboard.setState(33, 1);
    bench.frames(20);
    EXPECT_EQ(bench.row(2), ">a▒");
    bench.frames(40);
    bench.keyboard.setState(33, 0);
    bench.frames(2);
    // Repeats from frame 30 on, every 4 frames: 8 of them by frame 60.
    std::string row = bench.row(2);
    auto count = std::count(row.begin(), row.end(), 'a');
    EXPECT_GE(count, 6);
    EXPECT_LE(count, 10);
}

TEST(HomeLabRom, ScanningNeverMovesTheBeeperButTheBellDoes)
{
    HomeLabBench bench(0);
    bench.frames(bootFrames);
    bench.beeper.moves = 0;
    bench.type(U"no clicks\n");
    bench.frames(50);
    EXPECT_EQ(bench.beeper.moves, 0);
    bench.press(1, true); // BELL: 100 periods of 1 kHz
    EXPECT_GE(bench.beeper.moves, 200);
    EXPECT_EQ(bench.row(4), ">▒");
}

TEST(HomeLabRom, WarmStartKeepsRamAndReturnsToThePrompt)
{
    HomeLabBench bench(0);
    bench.frames(bootFrames);
    bench.type(U"before");
    for (uint16_t a = 0x4016; a < 0xB000; a += 0x101)
        bench.ram.poke(a, (a & 0xFF) ^ 0x5A);
    bench.banks.current = 0; // a program switched to bank 0
    bench.cpu.setNmi(true);
    bench.frames(10);
    bench.cpu.setNmi(false);
    bench.frames(2);
    EXPECT_TRUE(bench.bankOne());
    EXPECT_EQ(bench.row(0), banner);
    EXPECT_EQ(bench.row(2), ">▒");
    for (uint16_t a = 0x4016; a < 0xB000; a += 0x101)
        ASSERT_EQ(bench.ram.peek(a), (a & 0xFF) ^ 0x5A) << std::hex << a;
    bench.type(U"after");
    EXPECT_EQ(bench.row(2), ">after▒");
}

TEST(HomeLabRom, ThirtyTwoColumnModePrints32CharactersARow)
{
    HomeLabBench bench(0, true);
    bench.frames(bootFrames);
    EXPECT_EQ(bench.row(0), banner);
    bench.type(std::u32string(40, U'y'));
    EXPECT_EQ(bench.row(2), ">" + std::string(31, 'y'));
    EXPECT_EQ(bench.row(3), std::string(9, 'y') + "▒");
    // The even cells, which the processor cannot reach, keep their power-on zeros.
    for (int cell = 0; cell < 2048; cell += 2)
        ASSERT_EQ(bench.video.storage(0)[cell], 0) << cell;
}

// Stands in for an HTP tape's WriteByte trap: records A and continues at the
// routine's final RET, as the emulator's trap does.
class WriteByteTrap final : public MemoryUnmapped {
public:
    WriteByteTrap(Z80& processor, Memory& rom)
        : cpu(processor)
        , inner(rom)
    {
    }
    int read(int address) override
    {
        if (cpu.pc() != homeLab::writeByte)
            return inner.read(address);
        written.push_back(static_cast<uint8_t>(cpu.reg16(AF) >> 8));
        cpu.setPc(homeLab::writeByteReturn);
        return inner.read(homeLab::writeByteReturn);
    }
    std::vector<uint8_t> written;

private:
    Z80& cpu;
    Memory& inner;
};

TEST(HomeLabRom, BeginRecordingWritesLeaderAndSyncThroughWriteByte)
{
    HomeLabBench bench(0);
    bench.frames(bootFrames);
    WriteByteTrap trap(bench.cpu, bench.rom);
    bench.cpu.map(&trap, homeLab::writeByte, homeLab::writeByte);
    bench.call(homeLab::beginRecording);
    EXPECT_EQ(bench.ram.peek(homeLab::outputVector) | bench.ram.peek(homeLab::outputVector + 1) << 8,
        homeLab::tapeOutput);
    std::vector<uint8_t> expected(256, 0x00);
    expected.push_back(0xA5);
    EXPECT_EQ(trap.written, expected);

    // The output vector's target passes A on to WriteByte unchanged.
    trap.written.clear();
    bench.cpu.setReg16(AF, 0x4200);
    bench.call(homeLab::tapeOutput);
    EXPECT_EQ(trap.written, std::vector<uint8_t> { 0x42 });
}

TEST(HomeLabRom, ReadByteOnSilenceEndsWithBreak)
{
    HomeLabBench bench(0);
    bench.frames(bootFrames);
    bench.keyboard.setState(13, 1); // F1
    bench.cpu.setReg16(AF, 0x5501);
    bench.call(homeLab::readByte);
    uint16_t af = bench.cpu.reg16(AF);
    EXPECT_EQ(af >> 8, 0);
    EXPECT_TRUE(af & Z80::flagZ);
    EXPECT_FALSE(af & Z80::flagC);
}

TEST(HomeLabRom, RunLoadedProgramSetsUpFromAnyStateAndTokenisesAnOldProgram)
{
    HomeLabBench bench(0);
    bench.frames(bootFrames);
    // 10 PRINT 6*7 as firmware 0.1 kept it: number, text, 0; two zero bytes end the program.
    const std::string program = std::string("\x0A\x00PRINT 6*7", 11) + std::string(3, '\0');
    for (size_t i = 0; i < program.size(); ++i)
        bench.ram.poke(homeLab::programArea + static_cast<int>(i), static_cast<uint8_t>(program[i]));
    bench.banks.current = 0;
    bench.cpu.setSp(0x0000);
    bench.cpu.setPc(homeLab::runLoadedProgram);
    bench.frames(8);
    EXPECT_TRUE(bench.bankOne());
    EXPECT_EQ(bench.row(0), banner);
    EXPECT_EQ(bench.row(2), " 42");
    EXPECT_EQ(bench.row(3), ">▒");
    // Now in the stored form: the form mark, then number, length, PRINT's token, the numbers (their
    // characters' count, their values as 5-byte floating point, their characters).
    const std::vector<uint8_t> stored { 0xFF, 0x02, 0x0A, 0x00, 0x15, 0x80, ' ', 1, 0, 0, 0, 0x40, 0x83, '6',
        '*', 1, 0, 0, 0, 0x60, 0x83, '7', 0, 0, 0 };
    for (size_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ(bench.ram.peek(homeLab::programArea + static_cast<int>(i)), stored[i]) << i;
}

// A program as firmware 0.2 kept it: the form mark 0FFh 01h, then lines of
// number, length and text, its keywords as that firmware's tokens and its
// numbers as their count of digits, a 16-bit value and the digits.
TEST(HomeLabRom, AProgramOfFirmware02RunsAndListsAsTyped)
{
    HomeLabBench bench(0);
    bench.frames(bootFrames);
    const std::vector<uint8_t> program { 0xFF, 0x01, //
        10, 0, 14, 0x80, ' ', 1, 6, 0, '6', '*', 1, 7, 0, '7', 0, // 10 PRINT 6*7
        20, 0, 30, 0x86, ' ', 'I', '=', 1, 1, 0, '1', ' ', 0xB0, ' ', 1, 2, 0, '2', ':', 0x80, ' ', 'I', ';',
        ':', 0x87, 0, // 20 FOR I=1 TO 2:PRINT I;:NEXT
        0, 0 };
    for (size_t i = 0; i < program.size(); ++i)
        bench.ram.poke(homeLab::programArea + static_cast<int>(i), program[i]);
    bench.cpu.setPc(homeLab::runLoadedProgram);
    bench.frames(30);
    EXPECT_EQ(bench.row(2), " 42");
    EXPECT_EQ(bench.row(3), " 1  2");
    bench.type(U"LIST\n");
    EXPECT_EQ(bench.row(5), "10 PRINT 6*7");
    EXPECT_EQ(bench.row(6), "20 FOR I=1 TO 2:PRINT I;:NEXT");
}

// The interpreter's upper half runs in every setup: from ROM, or copied into
// the RAM that bank 1 puts over it in the 64 KB setup, where a warm start
// copies it again.
TEST_P(HomeLabRomSetup, BasicRunsAndListsInEverySetup)
{
    HomeLabBench bench(GetParam().index);
    bench.frames(bootFrames);
    if (GetParam().index == 0)
        for (int a = 0x2000; a < 0x4000; a += 7)
            bench.ram.poke(a, 0xC7); // RST 0 everywhere, then the Reset key
    bench.cpu.setNmi(true);
    bench.frames(10);
    bench.cpu.setNmi(false);
    bench.frames(2);
    bench.type(U"10 FOR I=1 TO 3:PRINT I;:NEXT\nLIST\nRUN\n");
    EXPECT_EQ(bench.row(3), ">LIST");
    EXPECT_EQ(bench.row(4), "10 FOR I=1 TO 3:PRINT I;:NEXT");
    EXPECT_EQ(bench.row(6), " 1  2  3");
}

// The monitor's U lists instructions as the project's disassembler reads them:
// the same lengths everywhere, and the same texts (case aside) wherever that
// one names a documented instruction plainly.
TEST(HomeLabRom, MonitorListsInstructionsAsTheDisassemblerReadsThem)
{
    HomeLabBench bench(0);
    bench.frames(bootFrames);
    std::vector<uint8_t> code;
    auto add = [&](std::initializer_list<uint8_t> bytes) { code.insert(code.end(), bytes); };
    for (int op = 0; op < 256; ++op)
        if (op != 0xCB && op != 0xDD && op != 0xED && op != 0xFD)
            add({ static_cast<uint8_t>(op), 0x34, 0x12 });
    for (int op = 0; op < 256; ++op)
        add({ 0xCB, static_cast<uint8_t>(op) });
    for (int op = 0x40; op < 0x80; ++op)
        add({ 0xED, static_cast<uint8_t>(op), 0x34, 0x12 });
    for (int op = 0xA0; op < 0xC0; ++op)
        add({ 0xED, static_cast<uint8_t>(op) });
    for (uint8_t prefix : { 0xDD, 0xFD }) {
        for (int op = 0; op < 256; ++op)
            if (op != 0xCB && op != 0xDD && op != 0xED && op != 0xFD)
                add({ prefix, static_cast<uint8_t>(op), 0x05, 0x12, 0x00 });
        for (int op = 0; op < 256; ++op)
            add({ prefix, 0xCB, 0x7F, static_cast<uint8_t>(op) });
    }
    const int start = 0x5000;
    for (size_t i = 0; i < code.size(); ++i)
        bench.ram.poke(start + static_cast<int>(i), code[i]);
    bench.type(U"MON\n");

    int address = start;
    int compared = 0;
    while (address < start + static_cast<int>(code.size())) {
        char command[32];
        std::snprintf(command, sizeof command, "CL\nU %04X 14\n", address); // 20 lines
        std::string typed(command);
        bench.type(std::u32string(typed.begin(), typed.end()));
        bench.frames(5);
        int first = 0; // the row of the command's echo
        while (first < 31 && bench.row(first).rfind("*U", 0) != 0)
            ++first;
        for (int line = 0; line < 20; ++line) {
            const std::string row = bench.row(first + 1 + line);
            std::string reference;
            const int next = bench.cpu.disassemble(address, reference);
            char where[8];
            std::snprintf(where, sizeof where, "%04X", address);
            ASSERT_EQ(row.substr(0, 4), where) << row;
            std::string ours = row.size() > 14 ? row.substr(14) : "";
            std::string theirs = reference.substr(18, reference.find('\n') - 18);
            std::transform(
                ours.begin(), ours.end(), ours.begin(), [](unsigned char c) { return std::tolower(c); });
            bool plain = true;
            for (const char* odd : { ";", "undefined", "ixh", "ixl", "iyh", "iyl", "slia", "emt", "trap" })
                plain = plain && theirs.find(odd) == std::string::npos;
            const int length = static_cast<int>(row.substr(5, 8).find_last_not_of(' ') + 1) / 2;
            if (theirs == "undefined"
                && (ours.find("iyh") != std::string::npos || ours.find("iyl") != std::string::npos)) {
                address += length; // that one names IXH and IXL only, and leaves FD's IYH and IYL undefined
                continue;
            }
            ASSERT_EQ(length, next - address) << row << " / " << reference;
            if (plain) {
                EXPECT_EQ(ours, theirs) << reference;
                ++compared;
            }
            address = next;
        }
    }
    EXPECT_GT(compared, 900);
}

} // namespace
} // namespace tumo::firmware
