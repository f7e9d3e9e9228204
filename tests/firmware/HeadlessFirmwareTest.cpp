// The HomeLab 4 firmware end to end: the tumo binary runs headless in a folder
// of its own, text is typed on the emulated keyboard and the screen it prints
// at the end is compared with what the firmware should have shown.
#include "HeadlessHomeLab.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace tumo {
namespace {

using test::expectRows;
using test::record;
using test::runsOf;
using test::samplesOf;
using test::Screen;
using HeadlessFirmware = test::HeadlessHomeLab;

TEST_F(HeadlessFirmware, MonitorCommandsShowTheirResults)
{
    Screen memory = typed("MON\\n"
                          "E 5000 48 65 6c 6C 6F 0 7F 41\\n"
                          "D 5000 5007\\n"
                          "F 5008,500B 2A\\n"
                          "C 5000 5003 500C\\n"
                          "C 500C 500F 500D\\n" // overlapping, upwards
                          "d 5008 5010\\n"
                          "E 5020 3E C1 32 00 51 C9\\n" // LD A,0C1h / LD (5100h),A / RET
                          "G 5020\\n"
                          "D 5100 5100\\n");
    expectRows(memory,
        { "*E 5000 48 65 6c 6C 6F 0 7F 41", "*D 5000 5007", "5000 48 65 6C 6C 6F 00 7F 41 Hello..A",
            "*d 5008 5010", "5008 2A 2A 2A 2A 48 48 65 6C ****HHel", "5010 6C l", "*G 5020", "*D 5100 5100",
            "5100 C1 Á", "*" });

    Screen errors = typed("MON\\n"
                          "X\\nD 5000 4FFF\\nE 5000 123\\nF 5000\\nG\\nD 12345\\nH\\n");
    expectRows(errors,
        { "*X", "Unknown command", "*D 5000 4FFF", "Bad argument", "*E 5000 123", "Bad argument", "*F 5000",
            "Bad argument", "*G", "Bad argument", "*D 12345", "Bad argument", "*H", "D [a [b]]  dump (on)",
            "E a x ...  enter bytes", "F a b x    fill", "C a b d    copy a-b to d",
            "G [a]      go (on from RST 38h)", "U a [n]    list n instructions", "L [name]   load from tape",
            "S a b name save to tape", "B beep  CL clear  H help", "*" });
}

// G shows the registers a program returns with; RST 38h is a breakpoint that
// shows them too, and G alone goes on from it.
TEST_F(HeadlessFirmware, MonitorShowsRegistersAndGoesOnFromABreakpoint)
{
    Screen run = typed("MON\\n"
                       "E 5000 01 34 12 11 78 56 21 BC 9A DD 21 11 11 FD 21 22 22 AF C9\\nG 5000\\n"
                       "E 5100 AF 01 34 12 11 78 56 21 BC 9A DD 21 11 11 FD 21 22 22 3E 07 FF 3C C9\\n"
                       "G 5100\\nG\\nG\\nG 8000\\n",
        {}, 1600);
    expectRows(run,
        { "*G 5000", "AF=0044 BC=1234 DE=5678 HL=9ABC IX=1111 IY=2222 SP=BEC0", "*G 5100", "Break at 5114",
            "PC=5115 AF=0744 BC=1234 DE=5678 HL=9ABC IX=1111 IY=2222 SP=BEBE", "*G",
            "AF=0808 BC=1234 DE=5678 HL=9ABC IX=1111 IY=2222 SP=BEC0", "*G", "Bad argument", "*G 8000",
            "Break at 8001", "*" });
}

// Codes the character set draws show in a dump; the others are dots. D alone
// goes on behind the last dump.
TEST_F(HeadlessFirmware, MonitorDumpsDotsForCodesWithoutAGlyphAndGoesOn)
{
    Screen run = typed("MON\\nE 5200 9B C1 FF 7F 41 20 DB 1F\\nD 5200 5207\\nD\\n");
    expectRows(run,
        { "*D 5200 5207", "5200 9B C1 FF 7F 41 20 DB 1F .Á..A Ű.", "*D",
            "5208 00 FF 00 FF 00 FF 00 FF ........", "5240 00 FF 00 FF 00 FF 00 FF ........", "*" });
}

TEST_F(HeadlessFirmware, MonitorClearsTheScreenAndDumpsIn32Columns)
{
    Screen cleared = typed("MON\\n"
                           "H\\nCL\\nB\\n");
    EXPECT_EQ(cleared.rows.at(0), "*B");
    EXPECT_EQ(cleared.rows.at(1), "*");
    Screen narrow = typed("MON\\n"
                          "E 6000 41 42 43 44 45 2E\\nD 6000 6005\\n",
        { "--columns", "32" });
    expectRows(narrow, { "*D 6000 6005", "6000 41 42 43 44 ABCD", "6004 45 2E E.", "*" });
}

// V and FI are carried out by the extension ROM, which the 64 and 16 KB setups
// map at D000; the 32 KB setup has nothing there.
TEST_F(HeadlessFirmware, MonitorCompareAndFindComeFromTheExtensionRom)
{
    const std::string session = "MON\\n"
                                "E 5000 48 65 6C 6C 6F 0 48 65\\n"
                                "C 5000 5007 5100\\nE 5103 4C 00\\n"
                                "V 5000 5007 5100\\n"
                                "V 5000 5002 5100\\n"
                                "FI 5000 5007 48 65\\n"
                                "fi 5000 50FF \"Hel\" 6C\\n"
                                "FI 5000 5106 \"He\\n" // the last match runs past the range
                                "FI 5001 5005 48\\n"
                                "FI 5000 5007\\nFI 5000 5007 123\\nV 5000 5007\\n";
    for (const char* memory : { "64", "16" }) {
        SCOPED_TRACE(std::string(memory) + " KB");
        expectRows(typed(session, { "--memory", memory }, 1600),
            { "*V 5000 5007 5100", "5003 6C 5103 4C", "5004 6F 5104 00", "*V 5000 5002 5100", "Same",
                "*FI 5000 5007 48 65", "5000", "5006", "*fi 5000 50FF \"Hel\" 6C", "5000",
                "*FI 5000 5106 \"He", "5000", "5006", "5100", "5106", "*FI 5001 5005 48", "Not found",
                "*FI 5000 5007", "Bad argument", "*FI 5000 5007 123", "Bad argument", "*V 5000 5007",
                "Bad argument", "*" });
    }

    Screen without = typed("MON\\nV 5000 5007 5100\\nFI 5000 5007 48\\nH\\n", { "--memory", "32" });
    expectRows(without,
        { "*V 5000 5007 5100", "Needs the extension ROM", "*FI 5000 5007 48", "Needs the extension ROM", "*H",
            "V a b d    compare to d", "FI a b x.. find bytes, \"text\"", "BA back to BASIC", "*" });
}

TEST_F(HeadlessFirmware, MonitorSavesAndLoadsThroughAnHtpTape)
{
    writeFile("t.htp", {});
    typed("MON\\n"
          "E 5000 11 22 33 44 55\\nS 5000 5004 AB\\n",
        { "--tape", "t.htp" });
    const std::string bytes = test::readFileText(dir / "t.htp");
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()),
        record("AB", 0x5000, { 0x11, 0x22, 0x33, 0x44, 0x55 }));

    // Two records on the tape: a named load reads past the first.
    auto tape = record("AB", 0x5000, { 1, 2, 3 });
    auto second = record("CD", 0x6000, { 4, 5 });
    tape.insert(tape.end(), second.begin(), second.end());
    writeFile("two.htp", tape);
    Screen named = typed("MON\\n"
                         "L CD\\nD 6000 6001\\n",
        { "--tape", "two.htp" });
    expectRows(named, { "*L CD", "Found: AB", "Found: CD", "6000-6001", "*D 6000 6001", "6000 04 05 .." });
    Screen next = typed("MON\\n"
                        "L\\nD 5000 5002\\n",
        { "--tape", "two.htp" });
    expectRows(next, { "*L", "Found: AB", "5000-5002", "*D 5000 5002", "5000 01 02 03 ..." });

    writeFile("bad.htp", record("AB", 0x5000, { 1, 2, 3 }, 1));
    Screen damaged = typed("MON\\n"
                           "L\\n",
        { "--tape", "bad.htp" });
    expectRows(damaged, { "*L", "Found: AB", "Check error", "*" });
}

