// The HomeLab 4 BASIC on the bare processor: tables of short programs and
// direct lines, typed on the keyboard one case after another in one machine,
// with the rows they must show; the faults of firmware 0.2 that are mended;
// old programs loading; RND's pairs under a chi-square test.
#include "HomeLabBench.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace tumo::firmware {
namespace {

// One machine that runs case after case: each starts on a cleared screen,
// and is done when BASIC waits at its prompt again.
class BasicSession {
public:
    explicit BasicSession(int setup = 2, bool narrow = false)
        : bench(setup, narrow)
    {
        bench.typeAsRead();
        bench.frames(10);
    }

    // Types text (\n for Return) after clearing the screen and returns the
    // rows then shown, without the cursor and the trailing empty rows.
    std::vector<std::string> run(const std::string& text, int maxFrames = 30000)
    {
        std::u32string typed = U"CLS:NEW\n"; // each case on its own, from the top
        for (size_t i = 0; i < text.size();) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            char32_t code = c;
            int length = 1;
            if (c >= 0xC0) { // UTF-8 of the Hungarian letters and block graphics
                length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
                code = c & (0x3F >> (length - 1));
                for (int k = 1; k < length; ++k)
                    code = code << 6 | (static_cast<unsigned char>(text[i + static_cast<size_t>(k)]) & 0x3F);
            }
            typed += code;
            i += static_cast<size_t>(length);
        }
        EXPECT_TRUE(bench.typist.type(typed)) << text;
        int frames = 0;
        while (frames < maxFrames && !(bench.typist.idle() && waiting())) {
            bench.frames(1);
            ++frames;
        }
        EXPECT_LT(frames, maxFrames) << "still running: " << text;
        std::vector<std::string> rows;
        for (int r = 0; r < 32; ++r) {
            std::string row = bench.row(r);
            for (size_t at; (at = row.find("▒")) != std::string::npos;)
                row.erase(at, std::string("▒").size());
            rows.push_back(row);
        }
        while (!rows.empty() && rows.back().empty())
            rows.pop_back();
        if (!rows.empty() && rows.back() == ">")
            rows.pop_back();
        return rows;
    }

    HomeLabBench bench;

private:
    // BASIC's prompt alone on the cursor's row, in the middle of waiting for a key.
    bool waiting()
    {
        const int cursor = bench.ram.peek(0x4000) | bench.ram.peek(0x4001) << 8;
        const int step = bench.ram.peek(0x4003);
        if ((cursor & 63) != step)
            return false;
        const int rowStart = cursor & ~63;
        const int first = step == 1 ? rowStart : rowStart + 1;
        return bench.video.read(first) == '>';
    }
};

struct BasicCase {
    const char* typed;
    std::vector<std::string> rows; // the rows shown, from the first
};

// Expects the rows of a case to be exactly these, from the screen's top (the
// typed lines echoed with the prompt).
void expectCases(BasicSession& basic, const std::vector<BasicCase>& cases)
{
    for (const BasicCase& c : cases) {
        const auto rows = basic.run(c.typed);
        EXPECT_EQ(rows, c.rows) << c.typed;
    }
}

TEST(Basic, NumbersPrintAsTheMicrosoftDialectPrintsThem)
{
    BasicSession basic;
    expectCases(basic,
        {
            { "PRINT 1;-1;0;3.14159265;-.5;1E7;1.5E-5;100;123456\n",
                { ">PRINT 1;-1;0;3.14159265;-.5;1E7;1.5E-5;100;123456",
                    " 1 -1  0  3.14159 -.5  1E+07  1.5E-05  100  123456" } },
            { "PRINT 999999;1000000;.01;.001;1/3;2/3;2^24\n",
                { ">PRINT 999999;1000000;.01;.001;1/3;2/3;2^24",
                    " 999999  1E+06  .01  1E-03  .333333  .666667  1.67772E+07" } },
            { "PRINT 1E38;-1E-38;3E-39;2E-39\n", { ">PRINT 1E38;-1E-38;3E-39;2E-39", " 1E+38 -1E-38  3E-39  0" } },
            { "PRINT 16777216-16777215;2^32-1-(2^32-2);.1+.2;1.23456789E-20\n",
                { ">PRINT 16777216-16777215;2^32-1-(2^32-2);.1+.2;1.23456789E-20", " 1  1  .3  1.23457E-20" } },
            { "PRINT &HFF;&HFFFF;-&H10;STR$(5);STR$(-2.5);VAL(\"  -3.5E2X\")\n",
                { ">PRINT &HFF;&HFFFF;-&H10;STR$(5);STR$(-2.5);VAL(\"  -3.5E2X\")", " 255 -1 -16  5-2.5-350" } },
        });
}

