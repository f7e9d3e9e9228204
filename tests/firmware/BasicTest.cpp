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
            { "PRINT 1E38;-1E-38;3E-39;2E-39\n",
                { ">PRINT 1E38;-1E-38;3E-39;2E-39", " 1E+38 -1E-38  3E-39  0" } },
            { "PRINT 16777216-16777215;2^32-1-(2^32-2);.1+.2;1.23456789E-20\n",
                { ">PRINT 16777216-16777215;2^32-1-(2^32-2);.1+.2;1.23456789E-20",
                    " 1  1  .3  1.23457E-20" } },
            { "PRINT &HFF;&HFFFF;-&H10;STR$(5);STR$(-2.5);VAL(\"  -3.5E2X\")\n",
                { ">PRINT &HFF;&HFFFF;-&H10;STR$(5);STR$(-2.5);VAL(\"  -3.5E2X\")",
                    " 255 -1 -16  5-2.5-350" } },
            // Negating 0 or an underflow gives 0, never a "-0".
            { "PRINT -0;-(1-1);-1E-40;SGN(-0);-0<0;STR$(-0)\n",
                { ">PRINT -0;-(1-1);-1E-40;SGN(-0);-0<0;STR$(-0)", " 0  0  0  0  0  0" } },
        });
}

TEST(Basic, ArithmeticFollowsThePrecedenceOfTheDialect)
{
    BasicSession basic;
    expectCases(basic,
        {
            { "PRINT 2+3*4-10/4;-2^2;2^3^2;(2+3)*4;-3*-2\n",
                { ">PRINT 2+3*4-10/4;-2^2;2^3^2;(2+3)*4;-3*-2", " 11.5 -4  64  20  6" } },
            { "PRINT 7 MOD 3;-7 MOD 3;7.6 MOD 2;2*3 MOD 4\n",
                { ">PRINT 7 MOD 3;-7 MOD 3;7.6 MOD 2;2*3 MOD 4", " 1 -1  0  2" } },
            { "PRINT 1<2;2<1;3>=3;2<=1;1<>1;4=4;5>4;1=<1;2=>3;1><2\n",
                { ">PRINT 1<2;2<1;3>=3;2<=1;1<>1;4=4;5>4;1=<1;2=>3;1><2", "-1  0 -1  0  0 -1 -1 -1  0 -1" } },
            { "PRINT NOT 0;NOT -1;5 AND 3;5 OR 2;-1 AND 255\n",
                { ">PRINT NOT 0;NOT -1;5 AND 3;5 OR 2;-1 AND 255", "-1  0  1  7  255" } },
            { "PRINT 1+1=2 AND 3>2;NOT 1=2;1 OR 0 AND 0\n",
                { ">PRINT 1+1=2 AND 3>2;NOT 1=2;1 OR 0 AND 0", "-1 -1  1" } },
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
            { "SCALE=1:SC=2:S1=3:S=4:PRINT SCALE;SC;S1;S\n",
                { ">SCALE=1:SC=2:S1=3:S=4:PRINT SCALE;SC;S1;S", " 1  2  3  4" } },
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
                { ">DIM D(2,3,4),E$(5):D(2,3,4)=9:E$(5)=\"Z\"", ">PRINT D(2,3,4);E$(5);D(0,0,1);D(2,3,5)",
                    " 9 Z 0", "Bad index" } },
            { "10 OPTION BASE 1\n20 DIM A(3):A(1)=1:A(3)=3:PRINT A(1);A(3)\n30 PRINT A(0)\nRUN\n",
                { ">10 OPTION BASE 1", ">20 DIM A(3):A(1)=1:A(3)=3:PRINT A(1);A(3)", ">30 PRINT A(0)", ">RUN",
                    " 1  3", "Bad index in 30" } },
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
                { ">PRINT \"A\",\"B\";\"C\":PRINT", "A             BC", "",
                    ">PRINT \"X\"1\"Y\";-2;TAB(10)\"T\";SPC(3)\"S\"", "X 1 Y-2   T   S" } },
            { "?\"Q\";:? 5,\n", { ">?\"Q\";:? 5,", "Q 5" } },
            { "PRINT 1,2,3,4,5\nPRINT TAB(3);POS(0);TAB(1)\"P\"\n",
                { ">PRINT 1,2,3,4,5", " 1             2             3             4             5",
                    ">PRINT TAB(3);POS(0);TAB(1)\"P\"", "    3 P" } },
            // 32 characters of one PRINT, then column 40.
            { "PRINT \"12345678901234567890123456789012\";TAB(40);\"W\"\n",
                { ">PRINT \"12345678901234567890123456789012\";TAB(40);\"W\"",
                    "12345678901234567890123456789012        W" } },
            { "PRINT TAB(-1)\nPRINT SPC(256)\n",
                { ">PRINT TAB(-1)", "Bad argument", ">PRINT SPC(256)", "Bad argument" } },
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
            { "PRINT \"X\",\"Y\",\"Z\";\"!\",\"W\"\n",
                { ">PRINT \"X\",\"Y\",\"Z\";\"!\",\"W\"", "X             Y             Z!", "W" } },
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
                { ">PRINT \"A\"<\"B\";\"AB\"=\"AB\";\"ABC\"<\"AB\";\"AB\"<\"ABC\";\"b\">\"B\"",
                    "-1 -1  0 -1 -1" } },
            { "B$=\"HELLO, WORLD\":PRINT LEFT$(B$,5);MID$(B$,8,3);RIGHT$(B$,2)\n",
                { ">B$=\"HELLO, WORLD\":PRINT LEFT$(B$,5);MID$(B$,8,3);RIGHT$(B$,2)", "HELLOWORLD" } },
            { "PRINT MID$(\"ABC\",2);MID$(\"ABC\",9);LEFT$(\"AB\",9);\".\"\n",
                { ">PRINT MID$(\"ABC\",2);MID$(\"ABC\",9);LEFT$(\"AB\",9);\".\"", "BCAB." } },
            { "PRINT RIGHT$(\"AB\",0);MID$(\"ABCD\",2,2);\".\"\n",
                { ">PRINT RIGHT$(\"AB\",0);MID$(\"ABCD\",2,2);\".\"", "BC." } },
            { "PRINT CHR$(65);ASC(\"Z\");STRING$(3,\"*\");STRING$(2,66);\"!\"\n",
                { ">PRINT CHR$(65);ASC(\"Z\");STRING$(3,\"*\");STRING$(2,66);\"!\"", "A 90 ***BB!" } },
            { "PRINT SPACE$(2);\"!\";SPACE$(0);\"!\"\n",
                { ">PRINT SPACE$(2);\"!\";SPACE$(0);\"!\"", "  !!" } },
            { "PRINT INSTR(\"HELLO\",\"L\");INSTR(4,\"HELLO\",\"L\");INSTR(\"AB\",\"X\")\n",
                { ">PRINT INSTR(\"HELLO\",\"L\");INSTR(4,\"HELLO\",\"L\");INSTR(\"AB\",\"X\")",
                    " 3  4  0" } },
            { "PRINT INSTR(\"AB\",\"\");INSTR(\"AB\",\"ABC\");INSTR(2,\"ABAB\",\"AB\")\n",
                { ">PRINT INSTR(\"AB\",\"\");INSTR(\"AB\",\"ABC\");INSTR(2,\"ABAB\",\"AB\")", " 1  0  3" } },
            { "PRINT MID$(\"A\",0)\nPRINT ASC(\"\")\nPRINT LEN(1)\nPRINT CHR$(\"A\")\n",
                { ">PRINT MID$(\"A\",0)", "Bad argument", ">PRINT ASC(\"\")", "Bad argument", ">PRINT LEN(1)",
                    "Type mismatch", ">PRINT CHR$(\"A\")", "Type mismatch" } },
            { "10 B$=\"KEEP\":FOR I=1 TO 255:A$=A$+\"X\":NEXT:PRINT LEN(A$);B$\n20 A$=A$+\"X\"\nRUN\n",
                { ">10 B$=\"KEEP\":FOR I=1 TO 255:A$=A$+\"X\":NEXT:PRINT LEN(A$);B$", ">20 A$=A$+\"X\"",
                    ">RUN", " 255 KEEP", "String too long in 20" } },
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
                    ">30 PRINT LEFT$(S$(0),4);LEFT$(S$(9),4);LEN(S$(5))",
                    ">40 PRINT FRE(0)>500;FRE(\"\")>1000", ">RUN", " 290 299 20", "-1 -1" } },
        });
}

