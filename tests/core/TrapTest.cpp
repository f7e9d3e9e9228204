// Emulator traps driven by the real processor: a call into a trapped routine,
// reads of the trapped address that are not opcode fetches, and the removal of
// traps, also when other handlers were placed over the address afterwards.
#include "core/Trap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>

namespace tumo {
namespace {

// The host operation: records what the processor looked like when it ran.
struct Probe {
    void hit()
    {
        ++hits;
        pcSeen = cpu->pc();
        aSeen = static_cast<uint8_t>(cpu->reg16(AF) >> 8);
    }

    Cpu* cpu = nullptr;
    int hits = 0;
    uint16_t pcSeen = 0;
    uint8_t aSeen = 0;
};

// A handler slid in front of another, as a breakpoint is.
class Forwarder final : public MemoryWrapper {
public:
    explicit Forwarder(Memory* handler)
        : MemoryWrapper(handler)
    {
    }
    int read(int address) override { return inner->read(address); }
    int peek(int address) override { return inner->peek(address); }
};

constexpr uint16_t routine = 0x06CC;
constexpr uint16_t routineEnd = 0x06E2;

class TrapTest : public ::testing::Test {
protected:
    TrapTest()
    {
        cpu.map(&ram, 0, 0xFFFF);
        cpu.reset();
        cpu.setSp(0xF000);
        probe.cpu = &cpu;
        // The routine would load 0x11 into A; its last instruction is a RET.
        load(routine, { 0x3E, 0x11, 0xC9 });
        load(routineEnd, { 0xC9 });
        // LD A,0x5A; CALL routine; HALT
        load(0x0100, { 0x3E, 0x5A, 0xCD, routine & 0xFF, routine >> 8, 0x76 });
        cpu.setPc(0x0100);
    }

    void load(uint16_t address, std::initializer_list<int> bytes)
    {
        for (int byte : bytes)
            ram.poke(address++, byte);
    }

    uint64_t step()
    {
        const uint64_t before = cycleCount;
        cpu.step();
        return cycleCount - before;
    }

    std::unique_ptr<Trap> makeTrap()
    {
        return std::make_unique<Trap>(
            cpu, "WriteByte", routine, routineEnd, DispMethod<Probe>(&probe, &Probe::hit));
    }

    MemoryRam ram { 0x10000 };
    Z80 cpu;
    Probe probe;
};

TEST_F(TrapTest, CallIntoTrappedRoutineRunsHostOperationOnceAndContinuesBehindIt)
{
    auto trap = makeTrap();
    EXPECT_EQ(step(), 7u); // LD A,n
    EXPECT_EQ(step(), 17u); // CALL
    EXPECT_EQ(cpu.pc(), routine);
    EXPECT_EQ(probe.hits, 0);

    // The fetch at the routine runs the operation, then the RET at its end: only
    // the RET's T-states count.
    EXPECT_EQ(step(), 10u);
    EXPECT_EQ(probe.hits, 1);
    EXPECT_EQ(probe.pcSeen, routine);
    EXPECT_EQ(probe.aSeen, 0x5A);
    EXPECT_EQ(cpu.pc(), 0x0105);
    EXPECT_EQ(cpu.reg16(AF) >> 8, 0x5A) << "the routine's own code must not run";
    EXPECT_EQ(cpu.sp(), 0xF000);
}

TEST_F(TrapTest, DataReadsSeeContinuationByteAndPeekSeesTheRom)
{
    auto trap = makeTrap();
    // LD A,(routine); LD HL,routine; LD B,(HL); LD (routine),A
    load(0x0200,
        { 0x3A, routine & 0xFF, routine >> 8, 0x21, routine & 0xFF, routine >> 8, 0x46, 0x32, routine & 0xFF,
            routine >> 8 });
    ram.poke(routineEnd, 0xA7);
    cpu.setPc(0x0200);
    for (int i = 0; i < 3; ++i)
        cpu.step();
    EXPECT_EQ(probe.hits, 0);
    EXPECT_EQ(cpu.reg16(AF) >> 8, 0xA7);
    EXPECT_EQ(cpu.reg16(BC) >> 8, 0xA7);
    EXPECT_EQ(cpu.readTable[routine]->peek(routine), 0x3E);
    cpu.step();
    // Only the read table holds the trap: the store reached the memory beneath.
    EXPECT_EQ(cpu.writeTable[routine], &ram);
    EXPECT_EQ(ram.peek(routine), 0xA7);
}

TEST_F(TrapTest, RemovedTrapLetsTheRoutineRunAgain)
{
    makeTrap().reset();
    EXPECT_EQ(cpu.readTable[routine], &ram);
    cpu.step();
    cpu.step();
    cpu.step(); // LD A,0x11 inside the routine
    cpu.step(); // its RET
    EXPECT_EQ(probe.hits, 0);
    EXPECT_EQ(cpu.reg16(AF) >> 8, 0x11);
    EXPECT_EQ(cpu.pc(), 0x0105);
}

TEST_F(TrapTest, RemovalLeavesHandlersPlacedOverTheTrapWorking)
{
    // A wrapper put in front of the trap is linked to what the trap replaced.
    {
        auto trap = makeTrap();
        Forwarder front(cpu.readTable[routine]);
        cpu.readTable[routine] = &front;
        trap.reset();
        EXPECT_EQ(cpu.readTable[routine], &front);
        EXPECT_EQ(front.wrapped(), &ram);
        cpu.readTable[routine] = &ram;
    }
    // A newer trap on the same address survives the older one's removal and
    // restores the original handler when it goes itself.
    {
        auto older = makeTrap();
        auto newer = makeTrap();
        older.reset();
        EXPECT_EQ(cpu.readTable[routine], newer.get());
        cpu.step();
        cpu.step();
        cpu.step();
        EXPECT_EQ(probe.hits, 1);
        newer.reset();
        EXPECT_EQ(cpu.readTable[routine], &ram);
    }
    // A new mapping over the address is not undone.
    {
        MemoryRam other(0x10000);
        auto trap = makeTrap();
        cpu.map(&other, 0, 0xFFFF);
        trap.reset();
        EXPECT_EQ(cpu.readTable[routine], &other);
        cpu.map(&ram, 0, 0xFFFF);
    }
}

} // namespace
} // namespace tumo