TEST(Basic, ArithmeticFollowsThePrecedenceOfTheDialect)
{
    BasicSession basic;
    expectCases(basic,
        {
            { "PRINT 2+3*4-10/4;-2^2;2^3^2;(2+3)*4;-3*-2\n",
                { ">PRINT 2+3*4-10/4;-2^2;2^3^2;(2+3)*4;-3*-2", " 11.5 -4  64  20  6" } },
            { "PRINT 7 MOD 3;-7 MOD 3;7.6 MOD 2;2*3 MOD 4\n", { ">PRINT 7 MOD 3;-7 MOD 3;7.6 MOD 2;2*3 MOD 4", " 1 -1  0  2" } },
            { "PRINT 1<2;2<1;3>=3;2<=1;1<>1;4=4;5>4;1=<1;2=>3;1><2\n",
                { ">PRINT 1<2;2<1;3>=3;2<=1;1<>1;4=4;5>4;1=<1;2=>3;1><2",
                    "-1  0 -1  0  0 -1 -1 -1  0 -1" } },
            { "PRINT NOT 0;NOT -1;5 AND 3;5 OR 2;-1 AND 255\n",
                { ">PRINT NOT 0;NOT -1;5 AND 3;5 OR 2;-1 AND 255", "-1  0  1  7  255" } },
            { "PRINT 1+1=2 AND 3>2;NOT 1=2;1 OR 0 AND 0\n", { ">PRINT 1+1=2 AND 3>2;NOT 1=2;1 OR 0 AND 0", "-1 -1  1" } },
            { "PRINT 1/0\nPRINT 1E38*10\nPRINT 2^-200;1E-38/1E10\nPRINT 32767 AND 32768\nPRINT \"A\"+1\n",
                { ">PRINT 1/0", "Division by zero", ">PRINT 1E38*10", "Overflow", ">PRINT 2^-200;1E-38/1E10",
                    " 0  0", ">PRINT 32767 AND 32768", "Overflow", ">PRINT \"A\"+1", "Type mismatch" } },
        });
}

TEST(Basic, NamesCountWhole)
{
    BasicSession basic;
    expectCases(basic,
        {
            { "SCALE=1:SC=2:S1=3:S=4:PRINT SCALE;SC;S1;S\n", { ">SCALE=1:SC=2:S1=3:S=4:PRINT SCALE;SC;S1;S", " 1  2  3  4" } },
            { "A%=2.6:B%=-2.5:A$=\"X\":A=7:PRINT A%;B%;A$;A;Z;Z$;\"!\"\n",
                { ">A%=2.6:B%=-2.5:A$=\"X\":A=7:PRINT A%;B%;A$;A;Z;Z$;\"!\"", " 3 -3 X 7  0 !" } },
            { "A%=32768\nA$=1\nA=\"X\"\n",
                { ">A%=32768", "Overflow", ">A$=1", "Type mismatch", ">A=\"X\"", "Type mismatch" } },
        });
}