TEST(Basic, StatementsSteerTheProgram)
{
    BasicSession basic;
    expectCases(basic,
        {
            { "10 IF 1 THEN PRINT \"A\";:PRINT \"B\"; ELSE PRINT \"C\";\n"
              "20 IF 0 THEN PRINT \"D\"; ELSE PRINT \"E\";:PRINT \"F\";\n"
              "30 IF 1 THEN IF 0 THEN PRINT \"G\"; ELSE PRINT \"H\";\n40 IF 2>1 GOTO 60\n50 PRINT \"X\";\n"
              "60 IF 0 THEN 80 ELSE 70\n70 PRINT \"I\";\n80 ON 2 GOSUB 100,110:ON 3 GOTO 90:ON 0 GOTO "
              "90:PRINT \"J\"\n"
              "85 END\n90 PRINT \"K\"\n100 PRINT \"L\";:RETURN\n110 PRINT \"M\";:RETURN\nRUN\n",
                { ">10 IF 1 THEN PRINT \"A\";:PRINT \"B\"; ELSE PRINT \"C\";",
                    ">20 IF 0 THEN PRINT \"D\"; ELSE PRINT \"E\";:PRINT \"F\";",
                    ">30 IF 1 THEN IF 0 THEN PRINT \"G\"; ELSE PRINT \"H\";", ">40 IF 2>1 GOTO 60",
                    ">50 PRINT \"X\";", ">60 IF 0 THEN 80 ELSE 70", ">70 PRINT \"I\";",
                    ">80 ON 2 GOSUB 100,110:ON 3 GOTO 90:ON 0 GOTO 90:PRINT \"J\"", ">85 END",
                    ">90 PRINT \"K\"", ">100 PRINT \"L\";:RETURN", ">110 PRINT \"M\";:RETURN", ">RUN",
                    "ABEFHIMJ" } },
            { "10 FOR I=1 TO 0:PRINT \"X\";:NEXT I:PRINT \"A\";\n20 FOR I=3 TO 1 STEP -1:PRINT I;:NEXT\n"
              "30 FOR I=0 TO 1 STEP .25:NEXT:PRINT I;\n40 FOR I=1 TO 3:FOR J=1 TO 2:NEXT J,I:PRINT I;J\n"
              "50 FOR I=1 TO 2:GO TO 60\n60 NEXT I:GO SUB 90\n70 FOR K=1 TO 3:FOR K=1 TO 2:NEXT:NEXT\n90 "
              "RETURN\nRUN\n",
                { ">10 FOR I=1 TO 0:PRINT \"X\";:NEXT I:PRINT \"A\";",
                    ">20 FOR I=3 TO 1 STEP -1:PRINT I;:NEXT", ">30 FOR I=0 TO 1 STEP .25:NEXT:PRINT I;",
                    ">40 FOR I=1 TO 3:FOR J=1 TO 2:NEXT J,I:PRINT I;J", ">50 FOR I=1 TO 2:GO TO 60",
                    ">60 NEXT I:GO SUB 90", ">70 FOR K=1 TO 3:FOR K=1 TO 2:NEXT:NEXT", ">90 RETURN", ">RUN",
                    "A 3  2  1  1.25  4  3", "NEXT without FOR in 70" } },
            { "10 DEF FNA(X)=X*X+1\n20 DEF FNB(X,Y)=X-Y\n30 DEF FNC=7:DEF FNS$(N)=STR$(N)+\"!\"\n"
              "40 X=5:PRINT FNA(3);FNB(10,4);FNC;X;FNA(FNA(1));FNS$(2)\n50 PRINT FNZ(1)\nRUN\nPRINT FNB(1)\n",
                { ">10 DEF FNA(X)=X*X+1", ">20 DEF FNB(X,Y)=X-Y", ">30 DEF FNC=7:DEF FNS$(N)=STR$(N)+\"!\"",
                    ">40 X=5:PRINT FNA(3);FNB(10,4);FNC;X;FNA(FNA(1));FNS$(2)", ">50 PRINT FNZ(1)", ">RUN",
                    " 10  6  7  5  5  2!", "Undefined function in 50", ">PRINT FNB(1)", "Syntax error" } },
            { "10 A=1:STOP:A=2:PRINT A\n20 PRINT \"END\"\nRUN\nPRINT A\nCONT\nCONT\n",
                { ">10 A=1:STOP:A=2:PRINT A", ">20 PRINT \"END\"", ">RUN", "Stop in 10", ">PRINT A", " 1",
                    ">CONT", " 2", "END", ">CONT", "Cannot continue" } },
            { "RETURN\nNEXT\nGOTO 99\nGOTO 70000\n10 FOR I=1 TO 0\nRUN\n",
                { ">RETURN", "RETURN without GOSUB", ">NEXT", "NEXT without FOR", ">GOTO 99",
                    "Undefined line", ">GOTO 70000", "Bad line number", ">10 FOR I=1 TO 0", ">RUN",
                    "FOR without NEXT in 10" } },
            // GO TO and GO SUB are stored as GOTO and GOSUB.
            { "10 ON 2 GO TO 20,30\n20 PRINT 2\n30 ON 1 GO SUB 40:END\n40 PRINT 4:RETURN\nRUN\nLIST 10\n",
                { ">10 ON 2 GO TO 20,30", ">20 PRINT 2", ">30 ON 1 GO SUB 40:END", ">40 PRINT 4:RETURN",
                    ">RUN", " 4", ">LIST 10", "10 ON 2 GOTO 20,30" } },
            { "10 A=1\n20 PRINT A;\n30 REM A=2\n40 ' A=3\n50 PRINT A\nRUN 20\nA=5:CLEAR 200,1:PRINT A\n",
                { ">10 A=1", ">20 PRINT A;", ">30 REM A=2", ">40 ' A=3", ">50 PRINT A", ">RUN 20", " 0  0",
                    ">A=5:CLEAR 200,1:PRINT A", " 0" } },
            { "10 PRINT  \"A\" ; 1.50:REM  Keep\n20 GOTO 10\nLIST\nLIST 20\nLIST -10\nNEW\nLIST\n",
                { ">10 PRINT  \"A\" ; 1.50:REM  Keep", ">20 GOTO 10", ">LIST",
                    "10 PRINT  \"A\" ; 1.50:REM  Keep", "20 GOTO 10", ">LIST 20", "20 GOTO 10", ">LIST -10",
                    "10 PRINT  \"A\" ; 1.50:REM  Keep", ">NEW", ">LIST" } },
        });
}

