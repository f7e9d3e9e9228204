// Processor throughput: emulated T-states per second, host time per instruction.
//
// The timed loops drive the processor exactly as its users do (CpmSystem::run,
// Z80::run). The processor keeps no instruction count, so each benchmark replays
// the same T-states once more, untimed, one step() at a time, and counts the
// instructions there: the runs are deterministic, so both passes stop on the same
// instruction.
#include "CpmSystem.h"
#include "core/Memory.h"
#include "core/Z80.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace tumo {
namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// Puts the process-wide state that carries from run to run back to where a
// fresh processor starts, so that every run of the same program is the same.
void resetCarriedState()
{
    cycleBudget = 0;
    Z80::lastLdirByte = 0;
    Z80::lastLddrByte = 0;
}

// Steps cpu until tstates T-states have passed and returns how many
// instructions that took; nothing when it overshoots, since then the replay
// did not follow the timed run.
std::optional<uint64_t> countInstructions(Z80& cpu, uint64_t tstates)
{
    uint64_t start = cycleCount;
    uint64_t instructions = 0;
    while (cycleCount - start < tstates) {
        cpu.step();
        ++instructions;
    }
    if (cycleCount - start != tstates)
        return std::nullopt;
    return instructions;
}

// The counters, and the same figures in a label, since the console shows rates
// with SI prefixes (emulated_MHz 1.05k/s).
void reportCounters(benchmark::State& state, uint64_t tstates, uint64_t instructions, Seconds elapsed)
{
    using benchmark::Counter;
    state.counters["emulated_MHz"] = Counter(static_cast<double>(tstates) / 1e6, Counter::kIsRate);
    state.counters["instructions"] = Counter(static_cast<double>(instructions), Counter::kIsRate);
    state.counters["per_instruction"]
        = Counter(static_cast<double>(instructions), Counter::kIsRate | Counter::kInvert);
    state.counters["T_per_instruction"] = static_cast<double>(tstates) / static_cast<double>(instructions);
    char label[80];
    std::snprintf(label, sizeof label, "%.0f emulated MHz, %.2f ns per instruction",
        static_cast<double>(tstates) / elapsed.count() / 1e6,
        elapsed.count() * 1e9 / static_cast<double>(instructions));
    state.SetLabel(label);
}