TEST_F(HeadlessFirmware, MonitorSavesToTheSignalAndLoadsItBackAfterResampling)
{
    // A raw image takes the recording; sox makes the WAV files from it, with
    // its dither's random numbers the same on every run (-R).
    writeFile("t.raw", {});
    typed("MON\\nE 5000 11 22 33 44 55 66 77 7E\\nS 5000 501F PROG\\n", { "--tape", "t.raw", "--play" }, 500);
    const std::string recorded = test::readFileText(dir / "t.raw");
    ASSERT_GT(recorded.size(), 44100u);
    // The keys after L wait until the monitor reads the keyboard again, once the tape has loaded.
    const std::string loadKeys = "MON\\nL\\nD 5000 5007\\n";
    auto sox = [&](const std::vector<std::string>& args) {
        std::string command = "cd '" + dir.string() + "' && sox -R";
        for (const std::string& arg : args)
            command += " " + arg;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    };
    sox({ "-t", "raw", "-r", "44100", "-e", "unsigned", "-b", "8", "-c", "1", "t.raw", "t.wav" });
    sox({ "t.wav", "-r", "48000", "-b", "16", "-c", "2", "quiet.wav", "vol", "-6dB" });
    // At full level the converter's dither moves the low level; it must stay low.
    sox({ "t.wav", "-r", "48000", "-b", "16", "-c", "2", "full.wav" });
    // An AC-coupled deck: a held level drifts to the comparator's threshold within tens of ms.
    sox({ "t.wav", "highpass.wav", "highpass", "10" });
    for (const std::string tape : { "t.raw", "t.wav", "quiet.wav", "full.wav", "highpass.wav" }) {
        Screen loaded = typed(loadKeys, { "--tape", tape, "--play" }, 1600);
        SCOPED_TRACE(tape);
        expectRows(loaded,
            { "*L", "Found: PROG", "5000-501F", "*D 5000 5007", "5000 11 22 33 44 55 66 77 7E .\"3DUfw~" });
    }

    // One bit of the first data byte (11h) flipped from 0 to 1: both its halves made long.
    auto runs = runsOf(recorded);
    size_t markers = 0, at = 0;
    for (; at < runs.size(); ++at)
        if (runs[at].second > 32 && runs[at].second < 1000 && ++markers == 256 + 7 + 4 + 1)
            break; // the leader (whose first marker merges with the silence before), sync, "PROG", its
                   // mark, check and end, the block's address and length
    ASSERT_LT(at + 4, runs.size());
    runs[at + 2].second = runs[at + 3].second = 24; // the first bit, a 0, becomes a 1
    const std::string damaged = samplesOf(runs);
    writeFile("damaged.raw", std::vector<uint8_t>(damaged.begin(), damaged.end()));
    Screen bad = typed("MON\\nL\\n", { "--tape", "damaged.raw", "--play" }, 700);
    expectRows(bad, { "*L", "Found: PROG", "Check error", "*" });
}