TEST(Basic, DataAndInputTakeValuesInAnyForm)
{
    BasicSession basic;
    expectCases(basic,
        {
            { "10 DATA 1,-2.5E1,\"A,B\", C D ,.5\n20 READ A,B,C$,D$,E:PRINT A;B;C$;D$;E\n"
              "30 RESTORE:READ F:PRINT F;\n40 RESTORE 50:READ G:PRINT G\n50 DATA 9\n60 READ H\nRUN\n",
                { ">10 DATA 1,-2.5E1,\"A,B\", C D ,.5", ">20 READ A,B,C$,D$,E:PRINT A;B;C$;D$;E",
                    ">30 RESTORE:READ F:PRINT F;", ">40 RESTORE 50:READ G:PRINT G", ">50 DATA 9",
                    ">60 READ H", ">RUN", " 1 -25 A,BC D .5", " 1  9", "Out of DATA in 60" } },
            { "10 DATA X\n20 READ A\nRUN\n", { ">10 DATA X", ">20 READ A", ">RUN", "Syntax error in 10" } },
            { "10 DATA 1,,3, \n20 READ A,B,C,D$:PRINT A;B;C;\"<\";D$;\">\"\nRUN\n",
                { ">10 DATA 1,,3,", ">20 READ A,B,C,D$:PRINT A;B;C;\"<\";D$;\">\"", ">RUN", " 1  0  3 <>" } },
            // INPUT I,A(I) stores A's element with the I just typed.
            { "10 DIM A(5):I=1\n20 INPUT I,A(I):PRINT I;A(I);A(1)\nRUN\n3,7\n",
                { ">10 DIM A(5):I=1", ">20 INPUT I,A(I):PRINT I;A(I);A(1)", ">RUN", "? 3,7", " 3  7  0" } },
            { "10 INPUT \"NAME\";N$,X\n20 PRINT N$;X\nRUN\nBOB\nBOB,1E\n\"B,O\", 2.5\n",
                { ">10 INPUT \"NAME\";N$,X", ">20 PRINT N$;X", ">RUN", "NAME? BOB", "Redo from start",
                    "NAME? BOB,1E", "Redo from start", "NAME? \"B,O\", 2.5", "B,O 2.5" } },
        });
}