TEST(Basic, ArraysHaveUpToManyDimensionsAndAppearWithoutDim)
{
    BasicSession basic;
    expectCases(basic,
        {
            { "C(1,1)=5:C(10,10)=6:PRINT C(1,1);C(10,10);C(0,0)\n",
                { ">C(1,1)=5:C(10,10)=6:PRINT C(1,1);C(10,10);C(0,0)", " 5  6  0" } },
            { "PRINT C(11,0)\nPRINT C(1)\nC(1,1)=1:DIM C(3)\n",
                { ">PRINT C(11,0)", "Bad index", ">PRINT C(1)", "Bad index", ">C(1,1)=1:DIM C(3)",
                    "Already dimensioned" } },
            { "DIM D(2,3,4),E$(5):D(2,3,4)=9:E$(5)=\"Z\"\nPRINT D(2,3,4);E$(5);D(0,0,1);D(2,3,5)\n",
                { ">DIM D(2,3,4),E$(5):D(2,3,4)=9:E$(5)=\"Z\"", ">PRINT D(2,3,4);E$(5);D(0,0,1);D(2,3,5)", " 9 Z 0",
                    "Bad index" } },
            { "10 OPTION BASE 1\n20 DIM A(3):A(1)=1:A(3)=3:PRINT A(1);A(3)\n30 PRINT A(0)\nRUN\n",
                { ">10 OPTION BASE 1", ">20 DIM A(3):A(1)=1:A(3)=3:PRINT A(1);A(3)", ">30 PRINT A(0)", ">RUN", " 1  3",
                    "Bad index in 30" } },
            { "10 DIM A(2)\n20 OPTION BASE 1\nRUN\n",
                { ">10 DIM A(2)", ">20 OPTION BASE 1", ">RUN", "Already dimensioned in 20" } },
        });
}

TEST(Basic, PrintJoinsSeparatesAndTabs)
{
    BasicSession basic;
    expectCases(basic,
        {
            { "PRINT \"A\",\"B\";\"C\":PRINT\nPRINT \"X\"1\"Y\";-2;TAB(10)\"T\";SPC(3)\"S\"\n",
                { ">PRINT \"A\",\"B\";\"C\":PRINT", "A             BC", "", ">PRINT \"X\"1\"Y\";-2;TAB(10)\"T\";SPC(3)\"S\"",
                    "X 1 Y-2   T   S" } },
            { "?\"Q\";:? 5,\n", { ">?\"Q\";:? 5,", "Q 5" } },
            { "PRINT 1,2,3,4,5\nPRINT TAB(3);POS(0);TAB(1)\"P\"\n",
                { ">PRINT 1,2,3,4,5", " 1             2             3             4             5",
                    ">PRINT TAB(3);POS(0);TAB(1)\"P\"", "    3 P" } },
            // 32 characters of one PRINT, then column 40.
            { "PRINT \"12345678901234567890123456789012\";TAB(40);\"W\"\n",
                { ">PRINT \"12345678901234567890123456789012\";TAB(40);\"W\"",
                    "12345678901234567890123456789012        W" } },
            { "PRINT TAB(-1)\nPRINT SPC(256)\n", { ">PRINT TAB(-1)", "Bad argument", ">PRINT SPC(256)", "Bad argument" } },
        });
}

// TAB in 32 columns: the column counts on across the wrapped row.
TEST(Basic, TabCountsOnAcrossTheRowsIn32Columns)
{
    BasicSession basic(2, true);
    expectCases(basic,
        {
            { "PRINT \"ABC\";\nPRINT \"12345678901234567890123456789012\";TAB(40);\"W\"\n",
                { ">PRINT \"ABC\";", "ABC", ">PRINT \"123456789012345678901234", "56789012\";TAB(40);\"W\"",
                    "12345678901234567890123456789012", "        W" } },
            { "PRINT \"X\",\"Y\",\"Z\";\"!\",\"W\"\n", { ">PRINT \"X\",\"Y\",\"Z\";\"!\",\"W\"", "X             Y             Z!", "W" } },
        });
}

