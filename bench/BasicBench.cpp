// Emulated seconds the built-in BASIC takes for the Rugg/Feldman benchmarks
// BM1-BM8 as published (real variables; BM6 and BM7 with DIM M(5); BM8 with
// K^2, LOG(K) and SIN(K)) and the Byte sieve (8,190 flags in an integer
// array, one pass). Each program is typed, RUN, and timed in frames from the
// RUN's Return to the "E" it prints; the counters give the seconds (50
// frames a second) and the goal for each: the BBC Micro's times, the
// fastest 8-bit BASIC of the early 1980s (none is set for the sieve).
#include "config/Repository.h"
#include "core/Log.h"
#include "machines/HomeLab.h"
#include "machines/Keyboard.h"
#include "machines/KeyboardTypist.h"
#include "machines/ScreenText.h"

#include <benchmark/benchmark.h>

#include <span>
#include <string>

namespace tumo {
namespace {

// The lines the benchmarks share: the loop of K up to 1000 that BM2-BM8 grow.
const std::u32string loopStart = U"100 PRINT \"S\"\n200 K=0\n300 K=K+1\n";
const std::u32string loopEnd = U"500 IF K<1000 THEN 300\n700 PRINT \"E\"\n800 END\n";
const std::u32string bm4 = U"400 A=K/2*3+4-5\n";
const std::u32string subroutine = U"820 RETURN\n";

struct BasicProgram {
    const char* name;
    std::u32string text;
    double goalSeconds;
    const char* result = nullptr; // a row the program must have printed
};

const BasicProgram programs[] = {
    { "BM1", U"100 PRINT \"S\"\n200 FOR K=1 TO 1000\n300 NEXT K\n700 PRINT \"E\"\n", 0.8 },
    { "BM2", loopStart + loopEnd, 3.1 },
    { "BM3", loopStart + U"400 A=K/K*K+K-K\n" + loopEnd, 8.1 },
    { "BM4", loopStart + bm4 + loopEnd, 8.7 },
    { "BM5", loopStart + bm4 + U"410 GOSUB 820\n" + loopEnd + subroutine, 9.0 },
    { "BM6",
        U"150 DIM M(5)\n" + loopStart + bm4 + U"410 GOSUB 820\n420 FOR L=1 TO 5\n430 NEXT L\n" + loopEnd + subroutine,
        13.9 },
    { "BM7",
        U"150 DIM M(5)\n" + loopStart + bm4 + U"410 GOSUB 820\n420 FOR L=1 TO 5\n425 M(L)=A\n430 NEXT L\n" + loopEnd
            + subroutine,
        21.1 },
    { "BM8", loopStart + U"330 A=K^2\n340 B=LOG(K)\n350 C=SIN(K)\n" + loopEnd, 49.9 },
    // One pass of the sieve: 1899 primes.
    { "Sieve",
        U"10 S=8190:DIM F%(S):C=0\n20 FOR I=0 TO S:F%(I)=1:NEXT I\n30 FOR I=0 TO S\n40 IF F%(I)=0 THEN 90\n"
        U"50 P=I+I+3\n60 K=I+P\n70 IF K>S THEN 80\n75 F%(K)=0:K=K+P:GOTO 70\n80 C=C+1\n90 NEXT I\n100 PRINT C\n"
        U"110 PRINT \"E\"\n",
        0.0, " 1899" },
};

bool shows(HomeLab& machine, const std::string& text)
{
    std::span<const uint8_t> cells(machine.video().storage(0), HomeLabVideoRam::cellCount);
    for (int row = 0; row < 32; ++row)
        if (homeLabRowText(cells, row, false) == text)
            return true;
    return false;
}

void runBasic(benchmark::State& state, const BasicProgram& program)
{
    Log log;
    RepositoryMemory store("Tumo!");
    Keyboard keyboard(keyboardSize);
    HomeLab machine(&keyboard);
    KeyboardTypist typist(keyboard);
    int frames = 0;
    for (auto _ : state) {
        machine.restart();
        machine.runFrames(10);
        if (!typist.type(program.text + U"CLS:RUN\n")) {
            state.SkipWithError("the program cannot be typed");
            return;
        }
        while (!typist.idle()) {
            typist.frame();
            machine.runFrame(false);
        }
        constexpr int limit = 50 * 600;
        for (frames = 0; frames < limit && !shows(machine, "E"); ++frames)
            machine.runFrame(false);
        if (frames == limit)
            state.SkipWithError("the program did not print E within 600 s");
        else if (program.result && !shows(machine, program.result))
            state.SkipWithError("the program printed a wrong result");
    }
    state.counters["seconds"] = frames / 50.0;
    state.counters["goal"] = program.goalSeconds;
}

void registerPrograms()
{
    for (const BasicProgram& program : programs)
        benchmark::RegisterBenchmark((std::string("BM_Basic") + program.name).c_str(),
            [&program](benchmark::State& state) { runBasic(state, program); })
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
}

const int registered = (registerPrograms(), 0);

} // namespace
} // namespace tumo