TEST(Basic, FunctionsOfNumbersAndTheMachine)
{
    BasicSession basic;
    expectCases(basic,
        {
            { "PRINT INT(-2.5);FIX(-2.5);INT(2.9);SGN(-3);SGN(0);ABS(-4)\n",
                { ">PRINT INT(-2.5);FIX(-2.5);INT(2.9);SGN(-3);SGN(0);ABS(-4)", "-3 -2  2 -1  0  4" } },
            { "PRINT SQR(16);LOG(EXP(2));ATN(1)*4;SIN(0);COS(0)\n",
                { ">PRINT SQR(16);LOG(EXP(2));ATN(1)*4;SIN(0);COS(0)", " 4  2  3.14159  0  1" } },
            { "PRINT TAN(.5)/SIN(.5)*COS(.5);SGN(.1);2^.5*2^.5\n",
                { ">PRINT TAN(.5)/SIN(.5)*COS(.5);SGN(.1);2^.5*2^.5", " 1  1  2" } },
            { "POKE 40000,7:PRINT PEEK(40000);PEEK(-25536);POS(0)\n",
                { ">POKE 40000,7:PRINT PEEK(40000);PEEK(-25536);POS(0)", " 7  7  6" } },
            // Once the Return that started it is let go, no key is down.
            { "10 FOR I=1 TO 500:NEXT:PRINT FRE(0)>1000;KEY;LEN(INKEY$)\nRUN\n",
                { ">10 FOR I=1 TO 500:NEXT:PRINT FRE(0)>1000;KEY;LEN(INKEY$)", ">RUN", "-1  0  0" } },
            { "PRINT SQR(-1)\nPRINT LOG(0)\nPRINT EXP(89)\nPOKE 0,256\n",
                { ">PRINT SQR(-1)", "Bad argument", ">PRINT LOG(0)", "Bad argument", ">PRINT EXP(89)",
                    "Overflow", ">POKE 0,256", "Bad argument" } },
            { "RANDOMIZE 5:A=RND(1):B=RND(1):RANDOMIZE 5\nPRINT A=RND(1);B=RND(1);B=RND(0);RND(-1)=RND(-1)\n",
                { ">RANDOMIZE 5:A=RND(1):B=RND(1):RANDOMIZE 5",
                    ">PRINT A=RND(1);B=RND(1);B=RND(0);RND(-1)=RND(-1)", "-1 -1 -1 -1" } },
        });
}

