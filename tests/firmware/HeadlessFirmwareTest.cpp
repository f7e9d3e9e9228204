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

TEST_F(HeadlessFirmware, BasicProgramsPrintWhatTheyShould)
{
    const BasicCase cases[] = {
        { "precedence and negative numbers",
            "PRINT 2+3*4-10/3;-2*-3;(1+2)*3;-7 MOD 3;7/-2;-32767-1;- 32768;-(-32767)\\n",
            { " 11  6  9 -1 -3 -32768 -32768  32767" } },
        { "comparisons and logic",
            "PRINT 1<2;2<1;3>=3;2<=1;1<>1;4=4;5>4;NOT 0;5 AND 3;5 OR 2;1+1=2 AND 3>2\\n",
            { "-1  0 -1  0  0 -1 -1 -1  1  7 -1" } },
        { "separators and strings", "PRINT \"A\",\"B\";:PRINT \"C\"\\nPRINT\\nPRINT \"ÁÉ\";12;\"X\"\\n",
            { "A       BC", "", "ÁÉ 12 X" } },
        { "loops, subroutines and jumps",
            "10 FOR I=1 TO 3:PRINT I;:NEXT I\\n20 FOR J=10 TO 1 STEP -4\\n30 PRINT J;\\n40 NEXT\\n"
            "50 GOSUB 100:PRINT\\n60 IF X=7 THEN 80\\n70 PRINT \"NO\"\\n80 IF X>5 THEN PRINT \"X=\";X\\n"
            "90 END\\n100 LET X=7:RETURN\\nRUN\\n",
            { " 1  2  3  10  6  2", "X= 7", ">" } },
        { "variables, array and functions",
            "10 A=-5:B=ABS(A)*2:#(0)=B:#(9)=#(0)+1\\n20 PRINT A;B;#(9)\\n30 POKE 20480,33\\n"
            "40 PRINT PEEK(20480);USR(20481)\\n50 CLEAR:PRINT A\\nPOKE 20481,33:POKE 20482,210:POKE "
            "20483,4:POKE 20484,201\\nRUN\\n",
            { "-5  10  11", " 33  1234", " 0" } },
        { "random numbers stay in range",
            "10 FOR I=1 TO 50\\n20 R=RND(6)\\n30 IF R<1 OR R>6 THEN PRINT \"BAD\"\\n40 S=S+R\\n50 NEXT\\n"
            "60 PRINT S>80;S<270\\nRUN\\n",
            { "-1 -1", ">" } },
        { "lines replaced, deleted and listed in ranges",
            "30 PRINT 3\\n10 PRINT 1\\n20 PRINT 2\\n10 REM ONE\\n30\\nLIST\\nLIST 20\\nLIST -15\\nLIST "
            "15-\\n",
            { ">LIST", "10 REM ONE", "20 PRINT 2", ">LIST 20", "20 PRINT 2", ">LIST -15", "10 REM ONE",
                ">LIST 15-", "20 PRINT 2", ">" } },
        { "input with a prompt", "10 INPUT \"N\";N\\n20 INPUT M\\n30 PRINT N*M\\nRUN\\n-6\\nX\\n7\\n",
            { "N? -6", "? X", "Redo from start", "? 7", "-42", ">" } },
        { "input takes -32768..32767 and asks again for any other number",
            "INPUT A:PRINT A\\n32768\\n-32769\\n-32768\\n",
            { ">INPUT A:PRINT A", "? 32768", "Redo from start", "? -32769", "Redo from start", "? -32768",
                "-32768", ">" } },
        { "input takes several values and asks again until they fit",
            "10 INPUT \"NAME\";N$,A\\n20 PRINT N$;A\\nRUN\\nBOB\\nBOB,X\\nBOB,1,2\\n\"A,B\",5\\n",
            { "NAME? BOB", "Redo from start", "NAME? BOB,X", "Redo from start", "NAME? BOB,1,2",
                "Redo from start", "NAME? \"A,B\",5", "A,B 5", ">" } },
        { "stop and errors name the line",
            "10 PRINT 1\\n20 STOP\\nRUN\\n20 PRINT 1/0\\nRUN\\n20 NEXT\\nRUN\\n20 RETURN\\nRUN\\n20 GOTO "
            "5\\nRUN\\n"
            "20 PRINT 1+\\nRUN\\nPRINT 1/0\\n",
            { "Stop in 20", "Division by zero in 20", "NEXT without FOR in 20", "RETURN without GOSUB in 20",
                "Undefined line in 20", "Syntax error in 20", ">PRINT 1/0", "Division by zero" } },
        { "new empties the program", "10 PRINT 1\\nNEW\\nLIST\\nRUN\\nPRINT 5\\n",
            { ">LIST", ">RUN", ">PRINT 5", " 5" } },
        // Loops: NEXT v closes the loops opened inside v's; a FOR of a variable
        // with an open loop replaces it; RETURN ends the loops since its GOSUB.
        { "next closes the loop it names and those inside it",
            "10 FOR I=1 TO 2:FOR J=1 TO 5:PRINT I;J;:IF J=2 THEN 30\\n20 NEXT J\\n30 NEXT I:PRINT \"E\"\\n"
            "40 FOR K=1 TO 2:FOR L=1 TO 2:PRINT K;L;:NEXT L,K:PRINT\\n50 NEXT L\\nRUN\\n",
            { " 1  1  1  2  2  1  2  2 E", " 1  1  1  2  2  1  2  2", "NEXT without FOR in 50", ">" } },
        { "a loop entered again by GOTO replaces its old frame",
            "10 N=N+1:FOR I=1 TO 2:IF N<200 THEN 10\\n20 NEXT I:PRINT N;I\\n30 NEXT I\\nRUN\\n",
            { " 200  3", "NEXT without FOR in 30", ">" } },
        { "return ends the loops its subroutine opened",
            "10 FOR I=1 TO 3:GOSUB 100:NEXT I:PRINT \"E\";J\\n20 END\\n100 FOR J=1 TO 9:IF J=2 THEN RETURN\\n"
            "110 NEXT J\\nRUN\\n",
            { "E 2", ">" } },
        { "a loop past its limit runs zero times",
            "10 FOR I=5 TO 1:PRINT \"NO\":FOR J=1 TO 2:NEXT J\\n20 PRINT \"NO\";\"NEXT\":REM NEXT\\n30 NEXT "
            "I:PRINT "
            "\"A\";I\\n40 FOR I=1 TO 0 STEP -1:FOR J=3 TO 1:NEXT J,I:PRINT \"B\";I;J\\n"
            "50 FOR K=1 TO 0:PRINT \"C\"\\nRUN\\n",
            { "A 5", "B-1  3", "FOR without NEXT in 50", ">" } },
        { "loops up to the ends of the number range end",
            "10 FOR I=32760 TO 32767 STEP 3:PRINT I;:NEXT:PRINT I\\n20 FOR I=-32766 TO -32768 STEP -1:PRINT "
            "I;:NEXT:PRINT\\n30 FOR I=1 TO 32767 STEP 16384:PRINT I;:NEXT\\nRUN\\n",
            { " 32760  32763  32766  32766", "-32766 -32767 -32768", " 1  16385", ">" } },
        { "overflow is an error, never a wrapped result",
            "PRINT 32767+1\\nPRINT -32767-2\\nPRINT 200*200\\nPRINT -256*128;-32768/1\\nPRINT -32768/-1\\n"
            "PRINT 32768\\nPRINT -(-32768)\\nPRINT ABS(-32768)\\nPRINT 99999\\n",
            { ">PRINT 32767+1", "Overflow", ">PRINT -32767-2", "Overflow", ">PRINT 200*200", "Overflow",
                "-32768 -32768", ">PRINT -32768/-1", "Overflow", ">PRINT 32768", "Overflow",
                ">PRINT -(-32768)", "Overflow", ">PRINT ABS(-32768)", "Overflow", ">PRINT 99999", "Overflow",
                ">" } },
        { "line numbers run from 1 to 32767",
            "0 PRINT\\n32768 PRINT\\n65537 PRINT 1\\n32767 PRINT 7\\n1 PRINT 6\\nLIST\\nRUN\\n",
            { ">0 PRINT", "Bad line number", ">32768 PRINT", "Bad line number", ">65537 PRINT 1",
                "Bad line number", ">LIST", "1 PRINT 6", "32767 PRINT 7", ">RUN", " 6", " 7", ">" } },
        { "an error in PRINT shows nothing of the statement",
            "PRINT \"A\";1;1/0\\n10 PRINT \"B\";:PRINT \"C\";#(-1)\\nRUN\\n",
            { ">PRINT \"A\";1;1/0", "Division by zero", ">RUN", "B", "Bad index in 10", ">" } },
        { "run starts at the line given", "10 PRINT 1\\n20 PRINT 2\\n30 PRINT A\\nA=5:RUN 20\\nRUN 25\\n",
            { ">A=5:RUN 20", " 2", " 0", ">RUN 25", "Undefined line", ">" } },
        // The array lies behind the stack, away from the program: its elements
        // outlive edits, every index past the free memory is refused, and RUN,
        // CLEAR and NEW zero it.
        { "the array keeps its place and its contents",
            "#(0)=11:#(100)=12:#(5000)=13\\n10 REM A LINE THAT MOVES NOTHING\\n5 REM\\n10\\n"
            "PRINT #(0);#(100);#(5000);#(1)\\nPRINT #(-1)\\nPRINT #(24500)\\nPRINT #(32767)\\nCLEAR:PRINT "
            "#(100)\\n"
            "#(7)=1:NEW\\nPRINT #(7)\\n",
            { " 11  12  13  0", ">PRINT #(-1)", "Bad index", ">PRINT #(24500)", "Bad index",
                ">PRINT #(32767)", "Bad index", ">CLEAR:PRINT #(100)", " 0", ">PRINT #(7)", " 0", ">" } },
        // Strings: variables, joining, comparing and the functions.
        { "string variables are joined and compared",
            "A$=\"HELLO\":B$=A$+\", \"+\"WORLD\":PRINT B$;LEN(B$);LEN(\"\")\\n"
            "PRINT \"A\"<\"B\";\"AB\"=\"AB\";\"ABC\"<\"AB\";\"AB\"<\"ABC\";A$<>\"HELLO\"\\n"
            "IF A$=\"HELLO\" THEN PRINT \"YES\"\\nLET Z$=A$:A$=\"\":PRINT Z$;A$;\"!\"\\n",
            { "HELLO, WORLD 12  0", "-1 -1  0 -1  0", "YES", "HELLO!", ">" } },
        { "string functions cut, convert and measure",
            "B$=\"HELLO, WORLD\":PRINT LEFT$(B$,5);\"/\";MID$(B$,8,3);\"/\";RIGHT$(B$,5);\"/\";MID$(B$,8)\\n"
            "PRINT CHR$(65);ASC(\"Z\");STR$(-5);STR$(7);VAL(\"123\")+1;VAL(\"X\")\\n"
            "PRINT LEFT$(\"AB\",9);MID$(\"AB\",5);RIGHT$(\"AB\",0);\".\"\\nPRINT MID$(B$,0)\\nPRINT "
            "ASC(\"\")\\n"
            "FOR I=1 TO 1000:NEXT:PRINT LEN(INKEY$)\\n",
            { "HELLO/WOR/WORLD/WORLD", "A 90 -5 7 124  0", "AB.", ">PRINT MID$(B$,0)", "Bad argument",
                ">PRINT ASC(\"\")", "Bad argument", ">FOR I=1 TO 1000:NEXT:PRINT LEN(INKEY$)", " 0", ">" } },
        { "strings up to 255 characters, the heap compacted as it fills",
            "10 B$=\"KEEP\":FOR I=1 TO 255:A$=A$+\"X\":NEXT:PRINT LEN(A$);B$\\n"
            "20 C$=A$:D$=A$:PRINT LEN(C$);LEN(D$);B$:E$=A$\\nRUN\\n",
            { " 255 KEEP", " 255  255 KEEP", "Out of string space in 20", ">" } },
        { "a string longer than 255 characters is an error",
            "FOR I=1 TO 9:A$=A$+\"0123456789012345678901234567890\":NEXT\\nPRINT LEN(A$)\\n",
            { "String too long", ">PRINT LEN(A$)", " 248", ">" } },
        { "data is read in order and restored",
            "10 DATA 1,\"TWO, 2\",3:DATA &H0F,-4\\n20 READ A,B$,C,D,E:PRINT A;B$;C;D;E\\n30 RESTORE:READ "
            "F:PRINT F\\n"
            "40 RESTORE 50:READ G$:PRINT G$:READ H:PRINT H:READ I\\n50 DATA  LAST ONE , 60\\nRUN\\nLIST "
            "50\\n",
            { " 1 TWO, 2 3  15 -4", " 1", "LAST ONE", " 60", "Out of DATA in 40", ">LIST 50",
                "50 DATA  LAST ONE , 60", ">" } },
        { "if then else, if goto, on goto and on gosub",
            "10 FOR I=1 TO 3:IF I=2 THEN PRINT \"TWO\"; ELSE PRINT I;\\n20 NEXT:PRINT\\n30 IF 1 GOTO 50\\n"
            "40 PRINT \"NO\"\\n50 FOR I=0 TO 4:ON I GOTO 60,70:PRINT \"-\";:GOTO 80\\n60 PRINT \"A\";:GOTO "
            "80\\n"
            "70 PRINT \"B\";\\n80 NEXT:PRINT\\n90 ON 2 GOSUB 200,210:PRINT \"R\":END\\n200 PRINT \"X\"\\n"
            "210 PRINT \"Y\";:RETURN\\nRUN\\nIF 0 THEN IF 1 THEN PRINT \"A\" ELSE PRINT \"B\" ELSE PRINT "
            "\"C\"\\n"
            "IF 1 THEN IF 0 THEN PRINT \"A\" ELSE PRINT \"B\" ELSE PRINT \"C\"\\n",
            { " 1 TWO 3", "-AB--", "YR", ">IF 0 THEN IF 1 THEN PRINT \"A\" ELSE PRINT \"B\" ELSE PRINT \"C\"",
                "C", ">IF 1 THEN IF 0 THEN PRINT \"A\" ELSE PRINT \"B\" ELSE PRINT \"C\"", "B", ">" } },
        { "print tab, spc and a leading comma",
            "PRINT ,\"A\";TAB(12);\"B\";SPC(3);\"C\";TAB(2);\"D\"\\nPRINT \"X\";SPC(0);\"Y\",\\n",
            { "        A   B   CD", "XY", ">" } },
        { "hexadecimal numbers, listed as typed",
            "PRINT &H7F;&HFFFF;&HF000;-&H10\\n10 PRINT &h1f+1\\nLIST\\nRUN\\nPRINT &H\\nPRINT &H12345\\n",
            { " 127 -1 -4096 -16", ">LIST", "10 PRINT &H1F+1", ">RUN", " 32", ">PRINT &H", "Syntax error",
                ">PRINT &H12345", "Syntax error", ">" } },
        { "cont goes on after stop with the loops and subroutines kept",
            "10 GOSUB 100:PRINT \"B\";I:END\\n100 FOR I=1 TO 3:PRINT I;:IF I=2 THEN STOP\\n110 "
            "NEXT:RETURN\\nRUN\\n"
            "PRINT I\\nCONT\\nCONT\\n",
            { " 1  2", "Stop in 100", ">PRINT I", " 2", ">CONT", " 3 B 4", ">CONT", "Cannot continue",
                ">" } },
        { "cont goes on after break with the variables changed meanwhile",
            "10 IF A=0 THEN 10\\n20 PRINT \"OUT\";A\\nRUN\\n\\BA=5\\nCONT\\n",
            { ">RUN", "Break in 10", ">A=5", ">CONT", "OUT 5", ">" } },
        { "dim makes arrays of numbers and strings",
            "DIM A(3),B$(2,1):A(3)=7:B$(2,1)=\"HI\":PRINT A(3);A(0);B$(2,1)\\nPRINT A(4)\\nC(10)=5:PRINT "
            "C(10)\\n"
            "PRINT C(11)\\nDIM A(2)\\n10 DIM M(2,3):M(2,3)=9:PRINT M(2,3);M(0,0)\\nRUN\\nPRINT "
            "A(3);M(2,3)\\n",
            { " 7  0 HI", ">PRINT A(4)", "Bad index", " 5", ">PRINT C(11)", "Bad index", ">DIM A(2)",
                "Already dimensioned", ">RUN", " 9  0", ">PRINT A(3);M(2,3)", " 0  9", ">" } },
        { "string arrays survive the heap's compaction",
            "10 DIM S$(4):FOR I=0 TO 99:S$(I MOD "
            "5)=STR$(I)+\"........................................\":NEXT\\n"
            "20 PRINT LEFT$(S$(0),3);LEFT$(S$(4),3);LEN(S$(2))\\nRUN\\n",
            { " 95 99 43", ">" } },
        { "rnd repeats its sequence from a seed",
            "A=RND(-7):X=RND(100):Y=RND(100):A=RND(-7):PRINT X=RND(100);Y=RND(100);A\\n",
            { "-1 -1  0", ">" } },
    };
    for (const BasicCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectRows(typed(c.typed), c.rows);
    }
    // GOSUB without end fills the stack.
    expectRows(typed("10 GOSUB 10\\nRUN\\n", {}, 600), { "Out of memory in 10", ">" });
}

// In 32 columns the tab stops and TAB count on across the wrapped row.
TEST_F(HeadlessFirmware, BasicTabsIn32Columns)
{
    expectRows(
        typed("PRINT \"X\",,\"Y\"\\nPRINT TAB(40);\"Z\"\\nPRINT \"ABCDEFGHIJKLMNOPQRSTUVWXY\",\"Q\"\\n",
            { "--columns", "32" }, 1200),
        { "X               Y", "", "        Z", "ABCDEFGHIJKLMNOPQRSTUVWXY", "Q", ">" });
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
    // The form mark, the line (number, length, tokens and numbers with their digits), the end.
    const std::vector<uint8_t> stored { 0xFF, 0x01, 0x0A, 0x00, 0x0F, 0x80, ' ', 1, 6, 0, '6', '*', 1, 7, 0,
        '7', 0, 0, 0 };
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