std::vector<uint8_t> readProgram(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ZEXDOC's instruction mix: every iteration loads the exerciser afresh and runs
// its first slice, which starts on its first test groups. Like every test group,
// they spend most of their time in the exerciser's own CRC and operand loops.
void zexdocMix(benchmark::State& state)
{
    constexpr uint64_t slice = 200'000'000;
    std::vector<uint8_t> program = readProgram(std::string(TUMO_TESTDATA) + "/z80/zexdoc.com");
    if (program.empty()) {
        state.SkipWithError("zexdoc.com is missing from the test data");
        return;
    }
    CpmSystem system([](std::string_view) {});
    uint64_t sliceTstates = 0;
    uint64_t total = 0;
    Seconds elapsed {};
    for (auto _ : state) {
        state.PauseTiming();
        bool loaded = system.load(program);
        resetCarriedState();
        state.ResumeTiming();
        if (!loaded) {
            state.SkipWithError("zexdoc.com does not fit");
            return;
        }
        uint64_t start = cycleCount;
        Clock::time_point began = Clock::now();
        system.run(slice);
        elapsed += Clock::now() - began;
        uint64_t ran = cycleCount - start;
        if (sliceTstates != 0 && ran != sliceTstates) {
            state.SkipWithError("two runs of the same slice took different times");
            return;
        }
        sliceTstates = ran;
        total += ran;
    }
    if (system.finished()) {
        state.SkipWithError("zexdoc ended inside the slice");
        return;
    }

    // The slice is the same on every call of this function: count it once.
    static uint64_t countedTstates = 0;
    static uint64_t sliceInstructions = 0;
    if (countedTstates != sliceTstates) {
        (void)system.load(program);
        resetCarriedState();
        std::optional<uint64_t> counted = countInstructions(system.cpu(), sliceTstates);
        if (!counted) {
            state.SkipWithError("the untimed replay did not follow the timed run");
            return;
        }
        countedTstates = sliceTstates;
        sliceInstructions = *counted;
    }
    reportCounters(state, total, sliceInstructions * static_cast<uint64_t>(state.iterations()), elapsed);
}
BENCHMARK(zexdocMix)->Unit(benchmark::kMillisecond);

// A copy loop that adds as it copies, then a checksum loop over the copy on IX
// with a call per byte: loads, stores, 8- and 16-bit arithmetic, relative and
// absolute jumps, DJNZ, CALL/RET, PUSH/POP, a CB shift and indexed accesses.
// clang-format off
constexpr std::array<uint8_t, 0x3B> framesProgram {
    0x31, 0x00, 0x00,        // 0000 LD SP,0000h
    0x21, 0x00, 0x80,        // 0003 start: LD HL,8000h
    0x11, 0x00, 0x90,        // 0006 LD DE,9000h
    0x01, 0x00, 0x04,        // 0009 LD BC,0400h
    0x7E,                    // 000C copy: LD A,(HL)
    0x81,                    // 000D ADD A,C
    0x12,                    // 000E LD (DE),A
    0x23,                    // 000F INC HL
    0x13,                    // 0010 INC DE
    0x0B,                    // 0011 DEC BC
    0x78,                    // 0012 LD A,B
    0xB1,                    // 0013 OR C
    0x20, 0xF6,              // 0014 JR NZ,copy
    0xDD, 0x21, 0x00, 0x90,  // 0016 LD IX,9000h
    0x06, 0x00,              // 001A LD B,0
    0xDD, 0x7E, 0x00,        // 001C sum: LD A,(IX+0)
    0xDD, 0xAE, 0x01,        // 001F XOR (IX+1)
    0xCD, 0x30, 0x00,        // 0022 CALL mix
    0xDD, 0x23,              // 0025 INC IX
    0x10, 0xF3,              // 0027 DJNZ sum
    0xC3, 0x03, 0x00,        // 0029 JP start
    0x00, 0x00, 0x00, 0x00,  // 002C
    0xE5,                    // 0030 mix: PUSH HL
    0x6F,                    // 0031 LD L,A
    0x26, 0x00,              // 0032 LD H,0
    0x29,                    // 0034 ADD HL,HL
    0x19,                    // 0035 ADD HL,DE
    0xCB, 0x3C,              // 0036 SRL H
    0xEB,                    // 0038 EX DE,HL
    0xE1,                    // 0039 POP HL
    0xC9,                    // 003A RET
};
// clang-format on

// A machine of 64 KB of RAM and nothing else, with the loop above at 0.
struct RamMachine {
    RamMachine()
        : ram(0x10000)
    {
        cpu.map(&ram, 0x0000, 0xFFFF);
    }

    void start()
    {
        ram.reset();
        for (size_t offset = 0; offset < framesProgram.size(); ++offset)
            ram.poke(static_cast<int>(offset), framesProgram[offset]);
        cpu.reset();
        resetCarriedState();
    }

    Z80 cpu;
    MemoryRam ram;
};

// One iteration is one frame of the HomeLab 4: run(60000), 3 MHz / 50 Hz.
void frames(benchmark::State& state)
{
    constexpr int32_t frameTstates = 60'000;
    RamMachine machine;
    machine.start();
    uint64_t start = cycleCount;
    Clock::time_point began = Clock::now();
    for (auto _ : state)
        machine.cpu.run(frameTstates);
    Seconds elapsed = Clock::now() - began;
    uint64_t total = cycleCount - start;
    if (machine.cpu.pc() >= framesProgram.size()) {
        state.SkipWithError("the loop program left its code");
        return;
    }

    machine.start();
    std::optional<uint64_t> instructions = countInstructions(machine.cpu, total);
    if (!instructions) {
        state.SkipWithError("the untimed replay did not follow the timed run");
        return;
    }
    reportCounters(state, total, *instructions, elapsed);
}
BENCHMARK(frames)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tumo