TEST(Basic, ErrorsNameTheirCause)
{
    BasicSession basic;
    expectCases(basic,
        {
            { "PRINT 12345678901234567890123456789012\n",
                { ">PRINT 12345678901234567890123456789012", "Line too long" } },
            { "DIM A(30000)\n", { ">DIM A(30000)", "Out of memory" } },
            // BREAK stops a running program; CONT goes on with it.
            { "10 I=I+1:GOTO 10\nRUN\n\xEE\x80\x87PRINT I>0\n",
                { ">10 I=I+1:GOTO 10", ">RUN", "Break in 10", ">PRINT I>0", "-1" } },
        });
    BasicSession small(6); // 4 KB of RAM
    expectCases(small,
        {
            { "10 DIM S$(20):FOR I=0 TO 20:S$(I)=STRING$(200,\"X\"):NEXT\nRUN\n",
                { ">10 DIM S$(20):FOR I=0 TO 20:S$(I)=STRING$(200,\"X\"):NEXT", ">RUN",
                    "Out of string space in 10" } },
        });
}

// Successive values of RND make independent pairs: 3600 throws of two
// dice, their 36 outcomes counted, under a chi-square test (35 degrees of
// freedom: above 66.6 one time in a thousand; below 12 as seldom).
TEST(Basic, RndGivesIndependentPairs)
{
    BasicSession basic;
    const auto rows = basic.run("10 DIM C(5,5):FOR I=1 TO 3600:A=INT(6*RND(1)):B=INT(6*RND(1))\n"
                                "20 C(A,B)=C(A,B)+1:S=S-(A+B=5):NEXT:X=0:FOR A=0 TO 5:FOR B=0 TO 5\n"
                                "30 X=X+(C(A,B)-100)^2/100:NEXT B,A:PRINT X>12;X<66.6;S>540;S<660\nRUN\n",
        200000);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), "-1 -1 -1 -1");
}