TEST(Basic, StringsJoinCompareAndCut)
{
    BasicSession basic;
    expectCases(basic,
        {
            { "A$=\"HELLO\":B$=A$+\", \"+\"WORLD\":PRINT B$;LEN(B$);LEN(\"\")\n",
                { ">A$=\"HELLO\":B$=A$+\", \"+\"WORLD\":PRINT B$;LEN(B$);LEN(\"\")", "HELLO, WORLD 12  0" } },
            { "PRINT \"A\"<\"B\";\"AB\"=\"AB\";\"ABC\"<\"AB\";\"AB\"<\"ABC\";\"b\">\"B\"\n",
                { ">PRINT \"A\"<\"B\";\"AB\"=\"AB\";\"ABC\"<\"AB\";\"AB\"<\"ABC\";\"b\">\"B\"", "-1 -1  0 -1 -1" } },
            { "B$=\"HELLO, WORLD\":PRINT LEFT$(B$,5);MID$(B$,8,3);RIGHT$(B$,2)\n",
                { ">B$=\"HELLO, WORLD\":PRINT LEFT$(B$,5);MID$(B$,8,3);RIGHT$(B$,2)", "HELLOWORLD" } },
            { "PRINT MID$(\"ABC\",2);MID$(\"ABC\",9);LEFT$(\"AB\",9);\".\"\n",
                { ">PRINT MID$(\"ABC\",2);MID$(\"ABC\",9);LEFT$(\"AB\",9);\".\"", "BCAB." } },
            { "PRINT RIGHT$(\"AB\",0);MID$(\"ABCD\",2,2);\".\"\n", { ">PRINT RIGHT$(\"AB\",0);MID$(\"ABCD\",2,2);\".\"", "BC." } },
            { "PRINT CHR$(65);ASC(\"Z\");STRING$(3,\"*\");STRING$(2,66);\"!\"\n",
                { ">PRINT CHR$(65);ASC(\"Z\");STRING$(3,\"*\");STRING$(2,66);\"!\"", "A 90 ***BB!" } },
            { "PRINT SPACE$(2);\"!\";SPACE$(0);\"!\"\n", { ">PRINT SPACE$(2);\"!\";SPACE$(0);\"!\"", "  !!" } },
            { "PRINT INSTR(\"HELLO\",\"L\");INSTR(4,\"HELLO\",\"L\");INSTR(\"AB\",\"X\")\n",
                { ">PRINT INSTR(\"HELLO\",\"L\");INSTR(4,\"HELLO\",\"L\");INSTR(\"AB\",\"X\")", " 3  4  0" } },
            { "PRINT INSTR(\"AB\",\"\");INSTR(\"AB\",\"ABC\");INSTR(2,\"ABAB\",\"AB\")\n",
                { ">PRINT INSTR(\"AB\",\"\");INSTR(\"AB\",\"ABC\");INSTR(2,\"ABAB\",\"AB\")", " 1  0  3" } },
            { "PRINT MID$(\"A\",0)\nPRINT ASC(\"\")\nPRINT LEN(1)\nPRINT CHR$(\"A\")\n",
                { ">PRINT MID$(\"A\",0)", "Bad argument", ">PRINT ASC(\"\")", "Bad argument", ">PRINT LEN(1)",
                    "Type mismatch", ">PRINT CHR$(\"A\")", "Type mismatch" } },
            { "10 B$=\"KEEP\":FOR I=1 TO 255:A$=A$+\"X\":NEXT:PRINT LEN(A$);B$\n20 A$=A$+\"X\"\nRUN\n",
                { ">10 B$=\"KEEP\":FOR I=1 TO 255:A$=A$+\"X\":NEXT:PRINT LEN(A$);B$",
                    ">20 A$=A$+\"X\"", ">RUN", " 255 KEEP", "String too long in 20" } },
        });
}

TEST(Basic, StringsSurviveThePackingOfTheHeap)
{
    BasicSession basic(6); // 4 KB of RAM: the heap fills fast
    expectCases(basic,
        {
            { "10 DIM S$(9):FOR I=0 TO 299:A$=STR$(I)+\"................\"\n"
              "20 S$(I MOD 10)=A$:NEXT\n30 PRINT LEFT$(S$(0),4);LEFT$(S$(9),4);LEN(S$(5))\n"
              "40 PRINT FRE(0)>500;FRE(\"\")>1000\nRUN\n",
                { ">10 DIM S$(9):FOR I=0 TO 299:A$=STR$(I)+\"................\"", ">20 S$(I MOD 10)=A$:NEXT",
                    ">30 PRINT LEFT$(S$(0),4);LEFT$(S$(9),4);LEN(S$(5))", ">40 PRINT FRE(0)>500;FRE(\"\")>1000", ">RUN",
                    " 290 299 20", "-1 -1" } },
        });
}

} // namespace
} // namespace tumo::firmware