TEST_F(HeadlessFirmware, EditingKeysCorrectTheLine)
{
    struct Case {
        const char* typed;
        const char* line;
        const char* result;
    } cases[] = {
        { "PRINT 129\\I3+4\\n", ">PRINT 123+4", " 127" }, // INS deletes left; typing goes on there
        { "PRINT 1+3\\L\\L2\\n", ">PRINT 12+3", " 15" }, // left twice, then typing inserts
        { "PRINT 15\\L\\L\\X\\n", ">PRINT 5", " 5" }, // DEL deletes under the cursor
        { "0+2\\UPRINT \\n", ">PRINT 0+2", " 2" }, // up jumps to the line's start
        { "PRINT 4\\U\\R\\D*2\\n", ">PRINT 4*2", " 8" }, // down jumps to its end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        expectRows(typed(c.typed), { c.line, c.result, ">" });
    }
    // BREAK abandons the line being typed.
    expectRows(typed("PRINT 1\\B"), { ">PRINT 1", ">" });
}

// --type reaches the characters the editor gives with ALT, and \\N presses the
// Reset key: a warm start that keeps the program.
TEST_F(HeadlessFirmware, TypingReachesAltCharactersAndTheResetKey)
{
    Screen run = typed("10 PRINT \"█▚─┼íŰ\"\\n\\NLIST\\nRUN\\n");
    expectRows(run, { ">LIST", "10 PRINT \"█▚─┼íŰ\"", ">RUN", "█▚─┼íŰ", ">" });
    EXPECT_EQ(run.rows.at(0).rfind("Tumo ", 0), 0u) << "the warm start's screen";
    EXPECT_EQ(run.rows.at(2), ">LIST");
}

struct BasicCase {
    const char* name;
    std::string typed;
    std::vector<std::string> rows; // expected in this order
};