// The name cache remembers where a name's value is; what moves the values,
// or reuses the text, makes it forget.
TEST(Basic, NamesFindTheirValuesAfterTheyMove)
{
    BasicSession basic;
    expectCases(basic,
        {
            // B is made while A(I) is remembered: the arrays move behind it.
            { "10 DIM A(3):FOR I=1 TO 3:A(I)=I:IF I=2 THEN B=9\n20 NEXT:PRINT A(1);A(2);A(3);B\nRUN\n",
                { ">10 DIM A(3):FOR I=1 TO 3:A(I)=I:IF I=2 THEN B=9", ">20 NEXT:PRINT A(1);A(2);A(3);B",
                    ">RUN", " 1  2  3  9" } },
            // Each direct line reuses the buffer: B stands where A stood.
            { "A=1:B=2\nB=5:PRINT A;B\n", { ">A=1:B=2", ">B=5:PRINT A;B", " 1  5" } },
            // Line 25 comes in where 30 was: GOTO 30 finds 30 again.
            { "10 GOTO 30\n20 PRINT \"X\"\n30 PRINT \"Y\";\nRUN\n25 PRINT \"Z\";\nRUN\n",
                { ">10 GOTO 30", ">20 PRINT \"X\"", ">30 PRINT \"Y\";", ">RUN", "Y", ">25 PRINT \"Z\";",
                    ">RUN", "Y" } },
        });
}

// What the keyboard has no key for arrives through the typist with ALT.
TEST(Basic, CharactersWithoutTheirOwnKeyAreTypedWithAlt)
{
    BasicSession basic;
    expectCases(basic,
        {
            { "PRINT \"@[\\]_`{|}~\";ASC(\"@\");ASC(\"~\")\n",
                { ">PRINT \"@[\\]_`{|}~\";ASC(\"@\");ASC(\"~\")", "@[\\]_`{|}~ 64  126" } },
        });
}

} // namespace
} // namespace tumo::firmware