// The BASIC through the real program's keyboard: a few whole programs (the
// language itself is BasicTest's).
TEST_F(HeadlessFirmware, BasicProgramsPrintWhatTheyShould)
{
    const BasicCase cases[] = {
        { "loops, subroutines, arrays and functions",
            "10 DIM A(5):FOR I=1 TO 5:A(I)=I*I:NEXT I\\n20 GOSUB 100:PRINT S;SQR(A(4))\\n30 END\\n"
            "100 FOR J=1 TO 5:S=S+A(J):NEXT:RETURN\\nRUN\\n",
            { " 55  4", ">" } },
        { "input with a prompt, asked again for a bad value", "10 INPUT \"N\";N\\n20 PRINT N*2\\nRUN\\n1.5E\\nX\\n-6.25\\n",
            { "N? 1.5E", "Redo from start", "N? X", "Redo from start", "N? -6.25", "-12.5", ">" } },
        { "errors name the line", "10 PRINT 1/0\\nRUN\\n10 GOTO 5\\nRUN\\n",
            { "Division by zero in 10", "Undefined line in 10", ">" } },
    };
    for (const BasicCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectRows(typed(c.typed), c.rows);
    }
    // GOSUB without end fills the stack.
    expectRows(typed("10 GOSUB 10\\nRUN\\n", {}, 600), { "Out of memory in 10", ">" });
}

// In 32 columns the print zones and TAB count on across the wrapped row.
TEST_F(HeadlessFirmware, BasicTabsIn32Columns)
{
    expectRows(
        typed("PRINT \"X\",\"Y\",\"Z\"\\nPRINT TAB(40);\"Z\"\\nPRINT \"ABCDEFGHIJKLMNOPQRSTUVWXY\",\"Q\"\\n",
            { "--columns", "32" }, 1200),
        { "X             Y             Z", "", "        Z", "ABCDEFGHIJKLMNOPQRSTUVWXY   Q", ">" });
}

TEST_F(HeadlessFirmware, BasicDrawsOnTheScreen)
{
    // PLOT and UNPLOT on the 2 x 2 block graphics, read back from video RAM (F000 = -4096).
    Screen plotted = typed("CLS:PLOT 0,20:PLOT 3,21:PLOT 2,20:UNPLOT 2,20:PLOT 127,63\\n"
                           "PRINT PEEK(-3456);\" \";PEEK(-3455);\" \";PEEK(-2049)\\n");
    EXPECT_EQ(plotted.rows.at(1), " 129   136   136");
    Screen at = typed("CLS:AT 10,20:PRINT \"X\";:AT 0,0\\n");
    EXPECT_EQ(at.rows.at(10), std::string(20, ' ') + "X");
}

TEST_F(HeadlessFirmware, BasicProgramsSaveToAnHtpTapeAndAutostart)
{
    writeFile("p.htp", {});
    expectRows(
        typed("10 PRINT 6*7\\nSAVE \"P\"\\n", { "--tape", "p.htp" }), { ">SAVE \"P\"", "Saved: P", ">" });
    const std::string bytes = test::readFileText(dir / "p.htp");
    // The form mark, the line (number, length, tokens and numbers with their values and characters), the end.
    const std::vector<uint8_t> stored { 0xFF, 0x02, 0x0A, 0x00, 0x15, 0x80, ' ', 1, 0, 0, 0, 0x40, 0x83, '6', '*',
        1, 0, 0, 0, 0x60, 0x83, '7', 0, 0, 0 };
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), record("P", 0x4016, stored));
    Screen run = tumo({ "--autostart", "p.htp", "--frames", "10" });
    expectRows(run, { " 42", ">" });
    Screen loaded = typed("LOAD \"P\"\\nLIST\\nRUN\\n", { "--tape", "p.htp" });
    expectRows(loaded, { ">LOAD \"P\"", "Found: P", ">LIST", "10 PRINT 6*7", ">RUN", " 42" });

    // A program saved by firmware 0.1 (lines as typed, no form mark) loads, lists and runs.
    std::string old = std::string("\x0A\x00PRINT 6*7", 11) + std::string(1, '\0')
        + std::string("\x14\x00GOTO 10", 9) + std::string(3, '\0');
    writeFile("old.htp",
        record("OLD", 0x4016, std::vector<uint8_t>(old.begin(), old.end()), 0, test::NameForm::plain));
    expectRows(typed("LOAD\\nLIST\\n20 PRINT 8:END\\nRUN\\n", { "--tape", "old.htp" }),
        { ">LOAD", "Found: OLD", ">LIST", "10 PRINT 6*7", "20 GOTO 10", ">RUN", " 42", " 8", ">" });
    Screen autostarted = tumo({ "--autostart", "old.htp", "--frames", "15" });
    expectRows(autostarted, { " 42", " 42" });

    // A record of machine code loads where it belongs; BASIC says where and keeps its program.
    writeFile("mc.htp", record("MC", 0x5000, { 1, 2, 3 }));
    expectRows(typed("10 REM KEPT\\nLOAD\\nLIST\\n", { "--tape", "mc.htp" }),
        { ">LOAD", "Found: MC", "5000-5002", ">LIST", "10 REM KEPT", ">" });
}

TEST_F(HeadlessFirmware, BasicProgramsSaveToAWavRecordingAndLoadBack)
{
    const std::string program = "10 FOR I=1 TO 3\\n20 PRINT I*I;\" \";\\n30 NEXT\\n";
    typed(program + "SAVE \"SQ\"\\n", { "--record", "r.wav" }, 800);
    const std::string check = "cd '" + dir.string()
        + "' && test \"$(soxi -r r.wav) $(soxi -c r.wav) $(soxi -b r.wav)\" = '44100 1 8'"
          " && sox -R r.wav -r 48000 -b 16 -c 2 q.wav vol -6dB && sox -R r.wav highpass.wav highpass 10";
    ASSERT_EQ(std::system(check.c_str()), 0);
    // LIST waits until BASIC reads the keyboard again, once the tape has loaded.
    const std::string keys = "LOAD\\nLIST\\nRUN\\n";
    for (const std::string tape : { "r.wav", "q.wav", "highpass.wav" }) {
        SCOPED_TRACE(tape);
        Screen loaded = typed(keys, { "--tape", tape, "--play" }, 1600);
        expectRows(loaded,
            { ">LOAD", "Found: SQ", ">LIST", "10 FOR I=1 TO 3", "20 PRINT I*I;\" \";", "30 NEXT", ">RUN",
                " 1   4   9" });
    }
}

TEST_F(HeadlessFirmware, BasicProgramsSaveToTheSignalAndLoadAfterSilenceAndClicks)
{
    writeFile("b.raw", {});
    const std::string program = "10 FOR I=1 TO 3\\n20 PRINT I*I;\" \";\\n30 NEXT\\n";
    typed(program + "LIST\\nSAVE \"SQ\"\\n", { "--tape", "b.raw", "--play" }, 800);
    // Before the recording: silence, then one stray click and a steady level, as real tapes start.
    const std::string recorded = test::readFileText(dir / "b.raw");
    const std::string clicked
        = std::string(22050, '\x80') + std::string(20, '\xC0') + std::string(44100, '\x80') + recorded;
    writeFile("click.raw", std::vector<uint8_t>(clicked.begin(), clicked.end()));
    // Recordings made before the pause behind the sync byte was filled hold the marker's level
    // through it: the filler's short halves (the first 40 in a row) merged into the marker.
    auto runs = runsOf(recorded);
    size_t first = 0, end = 0;
    while (end < runs.size() && end - first < 40) {
        if (runs[end].second >= 20)
            first = end + 1;
        ++end;
    }
    while (end < runs.size() && runs[end].second < 20)
        ++end;
    ASSERT_LT(end, runs.size());
    ASSERT_EQ(runs[first].first, runs[end].first);
    for (size_t i = first; i < end; ++i)
        runs[end].second += runs[i].second;
    runs.erase(
        runs.begin() + static_cast<std::ptrdiff_t>(first), runs.begin() + static_cast<std::ptrdiff_t>(end));
    // The reader gives up on a level after 255 loops and waits again: held levels that end at
    // different points of that wait (36 samples apart, 255 loops are about 140) include one that
    // ends just after it gave up. A marker missed there loses the name's first letter.
    std::vector<std::string> tapes = { "b.wav", "q.wav", "padded.wav", "click.raw" };
    for (size_t extra = 0; extra < 144; extra += 36) {
        const std::string name = "held" + std::to_string(extra) + ".raw";
        const std::string held = samplesOf(runs);
        writeFile(name, std::vector<uint8_t>(held.begin(), held.end()));
        runs[first].second += 36;
        tapes.push_back(name);
        SCOPED_TRACE(name);
        expectRows(typed("LOAD\\n", { "--tape", name, "--play" }, 1100), { ">LOAD", "Found: SQ", ">" });
    }
    std::string keys = "LOAD\\n";
    for (int i = 0; i < 100; ++i)
        keys += "\\n";
    keys += "LIST\\nRUN\\n";
    const std::string converted = "cd '" + dir.string()
        + "' && sox -R -t raw -r 44100 -e unsigned -b 8 -c 1 b.raw b.wav && sox -R b.wav -r 48000 -b 16 -c 2 "
          "q.wav vol -6dB && sox -R b.wav padded.wav pad 1 0";
    ASSERT_EQ(std::system(converted.c_str()), 0);
    for (const std::string& tape : tapes) {
        SCOPED_TRACE(tape);
        Screen loaded = typed(keys, { "--tape", tape, "--play" }); // the empty lines scroll LOAD away
        expectRows(
            loaded, { ">LIST", "10 FOR I=1 TO 3", "20 PRINT I*I;\" \";", "30 NEXT", ">RUN", " 1   4   9" });
    }
}

} // namespace
} // namespace tumo
