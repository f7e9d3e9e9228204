// The processor: reset, the cycle budget, R, interrupts and HALT, the access
// order handlers observe, and the instructions whose behaviour this processor
// decides itself (prefix chains, indexed CB forms, ED mirrors and no-ops, the
// block instructions, DAA, the BIT and SCF flag rules, the timing table).
#include "core/Z80.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <utility>
#include <vector>

namespace tumo {
namespace {

constexpr uint8_t S = Z80::flagS, Z = Z80::flagZ, Y = Z80::flagY, H = Z80::flagH, X = Z80::flagX,
                  P = Z80::flagP, N = Z80::flagN, C = Z80::flagC;

struct Access {
    char kind; // 'r' read, 'w' write
    int address;
    int value;
    int sp; // the processor's SP while the access was served

    bool operator==(const Access& other) const
    {
        return kind == other.kind && address == other.address && value == other.value && sp == other.sp;
    }
};

std::ostream& operator<<(std::ostream& out, const Access& access)
{
    return out << access.kind << std::hex << " address 0x" << access.address << " value 0x" << access.value
               << " sp 0x" << access.sp << std::dec;
}

// Forwards to a backing handler and logs every processor access in order.
class RecordingMemory final : public Memory {
public:
    RecordingMemory(Memory& memory, const Cpu& processor)
        : backing(memory)
        , cpu(processor)
    {
    }

    int read(int address) override
    {
        int value = backing.read(address);
        log.push_back({ 'r', address, value, cpu.sp() });
        return value;
    }
    void write(int address, int value) override
    {
        log.push_back({ 'w', address, value, cpu.sp() });
        backing.write(address, value);
    }
    int peek(int address) override { return backing.peek(address); }
    void poke(int address, int value) override { backing.poke(address, value); }
    void reset() override { backing.reset(); }

    std::vector<Access> writes() const
    {
        std::vector<Access> found;
        for (const Access& access : log)
            if (access.kind == 'w')
                found.push_back(access);
        return found;
    }

    std::vector<Access> log;

private:
    Memory& backing;
    const Cpu& cpu;
};

// A handler that, like an emulator trap, moves PC while it serves the fetch.
class RedirectingFetch final : public MemoryUnmapped {
public:
    RedirectingFetch(Z80& processor, uint16_t target, uint8_t opcode)
        : cpu(processor)
        , to(target)
        , op(opcode)
    {
    }
    int read(int) override
    {
        cpu.setPc(to);
        return op;
    }

private:
    Z80& cpu;
    uint16_t to;
    uint8_t op;
};

// Counts the reads it serves, answering with a fixed byte.
class CountingByte final : public MemoryUnmapped {
public:
    explicit CountingByte(uint8_t byte)
        : value(byte)
    {
    }
    int read(int) override
    {
        ++reads;
        return value;
    }
    int peek(int) override { return value; }

    int reads = 0;

private:
    uint8_t value;
};

// The address just past code placed at 0x1000.
uint16_t codeEnd(const std::vector<uint8_t>& code)
{
    return static_cast<uint16_t>(0x1000 + code.size());
}

class Z80Test : public ::testing::Test {
protected:
    Z80Test()
    {
        // The counters are process-wide: every test starts from a clean slate.
        cycleCount = 0;
        cycleBudget = 0;
        Z80::lastLdirByte = 0;
        Z80::lastLddrByte = 0;
        for (int address = 0; address < 0x10000; ++address)
            ram.poke(address, 0x00);
        cpu.map(&ram, 0, 0xFFFF);
        for (int port = 0; port < 0x100; ++port)
            portCells.poke(port, 0x00);
        cpu.ports()->map(&ports, 0, 0xFF);
    }

    void load(uint16_t address, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t value : bytes)
            ram.poke(address++, value);
    }
    // Places code at 0x1000 and points PC at it.
    void program(const std::vector<uint8_t>& bytes)
    {
        for (size_t n = 0; n < bytes.size(); ++n)
            ram.poke(static_cast<int>(0x1000 + n), bytes[n]);
        cpu.setPc(0x1000);
    }
    uint64_t stepCycles()
    {
        uint64_t before = cycleCount;
        cpu.step();
        return cycleCount - before;
    }

    uint8_t a() const { return static_cast<uint8_t>(cpu.reg16(AF) >> 8); }
    uint8_t f() const { return static_cast<uint8_t>(cpu.reg16(AF)); }
    void setAF(uint8_t accumulator, uint8_t flags)
    {
        cpu.setReg16(AF, static_cast<uint16_t>(accumulator << 8 | flags));
    }
    uint8_t high(int index) const { return static_cast<uint8_t>(cpu.reg16(index) >> 8); }
    uint8_t low(int index) const { return static_cast<uint8_t>(cpu.reg16(index)); }
    uint16_t word(uint16_t address)
    {
        return static_cast<uint16_t>(ram.peek(address) | ram.peek(address + 1) << 8);
    }

    MemoryRam ram { 0x10000 };
    MemoryRam portCells { 0x100 };
    Z80 cpu;
    RecordingMemory ports { portCells, cpu };
};

// ---------------------------------------------------------------- reset and the cycle budget

TEST_F(Z80Test, ResetClearsTheControlStateAndKeepsTheRegisterPairs)
{
    for (int index = 0; index < reg16Count; ++index)
        cpu.setReg16(index, static_cast<uint16_t>(0x1111 * (index + 1)));
    cpu.i = 0x12;
    cpu.r = 0x34;
    cpu.iff1 = cpu.iff2 = 1;
    cpu.im = 2;
    cpu.nmiLine = cpu.nmiTaken = cpu.intLine = 1;

    cpu.reset();

    EXPECT_EQ(cpu.pc(), 0x0000);
    EXPECT_EQ(cpu.sp(), 0xFFFF);
    EXPECT_EQ(cpu.reg16(AF), 0xFFFF);
    EXPECT_EQ(cpu.i, 0);
    EXPECT_EQ(cpu.r, 0);
    EXPECT_EQ(cpu.iff1, 0);
    EXPECT_EQ(cpu.iff2, 0);
    EXPECT_EQ(cpu.im, 0);
    EXPECT_EQ(cpu.nmiLine, 0);
    EXPECT_EQ(cpu.nmiTaken, 0);
    EXPECT_EQ(cpu.intLine, 0);
    for (int index : { BC, DE, HL, IX, IY, AF2, BC2, DE2, HL2 })
        EXPECT_EQ(cpu.reg16(index), 0x1111 * (index + 1)) << "register " << index;
}

TEST_F(Z80Test, ConstructionZeroesTheCycleCount)
{
    cycleCount = 1234;
    Z80 other;
    EXPECT_EQ(cycleCount, 0u);
    EXPECT_EQ(other.busByte, 0xFF);
}

TEST_F(Z80Test, RunOfOneCycleRunsOneWholeInstructionAndCarriesTheOvershoot)
{
    cpu.setReg16(IX, 0x4000);
    program({ 0xDD, 0xCB, 0x05, 0x06 }); // RLC (IX+5), 23 T-states; NOPs follow
    EXPECT_EQ(cpu.run(1), 0);
    EXPECT_EQ(cycleCount, 23u);
    EXPECT_EQ(cpu.pc(), 0x1004);
    EXPECT_EQ(cycleBudget, -22);

    // 100 - 22 = 78 cycles remain: twenty NOPs.
    cpu.run(100);
    EXPECT_EQ(cycleCount - 23, 80u);
    EXPECT_EQ(cpu.pc(), 0x1004 + 20);
    EXPECT_EQ(cycleBudget, -2);
}

TEST_F(Z80Test, RunWithAnExhaustedBudgetStillRunsOneInstruction)
{
    cycleBudget = -30;
    cpu.run(10);
    EXPECT_EQ(cpu.pc(), 0x0001);
    EXPECT_EQ(cycleCount, 4u);
    EXPECT_EQ(cycleBudget, -24);
}

TEST_F(Z80Test, StepSpendsBudgetToo)
{
    cycleBudget = 10;
    cpu.step();
    cpu.step();
    EXPECT_EQ(cycleBudget, 2);
    EXPECT_EQ(cpu.pc(), 0x0002);
}

TEST_F(Z80Test, CompareRepeatOvershootsTheBudgetByItsWholeLength)
{
    setAF(0x55, 0);
    cpu.setReg16(BC, 5);
    cpu.setReg16(HL, 0x4000);
    program({ 0xED, 0xB1 }); // CPIR over five non-matching bytes
    cpu.run(1);
    EXPECT_EQ(cycleCount, 5u * 21 - 5);
    EXPECT_EQ(cycleBudget, 1 - (5 * 21 - 5));
    EXPECT_EQ(cpu.pc(), 0x1002);
}

// ---------------------------------------------------------------- R

TEST_F(Z80Test, RefreshCountsSevenBitsAndKeepsBitSeven)
{
    cpu.r = 0xFF;
    for (int n = 0; n < 0x80; ++n)
        cpu.step();
    EXPECT_EQ(cpu.r, 0xFF);
    cpu.step();
    EXPECT_EQ(cpu.r, 0x80);

    cpu.r = 0x7F;
    cpu.step();
    EXPECT_EQ(cpu.r, 0x00);
}

TEST_F(Z80Test, RefreshAdvancesOncePerOpcodeFetch)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> code;
        int advance;
    };
    const Case cases[] = {
        { "NOP", { 0x00 }, 1 },
        { "LD A,n", { 0x3E, 0x12 }, 1 },
        { "CB prefix", { 0xCB, 0x00 }, 2 },
        { "ED prefix", { 0xED, 0x44 }, 2 },
        { "DD prefix", { 0xDD, 0x21, 0x34, 0x12 }, 2 },
        { "DD CB d op", { 0xDD, 0xCB, 0x05, 0x06 }, 2 },
        { "FD CB d op", { 0xFD, 0xCB, 0x05, 0x46 }, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        program(c.code);
        cpu.r = 0x10;
        cpu.step();
        EXPECT_EQ(cpu.r, 0x10 + c.advance);
        EXPECT_EQ(cpu.pc(), codeEnd(c.code));
    }
}

TEST_F(Z80Test, LoadRSetsAllEightBits)
{
    setAF(0x80, 0);
    program({ 0xED, 0x4F, 0xED, 0x5F }); // LD R,A; LD A,R
    cpu.step();
    EXPECT_EQ(cpu.r, 0x80);
    cpu.step();
    EXPECT_EQ(a(), 0x82);
}

// ---------------------------------------------------------------- interrupts and HALT

TEST_F(Z80Test, HeldNmiLineGivesOneNmiAndARisingEdgeAnother)
{
    load(0x0000, { 0x18, 0xFE }); // JR $
    load(0x0066, { 0x0C, 0xED, 0x45 }); // INC C; RETN
    cpu.setReg16(BC, 0);
    cpu.setSp(0x8000);
    cpu.setNmi(true);
    for (int frame = 0; frame < 10; ++frame)
        cpu.run(60000);
    EXPECT_EQ(cpu.regC(), 1);
    EXPECT_EQ(cpu.sp(), 0x8000);

    cpu.setNmi(false);
    cpu.run(60000);
    EXPECT_EQ(cpu.regC(), 1);
    cpu.setNmi(true);
    cpu.run(60000);
    EXPECT_EQ(cpu.regC(), 2);
}

TEST_F(Z80Test, NmiPushesPcAndSavesIff1)
{
    cpu.setSp(0x8000);
    cpu.iff1 = cpu.iff2 = 1;
    cpu.r = 0;
    program({ 0x00 });
    cpu.setNmi(true);
    EXPECT_EQ(stepCycles(), 4u + 11);
    EXPECT_EQ(cpu.pc(), 0x0066);
    EXPECT_EQ(cpu.sp(), 0x7FFE);
    EXPECT_EQ(word(0x7FFE), 0x1001);
    EXPECT_EQ(cpu.iff1, 0);
    EXPECT_EQ(cpu.iff2, 1);
    EXPECT_EQ(cpu.r, 2);
    EXPECT_EQ(cpu.nmiTaken, 1);
}

TEST_F(Z80Test, EnableInterruptsDelaysAcceptanceByOneInstruction)
{
    cpu.setSp(0x8000);
    cpu.im = 1;
    cpu.iff1 = cpu.iff2 = 1;
    cpu.intLine = 1;
    program({ 0xFB, 0x00, 0x00 }); // EI; NOP
    cpu.step();
    EXPECT_EQ(cpu.pc(), 0x1001);
    EXPECT_EQ(cpu.iff1, 1);
    EXPECT_EQ(stepCycles(), 4u + 13);
    EXPECT_EQ(cpu.pc(), 0x0038);
    EXPECT_EQ(word(0x7FFE), 0x1002);
    EXPECT_EQ(cpu.iff1, 0);
    EXPECT_EQ(cpu.iff2, 0);
}

TEST_F(Z80Test, NmiIsAcceptedRightAfterEnableInterrupts)
{
    cpu.setSp(0x8000);
    program({ 0xFB, 0x00 });
    cpu.setNmi(true);
    cpu.step();
    EXPECT_EQ(cpu.pc(), 0x0066);
    EXPECT_EQ(word(0x7FFE), 0x1001);
    EXPECT_EQ(cpu.iff1, 0);
    EXPECT_EQ(cpu.iff2, 1);
}

TEST_F(Z80Test, MaskableInterruptResponsesByMode)
{
    struct Case {
        const char* name;
        uint8_t mode;
        uint8_t bus;
        uint16_t target;
        uint64_t cycles; // NOP plus the response
        uint8_t lineAfter;
    };
    const Case cases[] = {
        { "mode 0, RST 38h from the idle bus", 0, 0xFF, 0x0038, 4 + 11 + 13, 1 },
        { "mode 0, RST 10h", 0, 0xD7, 0x0010, 4 + 11 + 13, 1 },
        { "mode 1", 1, 0x00, 0x0038, 4 + 13, 1 },
        { "mode 2", 2, 0xFF, 0x1234, 4 + 19, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(0x80FF, { 0x34, 0x12 });
        cpu.setSp(0x8000);
        cpu.i = 0x80;
        cpu.r = 0;
        cpu.im = c.mode;
        cpu.busByte = c.bus;
        cpu.iff1 = cpu.iff2 = 1;
        cpu.intLine = 1;
        program({ 0x00 });
        EXPECT_EQ(stepCycles(), c.cycles);
        EXPECT_EQ(cpu.pc(), c.target);
        EXPECT_EQ(cpu.sp(), 0x7FFE);
        EXPECT_EQ(word(0x7FFE), 0x1001);
        EXPECT_EQ(cpu.iff1, 0);
        EXPECT_EQ(cpu.iff2, 0);
        EXPECT_EQ(cpu.r, 2);
        EXPECT_EQ(cpu.intLine, c.lineAfter);
    }
}

TEST_F(Z80Test, ModeTwoReadsItsVectorLowByteFirstAfterThePush)
{
    RecordingMemory recorder(ram, cpu);
    cpu.map(&recorder, 0, 0xFFFF);
    load(0x80FF, { 0x34, 0x12 });
    cpu.setSp(0x8000);
    cpu.i = 0x80;
    cpu.im = 2;
    cpu.iff1 = cpu.iff2 = 1;
    cpu.intLine = 1;
    program({ 0x00 });
    cpu.step();
    const std::vector<Access> expected = {
        { 'r', 0x1000, 0x00, 0x8000 },
        { 'w', 0x7FFE, 0x01, 0x7FFE },
        { 'w', 0x7FFF, 0x10, 0x7FFE },
        { 'r', 0x80FF, 0x34, 0x7FFE },
        { 'r', 0x8100, 0x12, 0x7FFE },
    };
    EXPECT_EQ(recorder.log, expected);
    EXPECT_EQ(cpu.pc(), 0x1234);
}

TEST_F(Z80Test, MaskableInterruptWaitsWhileDisabled)
{
    cpu.im = 1;
    cpu.intLine = 1;
    program({ 0x00, 0x00 });
    cpu.step();
    EXPECT_EQ(cpu.pc(), 0x1001);
    EXPECT_EQ(cpu.intLine, 1);
}

TEST_F(Z80Test, HaltRepeatsFourCyclesAtATimeThroughItsHandler)
{
    CountingByte halt(0x76);
    cpu.map(&halt, 0x1000, 0x1000);
    cpu.setPc(0x1000);
    cpu.run(60000);
    EXPECT_EQ(halt.reads, 15000);
    EXPECT_EQ(cycleCount, 60000u);
    EXPECT_EQ(cycleBudget, 0);
    EXPECT_EQ(cpu.pc(), 0x1000);
}

TEST_F(Z80Test, HaltEndsWithThePcPastItWhenAnInterruptIsTaken)
{
    struct Case {
        const char* name;
        bool nmi;
        uint16_t target;
    };
    const Case cases[] = { { "NMI", true, 0x0066 }, { "mode 1", false, 0x0038 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cpu.reset();
        cpu.setSp(0x8000);
        program({ 0x76 });
        cpu.step();
        cpu.step();
        ASSERT_EQ(cpu.pc(), 0x1000);
        if (c.nmi) {
            cpu.setNmi(true);
        } else {
            cpu.im = 1;
            cpu.iff1 = cpu.iff2 = 1;
            cpu.intLine = 1;
        }
        cpu.step();
        EXPECT_EQ(cpu.pc(), c.target);
        EXPECT_EQ(word(0x7FFE), 0x1001);
    }
}

TEST_F(Z80Test, ExecuteRunsAnOpcodeWithoutFetchingIt)
{
    program({ 0x12 });
    cpu.r = 5;
    cpu.execute(0x3E); // LD A,n: the operand still comes from PC
    EXPECT_EQ(a(), 0x12);
    EXPECT_EQ(cpu.pc(), 0x1001);
    EXPECT_EQ(cpu.r, 5);
    EXPECT_EQ(cycleCount, 7u);
}

TEST_F(Z80Test, FetchHandlerThatMovesPcContinuesAtTheNewPcPlusOne)
{
    RedirectingFetch trap(cpu, 0x2000, 0x3E); // answers LD A,n and moves PC to 0x2000
    cpu.map(&trap, 0x1000, 0x1000);
    load(0x2001, { 0x5A, 0x00 });
    cpu.setPc(0x1000);
    cpu.step();
    EXPECT_EQ(a(), 0x5A);
    EXPECT_EQ(cpu.pc(), 0x2002);
}

// ---------------------------------------------------------------- access order

TEST_F(Z80Test, WordStoresAndPushesWriteTheLowByteFirst)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> code;
        uint16_t sp;
        std::vector<Access> writes;
    };
    // HL = 0xBEEF, IX = 0xCAFE; code at 0x1000.
    const Case cases[] = {
        { "LD (nn),HL", { 0x22, 0x00, 0x50 }, 0x8000,
            { { 'w', 0x5000, 0xEF, 0x8000 }, { 'w', 0x5001, 0xBE, 0x8000 } } },
        { "LD (nn),HL at the top", { 0x22, 0xFF, 0xFF }, 0x8000,
            { { 'w', 0xFFFF, 0xEF, 0x8000 }, { 'w', 0x0000, 0xBE, 0x8000 } } },
        { "LD (nn),IX", { 0xDD, 0x22, 0x00, 0x50 }, 0x8000,
            { { 'w', 0x5000, 0xFE, 0x8000 }, { 'w', 0x5001, 0xCA, 0x8000 } } },
        { "ED LD (nn),HL", { 0xED, 0x63, 0x00, 0x50 }, 0x8000,
            { { 'w', 0x5000, 0xEF, 0x8000 }, { 'w', 0x5001, 0xBE, 0x8000 } } },
        { "PUSH HL", { 0xE5 }, 0x8000, { { 'w', 0x7FFE, 0xEF, 0x7FFE }, { 'w', 0x7FFF, 0xBE, 0x7FFE } } },
        { "PUSH HL at SP 1", { 0xE5 }, 0x0001,
            { { 'w', 0xFFFF, 0xEF, 0xFFFF }, { 'w', 0x0000, 0xBE, 0xFFFF } } },
        { "CALL nn", { 0xCD, 0x00, 0x20 }, 0x8000,
            { { 'w', 0x7FFE, 0x03, 0x7FFE }, { 'w', 0x7FFF, 0x10, 0x7FFE } } },
        { "RST 08h", { 0xCF }, 0x8000, { { 'w', 0x7FFE, 0x01, 0x7FFE }, { 'w', 0x7FFF, 0x10, 0x7FFE } } },
        { "EX (SP),HL", { 0xE3 }, 0x8000, { { 'w', 0x8000, 0xEF, 0x8000 }, { 'w', 0x8001, 0xBE, 0x8000 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingMemory recorder(ram, cpu);
        cpu.map(&recorder, 0, 0xFFFF);
        program(c.code);
        cpu.setSp(c.sp);
        cpu.setReg16(HL, 0xBEEF);
        cpu.setReg16(IX, 0xCAFE);
        cpu.step();
        EXPECT_EQ(recorder.writes(), c.writes);
        cpu.map(&ram, 0, 0xFFFF);
    }
}

TEST_F(Z80Test, InstructionBytesAndPopsAreReadInAddressOrder)
{
    RecordingMemory recorder(ram, cpu);
    cpu.map(&recorder, 0, 0xFFFF);
    load(0x5000, { 0x11, 0x22 });
    load(0x8000, { 0x33, 0x44 });
    program({ 0x2A, 0x00, 0x50, 0xC1 }); // LD HL,(0x5000); POP BC
    cpu.setSp(0x8000);
    cpu.step();
    cpu.step();
    const std::vector<Access> expected = {
        { 'r', 0x1000, 0x2A, 0x8000 },
        { 'r', 0x1001, 0x00, 0x8000 },
        { 'r', 0x1002, 0x50, 0x8000 },
        { 'r', 0x5000, 0x11, 0x8000 },
        { 'r', 0x5001, 0x22, 0x8000 },
        { 'r', 0x1003, 0xC1, 0x8000 },
        { 'r', 0x8000, 0x33, 0x8000 },
        { 'r', 0x8001, 0x44, 0x8000 },
    };
    EXPECT_EQ(recorder.log, expected);
    EXPECT_EQ(cpu.reg16(HL), 0x2211);
    EXPECT_EQ(cpu.reg16(BC), 0x4433);
    EXPECT_EQ(cpu.sp(), 0x8002);
}

TEST_F(Z80Test, RelativeJumpsReadTheirDisplacementWhetherTakenOrNot)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> code;
        uint8_t flags;
        uint16_t bc;
        uint16_t pcAfter;
    };
    const Case cases[] = {
        { "JR NZ not taken", { 0x20, 0x10 }, Z, 0, 0x1002 },
        { "JR Z not taken", { 0x28, 0x10 }, 0, 0, 0x1002 },
        { "JR NC not taken", { 0x30, 0x10 }, C, 0, 0x1002 },
        { "JR C not taken", { 0x38, 0x10 }, 0, 0, 0x1002 },
        { "DJNZ not taken", { 0x10, 0x10 }, 0, 0x0100, 0x1002 },
        { "JR C taken", { 0x38, 0x10 }, C, 0, 0x1012 },
        { "DJNZ taken", { 0x10, 0x10 }, 0, 0x0200, 0x1012 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingMemory recorder(ram, cpu);
        cpu.map(&recorder, 0, 0xFFFF);
        program(c.code);
        setAF(0, c.flags);
        cpu.setReg16(BC, c.bc);
        cpu.step();
        const std::vector<Access> expected = {
            { 'r', 0x1000, c.code[0], cpu.sp() },
            { 'r', 0x1001, 0x10, cpu.sp() },
        };
        EXPECT_EQ(recorder.log, expected);
        EXPECT_EQ(cpu.pc(), c.pcAfter);
        cpu.map(&ram, 0, 0xFFFF);
    }
}

// Logs the T-states since the instruction began and R at every processor
// access, as a video or tape handler would see them, at a processor use level.
class TimingMemory final : public MemoryUnmapped {
public:
    struct Seen {
        int address;
        uint64_t tstates;
        int r;

        bool operator==(const Seen&) const = default;
    };

    TimingMemory(Memory& memory, const Z80& processor, ProcessorUse use = ProcessorUse::changesState)
        : backing(memory)
        , cpu(processor)
    {
        processorUse = use;
    }
    int read(int address) override
    {
        log.push_back({ address, cycleCount - start, cpu.r });
        return backing.read(address);
    }
    void write(int address, int value) override
    {
        log.push_back({ address, cycleCount - start, cpu.r });
        backing.write(address, value);
    }

    uint64_t start = 0;
    std::vector<Seen> log;

private:
    Memory& backing;
    const Z80& cpu;
};

std::ostream& operator<<(std::ostream& out, const TimingMemory::Seen& seen)
{
    return out << std::hex << "address 0x" << seen.address << std::dec << " at T-state " << seen.tstates
               << " R " << seen.r;
}

TEST_F(Z80Test, EveryAccessSeesTheTStatesAndRTheInstructionHasReachedThere)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> code;
        std::vector<TimingMemory::Seen> seen;
        uint64_t tstates;
    };
    // IX = 0x4000, HL = 0x4000, BC = 3, A = 0xAA; the bytes at 0x4000 on are not 0xAA.
    const Case cases[] = {
        { "LD HL,(nn)", { 0x2A, 0x00, 0x50 },
            { { 0x1000, 0, 0 }, { 0x1001, 16, 1 }, { 0x1002, 16, 1 }, { 0x5000, 16, 1 }, { 0x5001, 16, 1 } },
            16 },
        { "LD A,(IX+2)", { 0xDD, 0x7E, 0x02 },
            { { 0x1000, 0, 0 }, { 0x1001, 0, 1 }, { 0x1002, 11, 2 }, { 0x4002, 19, 2 } }, 19 },
        { "LD (IX+2),n", { 0xDD, 0x36, 0x02, 0x55 },
            { { 0x1000, 0, 0 }, { 0x1001, 0, 1 }, { 0x1002, 19, 2 }, { 0x1003, 19, 2 }, { 0x4002, 19, 2 } },
            19 },
        { "INC (IX+2)", { 0xDD, 0x34, 0x02 },
            { { 0x1000, 0, 0 }, { 0x1001, 0, 1 }, { 0x1002, 15, 2 }, { 0x4002, 23, 2 }, { 0x4002, 23, 2 } },
            23 },
        { "LD IX,nn", { 0xDD, 0x21, 0x34, 0x12 },
            { { 0x1000, 0, 0 }, { 0x1001, 0, 1 }, { 0x1002, 14, 2 }, { 0x1003, 14, 2 } }, 14 },
        { "PUSH IX", { 0xDD, 0xE5 },
            { { 0x1000, 0, 0 }, { 0x1001, 0, 1 }, { 0x7FFE, 15, 2 }, { 0x7FFF, 15, 2 } }, 15 },
        { "RLC (IX+5)", { 0xDD, 0xCB, 0x05, 0x06 },
            { { 0x1000, 0, 0 }, { 0x1001, 0, 1 }, { 0x1002, 4, 2 }, { 0x1003, 4, 2 }, { 0x4005, 4, 2 },
                { 0x4005, 23, 2 } },
            23 },
        { "BIT 0,(IX+5)", { 0xDD, 0xCB, 0x05, 0x46 },
            { { 0x1000, 0, 0 }, { 0x1001, 0, 1 }, { 0x1002, 4, 2 }, { 0x1003, 4, 2 }, { 0x4005, 4, 2 } },
            20 },
        { "DD before NOP", { 0xDD, 0x00 }, { { 0x1000, 0, 0 }, { 0x1001, 0, 1 } }, 4 },
        { "CPIR", { 0xED, 0xB1 },
            { { 0x1000, 0, 0 }, { 0x1001, 0, 1 }, { 0x4000, 0, 2 }, { 0x4001, 21, 2 }, { 0x4002, 42, 2 } },
            58 },
    };
    // A handler that looks only at the clock sees it as any other; one that
    // looks only at the registers still sees R exact.
    using Use = Memory::ProcessorUse;
    for (Use use : { Use::changesState, Use::readsClock, Use::readsRegisters })
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(static_cast<int>(use));
            TimingMemory recorder(ram, cpu, use);
            cpu.map(&recorder, 0, 0xFFFF);
            program(c.code);
            cpu.setSp(0x8000);
            cpu.setReg16(IX, 0x4000);
            cpu.setReg16(HL, 0x4000);
            cpu.setReg16(BC, 3);
            setAF(0xAA, 0);
            cpu.r = 0;
            recorder.start = cycleCount;
            cpu.step();
            std::vector<TimingMemory::Seen> expected = c.seen;
            if (use == Use::readsRegisters)
                for (size_t k = 0; k < expected.size(); ++k)
                    expected[k].tstates = k < recorder.log.size() ? recorder.log[k].tstates : 0;
            EXPECT_EQ(recorder.log, expected);
            EXPECT_EQ(cycleCount - recorder.start, c.tstates);
            cpu.map(&ram, 0, 0xFFFF);
        }
}

// Tells opcode fetches from other reads, as the Aircomp's video RAM does.
class FetchingMemory final : public MemoryUnmapped {
public:
    explicit FetchingMemory(Memory& memory)
        : backing(memory)
    {
    }
    int read(int address) override
    {
        log.push_back({ 'r', address });
        return backing.read(address);
    }
    int fetch(int address) override
    {
        log.push_back({ 'f', address });
        return backing.read(address);
    }
    void write(int address, int value) override
    {
        log.push_back({ 'w', address });
        backing.write(address, value);
    }

    std::vector<std::pair<char, int>> log;

private:
    Memory& backing;
};

TEST_F(Z80Test, OpcodeBytesAreFetchedAndEveryOtherByteRead)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> code;
        std::vector<std::pair<char, int>> log;
    };
    // HL = IX = 0x4000.
    const Case cases[] = {
        { "NOP", { 0x00 }, { { 'f', 0x1000 } } },
        { "LD A,n", { 0x3E, 0x12 }, { { 'f', 0x1000 }, { 'r', 0x1001 } } },
        { "LD A,(HL)", { 0x7E }, { { 'f', 0x1000 }, { 'r', 0x4000 } } },
        { "RLC (HL)", { 0xCB, 0x06 },
            { { 'f', 0x1000 }, { 'f', 0x1001 }, { 'r', 0x4000 }, { 'w', 0x4000 } } },
        { "NEG", { 0xED, 0x44 }, { { 'f', 0x1000 }, { 'f', 0x1001 } } },
        { "LD A,(IX+5)", { 0xDD, 0x7E, 0x05 },
            { { 'f', 0x1000 }, { 'f', 0x1001 }, { 'r', 0x1002 }, { 'r', 0x4005 } } },
        { "RLC (IX+5)", { 0xDD, 0xCB, 0x05, 0x06 },
            { { 'f', 0x1000 }, { 'f', 0x1001 }, { 'r', 0x1002 }, { 'r', 0x1003 }, { 'r', 0x4005 },
                { 'w', 0x4005 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FetchingMemory recorder(ram);
        cpu.map(&recorder, 0, 0xFFFF);
        program(c.code);
        cpu.setReg16(HL, 0x4000);
        cpu.setReg16(IX, 0x4000);
        cpu.step();
        EXPECT_EQ(recorder.log, c.log);
        cpu.map(&ram, 0, 0xFFFF);
    }
}

// Raises the maskable interrupt line or spends the budget when a byte is read.
class InterruptingByte final : public MemoryUnmapped {
public:
    InterruptingByte(Z80& processor, bool spendBudget)
        : cpu(processor)
        , spend(spendBudget)
    {
    }
    int read(int) override
    {
        ++reads;
        if (spend)
            cycleBudget = 0;
        else
            cpu.intLine = 1;
        return 0x00;
    }

    int reads = 0;

private:
    Z80& cpu;
    bool spend;
};

TEST_F(Z80Test, WhatAHandlerChangesDuringARunTakesEffectAfterTheInstruction)
{
    // LD A,(4000h) in a loop; the handler at 4000h acts on its read.
    for (bool spend : { false, true }) {
        SCOPED_TRACE(spend ? "budget spent" : "interrupt raised");
        InterruptingByte trigger(cpu, spend);
        cpu.map(&trigger, 0x4000, 0x4000);
        load(0x1000, { 0x3A, 0x00, 0x40, 0x18, 0xFB }); // LD A,(4000h); JR back
        load(0x0038, { 0x76 }); // HALT
        cpu.setPc(0x1000);
        cpu.setSp(0x8000);
        cpu.im = 1;
        cpu.iff1 = cpu.iff2 = 1;
        cpu.intLine = 0;
        const uint64_t start = cycleCount;
        cpu.run(1000);
        EXPECT_EQ(trigger.reads, 1);
        if (spend) {
            // The run ends after the read's instruction, its 13 T-states overshooting.
            EXPECT_EQ(cycleCount - start, 13u);
            EXPECT_EQ(cycleBudget, -13);
            EXPECT_EQ(cpu.pc(), 0x1003);
        } else {
            // The interrupt is taken after it, and the run goes on in the HALT.
            EXPECT_EQ(word(0x7FFE), 0x1003);
            EXPECT_EQ(cpu.pc(), 0x0038);
            EXPECT_LE(cycleBudget, 0);
        }
        cpu.map(&ram, 0, 0xFFFF);
        cycleBudget = 0;
    }
}

TEST_F(Z80Test, BankedHandlersAreReachedThroughTheSelectedBank)
{
    // Bank 0 holds plain RAM, bank 1 a handler that is called on every access.
    MemoryRam plain(0x10000);
    MemoryRam other(0x10000);
    FetchingMemory called(other);
    MemoryBanks banks(2, 0x10000);
    banks.mapBank(0, 0x4000, 0x4FFF, &plain);
    banks.mapBank(1, 0x4000, 0x4FFF, &called);
    cpu.map(&banks, 0x4000, 0x4FFF);
    plain.poke(0x4000, 0x11);
    other.poke(0x4000, 0x22);
    program({ 0x3A, 0x00, 0x40, 0x32, 0x01, 0x40 }); // LD A,(4000h); LD (4001h),A
    cpu.step();
    cpu.step();
    EXPECT_EQ(a(), 0x11);
    EXPECT_EQ(plain.peek(0x4001), 0x11);
    EXPECT_TRUE(called.log.empty());

    banks.current = banks.bankSize();
    cpu.setPc(0x1000);
    cpu.step();
    cpu.step();
    EXPECT_EQ(a(), 0x22);
    EXPECT_EQ(other.peek(0x4001), 0x22);
    EXPECT_EQ(called.log, (std::vector<std::pair<char, int>> { { 'r', 0x4000 }, { 'w', 0x4001 } }));
    cpu.map(&ram, 0x4000, 0x4FFF);
}

TEST_F(Z80Test, WriteWordStoresLowThenHighAndWraps)
{
    RecordingMemory recorder(ram, cpu);
    cpu.map(&recorder, 0, 0xFFFF);
    cpu.writeWord(0xFFFF, 0x1234);
    const std::vector<Access> expected = { { 'w', 0xFFFF, 0x34, 0xFFFF }, { 'w', 0x0000, 0x12, 0xFFFF } };
    EXPECT_EQ(recorder.log, expected);
}

TEST_F(Z80Test, PortNumberIsTheImmediateByteOrC)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> code;
        Access access;
        uint64_t cycles;
    };
    // A = 0x12, B = 0x55, C = 0x7F, D = 0x66; port 0x7F reads 0x9C, port 0xFE 0xA5.
    const Case cases[] = {
        { "IN A,(7Fh)", { 0xDB, 0x7F }, { 'r', 0x7F, 0x9C, 0x8000 }, 10 },
        { "IN A,(FEh)", { 0xDB, 0xFE }, { 'r', 0xFE, 0xA5, 0x8000 }, 10 },
        { "OUT (FEh),A", { 0xD3, 0xFE }, { 'w', 0xFE, 0x12, 0x8000 }, 11 },
        { "IN D,(C)", { 0xED, 0x50 }, { 'r', 0x7F, 0x9C, 0x8000 }, 11 },
        { "IN (C), flags only", { 0xED, 0x70 }, { 'r', 0x7F, 0x9C, 0x8000 }, 11 },
        { "OUT (C),D", { 0xED, 0x51 }, { 'w', 0x7F, 0x66, 0x8000 }, 12 },
        { "OUT (C),0", { 0xED, 0x71 }, { 'w', 0x7F, 0x00, 0x8000 }, 12 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        portCells.poke(0x7F, 0x9C);
        portCells.poke(0xFE, 0xA5);
        ports.log.clear();
        program(c.code);
        cpu.setSp(0x8000);
        setAF(0x12, 0);
        cpu.setReg16(BC, 0x557F);
        cpu.setReg16(DE, 0x6600);
        EXPECT_EQ(stepCycles(), c.cycles);
        EXPECT_EQ(ports.log, std::vector<Access> { c.access });
    }
}

TEST_F(Z80Test, InputFromCSetsTheFlagsFromTheValue)
{
    struct Case {
        const char* name;
        uint8_t code;
        uint8_t value;
        uint8_t flagsBefore;
        uint8_t flagsAfter;
        uint8_t dAfter;
    };
    const Case cases[] = {
        { "IN D,(C) zero keeps C, X, Y", 0x50, 0x00, C | X | Y | H | N, Z | P | C | X | Y, 0x00 },
        { "IN D,(C) negative, odd parity", 0x50, 0x80, 0, S, 0x80 },
        { "IN (C) stores nothing, X and Y not copied", 0x70, 0xA8, 0, S, 0x66 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        portCells.poke(0x7F, c.value);
        load(0x1000, { 0xED, c.code });
        cpu.setPc(0x1000);
        setAF(0x12, c.flagsBefore);
        cpu.setReg16(BC, 0x557F);
        cpu.setReg16(DE, 0x6600);
        cpu.step();
        EXPECT_EQ(f(), c.flagsAfter);
        EXPECT_EQ(high(DE), c.dAfter);
        EXPECT_EQ(a(), 0x12);
    }
}

// ---------------------------------------------------------------- prefixes

TEST_F(Z80Test, IndexPrefixBeforeAPlainOpcodeIsAFourCycleInstructionOfItsOwn)
{
    cpu.r = 0;
    program({ 0xDD, 0x00, 0x00 });
    EXPECT_EQ(stepCycles(), 4u);
    EXPECT_EQ(cpu.pc(), 0x1001);
    EXPECT_EQ(cpu.r, 2); // both fetches counted
    EXPECT_EQ(stepCycles(), 4u);
    EXPECT_EQ(cpu.pc(), 0x1002);
    EXPECT_EQ(cpu.r, 3); // the NOP is fetched again as an instruction
}

TEST_F(Z80Test, LastOfSeveralPrefixesWins)
{
    cpu.setReg16(IX, 0x1111);
    cpu.setReg16(IY, 0x2222);
    program({ 0xDD, 0xFD, 0x21, 0x34, 0x12, 0xFD, 0xDD, 0x23, 0xDD, 0xED, 0x44 });
    setAF(0x01, 0);
    EXPECT_EQ(stepCycles(), 4u); // DD alone
    EXPECT_EQ(stepCycles(), 14u); // LD IY,1234h
    EXPECT_EQ(cpu.reg16(IY), 0x1234);
    EXPECT_EQ(cpu.reg16(IX), 0x1111);
    EXPECT_EQ(stepCycles(), 4u); // FD alone
    EXPECT_EQ(stepCycles(), 10u); // INC IX
    EXPECT_EQ(cpu.reg16(IX), 0x1112);
    EXPECT_EQ(cpu.reg16(IY), 0x1234);
    EXPECT_EQ(stepCycles(), 4u); // DD alone
    EXPECT_EQ(stepCycles(), 8u); // NEG
    EXPECT_EQ(a(), 0xFF);
    EXPECT_EQ(cpu.pc(), 0x100B);
}

TEST_F(Z80Test, IndexPrefixKeepsHAndLBesideAMemoryOperand)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> code;
        uint16_t hl;
        uint16_t ix;
        uint16_t memory; // the byte at 0x4005 afterwards
    };
    // IX = 0x4000, HL = 0xABCD, (IX+5) = 0x5A at the start.
    const Case cases[] = {
        { "LD H,(IX+5)", { 0xDD, 0x66, 0x05 }, 0x5ACD, 0x4000, 0x5A },
        { "LD L,(IX+5)", { 0xDD, 0x6E, 0x05 }, 0xAB5A, 0x4000, 0x5A },
        { "LD (IX+5),H", { 0xDD, 0x74, 0x05 }, 0xABCD, 0x4000, 0xAB },
        { "LD (IX+5),L", { 0xDD, 0x75, 0x05 }, 0xABCD, 0x4000, 0xCD },
        { "LD IXH,n", { 0xDD, 0x26, 0x12 }, 0xABCD, 0x1200, 0x5A },
        { "LD IXL,IXH", { 0xDD, 0x6C }, 0xABCD, 0x4040, 0x5A },
        { "INC IXL", { 0xDD, 0x2C }, 0xABCD, 0x4001, 0x5A },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        program(c.code);
        ram.poke(0x4005, 0x5A);
        cpu.setReg16(IX, 0x4000);
        cpu.setReg16(HL, 0xABCD);
        cpu.step();
        EXPECT_EQ(cpu.reg16(HL), c.hl);
        EXPECT_EQ(cpu.reg16(IX), c.ix);
        EXPECT_EQ(ram.peek(0x4005), c.memory);
        EXPECT_EQ(cpu.pc(), codeEnd(c.code));
    }
}

TEST_F(Z80Test, AccumulatorOperationsOnIndexHalves)
{
    cpu.setReg16(IY, 0x30F0);
    setAF(0x10, 0);
    program({ 0xFD, 0x85, 0xFD, 0x94, 0xFD, 0xBD }); // ADD A,IYL; SUB IYH; CP IYL
    EXPECT_EQ(stepCycles(), 8u);
    EXPECT_EQ(a(), 0x00);
    EXPECT_EQ(f(), Z | C);
    EXPECT_EQ(stepCycles(), 8u);
    EXPECT_EQ(a(), 0xD0);
    EXPECT_EQ(stepCycles(), 8u);
    EXPECT_EQ(a(), 0xD0);
    EXPECT_EQ(f() & (Z | C | N | X | Y), C | N | Y); // X and Y come from the operand 0xF0
}

TEST_F(Z80Test, IndexedCbCopiesItsResultIntoTheSelectedRegister)
{
    struct Case {
        uint8_t op;
        int pair; // register pair of the copy target; -1 for none
        bool highByte;
    };
    // RLC (IX+5) with each register code: 0 B, 1 C, 2 D, 3 E, 4 H, 5 L, 6 none, 7 A.
    const Case cases[] = {
        { 0x00, BC, true },
        { 0x01, BC, false },
        { 0x02, DE, true },
        { 0x03, DE, false },
        { 0x04, HL, true },
        { 0x05, HL, false },
        { 0x06, -1, false },
        { 0x07, AF, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "op 0x" << std::hex << int(c.op));
        for (int index : { BC, DE, HL })
            cpu.setReg16(index, 0x0000);
        setAF(0x00, 0);
        cpu.setReg16(IX, 0x4000);
        ram.poke(0x4005, 0x81);
        program({ 0xDD, 0xCB, 0x05, c.op });
        EXPECT_EQ(stepCycles(), 23u);
        EXPECT_EQ(ram.peek(0x4005), 0x03);
        EXPECT_EQ(f() & C, C);
        EXPECT_EQ(cpu.reg16(IX), 0x4000);
        for (int index : { BC, DE, HL, AF }) {
            uint16_t expected = 0;
            if (index == c.pair)
                expected = c.highByte ? 0x0300 : 0x0003;
            EXPECT_EQ(cpu.reg16(index) & (index == AF ? 0xFF00 : 0xFFFF), expected) << "register " << index;
        }
        EXPECT_EQ(cpu.pc(), 0x1004);
    }
}

TEST_F(Z80Test, IndexedCbSetResAndBit)
{
    struct Case {
        const char* name;
        uint8_t op; // after FD CB 05
        uint8_t memoryAfter;
        uint16_t bc;
        uint64_t cycles;
    };
    // IY = 0x4000, (IY+5) = 0x0F, BC = 0 at the start.
    const Case cases[] = {
        { "SET 7,(IY+5)", 0xFE, 0x8F, 0x0000, 23 },
        { "SET 7,(IY+5),C", 0xF9, 0x8F, 0x008F, 23 },
        { "RES 0,(IY+5),B", 0x80, 0x0E, 0x0E00, 23 },
        { "BIT 0,(IY+5) does not copy", 0x40, 0x0F, 0x0000, 20 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cpu.setReg16(BC, 0);
        cpu.setReg16(IY, 0x4000);
        ram.poke(0x4005, 0x0F);
        load(0x1000, { 0xFD, 0xCB, 0x05, c.op });
        cpu.setPc(0x1000);
        EXPECT_EQ(stepCycles(), c.cycles);
        EXPECT_EQ(ram.peek(0x4005), c.memoryAfter);
        EXPECT_EQ(cpu.reg16(BC), c.bc);
    }
}

TEST_F(Z80Test, NegativeDisplacementReachesBelowTheIndexRegister)
{
    cpu.setReg16(IX, 0x4000);
    ram.poke(0x3FFE, 0x12);
    program({ 0xDD, 0x7E, 0xFE, 0xDD, 0x34, 0x80 }); // LD A,(IX-2); INC (IX-128)
    cpu.step();
    EXPECT_EQ(a(), 0x12);
    cpu.step();
    EXPECT_EQ(ram.peek(0x3F80), 0x01);
}

// ---------------------------------------------------------------- ED opcodes

TEST_F(Z80Test, EdOpcodesWithoutAnInstructionOnlyAdvancePcAndR)
{
    for (uint8_t op : { 0x00, 0x32, 0x3F, 0x4E, 0x6E, 0x77, 0x7F, 0xC0, 0xFF }) {
        SCOPED_TRACE(testing::Message() << "ED 0x" << std::hex << int(op));
        for (int index = 0; index < reg16Count; ++index)
            cpu.setReg16(index, static_cast<uint16_t>(0x1357 + index));
        cpu.r = 0x10;
        cpu.i = 0x20;
        cpu.im = 1;
        load(0x1000, { 0xED, op });
        cpu.setPc(0x1000);
        EXPECT_EQ(stepCycles(), 8u);
        EXPECT_EQ(cpu.pc(), 0x1002);
        EXPECT_EQ(cpu.r, 0x12);
        EXPECT_EQ(cpu.i, 0x20);
        EXPECT_EQ(cpu.im, 1);
        for (int index = 0; index < reg16Count; ++index) {
            if (index != PC) {
                EXPECT_EQ(cpu.reg16(index), 0x1357 + index) << "register " << index;
            }
        }
    }
}

TEST_F(Z80Test, EdMirrorOpcodes)
{
    struct Case {
        uint8_t op;
        const char* name;
        uint8_t iff1After; // after a return with iff1 = 0, iff2 = 1
        uint8_t imAfter; // IM starts at 1
        uint8_t aAfter; // A starts at 1
    };
    const Case cases[] = {
        { 0x45, "RETN", 1, 1, 0x01 },
        { 0x4D, "RETI", 0, 1, 0x01 },
        { 0x55, "RETI mirror", 0, 1, 0x01 },
        { 0x5D, "RETI mirror", 0, 1, 0x01 },
        { 0x65, "RETI mirror", 0, 1, 0x01 },
        { 0x6D, "RETI mirror", 0, 1, 0x01 },
        { 0x75, "RETI mirror", 0, 1, 0x01 },
        { 0x7D, "RETI mirror", 0, 1, 0x01 },
        { 0x4C, "NEG", 0, 1, 0xFF },
        { 0x54, "NEG", 0, 1, 0xFF },
        { 0x7C, "NEG", 0, 1, 0xFF },
        { 0x46, "IM 0", 0, 0, 0x01 },
        { 0x66, "IM 0", 0, 0, 0x01 },
        { 0x56, "IM 1", 0, 1, 0x01 },
        { 0x76, "IM 1", 0, 1, 0x01 },
        { 0x5E, "IM 2", 0, 2, 0x01 },
        { 0x7E, "IM 2", 0, 2, 0x01 },
        { 0x4E, "no-op", 0, 1, 0x01 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " ED 0x" << std::hex << int(c.op));
        load(0x8000, { 0x00, 0x20 });
        load(0x1000, { 0xED, c.op });
        cpu.setPc(0x1000);
        cpu.setSp(0x8000);
        cpu.iff1 = 0;
        cpu.iff2 = 1;
        cpu.im = 1;
        setAF(0x01, 0);
        cpu.step();
        bool returns = (c.op & 7) == 5;
        EXPECT_EQ(cpu.pc(), returns ? 0x2000 : 0x1002);
        EXPECT_EQ(cpu.iff1, c.iff1After);
        EXPECT_EQ(cpu.im, c.imAfter);
        EXPECT_EQ(a(), c.aAfter);
    }
}

TEST_F(Z80Test, LoadAFromIOrRCopiesIff2IntoParity)
{
    for (uint8_t iff2 : { 0, 1 }) {
        SCOPED_TRACE(testing::Message() << "iff2 " << int(iff2));
        cpu.i = 0x00;
        cpu.iff2 = iff2;
        setAF(0xFF, C | N | H);
        program({ 0xED, 0x57 });
        EXPECT_EQ(stepCycles(), 9u);
        EXPECT_EQ(a(), 0x00);
        EXPECT_EQ(f(), Z | C | (iff2 ? P : 0));
    }
}

// ---------------------------------------------------------------- block instructions

TEST_F(Z80Test, LoadRepeatMovesOneBytePerPassAndClosesWithAPassOfItsOwn)
{
    struct Case {
        const char* name;
        uint8_t op;
        uint16_t source;
        uint16_t target;
        int step;
    };
    const Case cases[] = { { "LDIR", 0xB0, 0x4000, 0x5000, 1 }, { "LDDR", 0xB8, 0x4002, 0x5002, -1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cycleCount = 0;
        load(0x4000, { 0x11, 0x22, 0x33 });
        ram.poke(c.source + 3 * c.step, 0x77);
        // The last byte moved is 0x01 (LDIR: at 0x4002, LDDR: at 0x4000).
        ram.poke(c.step > 0 ? 0x4002 : 0x4000, 0x01);
        program({ 0xED, c.op });
        cpu.setReg16(BC, 3);
        cpu.setReg16(HL, c.source);
        cpu.setReg16(DE, c.target);
        setAF(0x01, 0xFF);
        for (int pass = 0; pass < 3; ++pass) {
            SCOPED_TRACE(testing::Message() << "pass " << pass);
            EXPECT_EQ(stepCycles(), 21u);
            EXPECT_EQ(cpu.pc(), 0x1000);
            EXPECT_EQ(f(), 0xFF); // moving passes leave the flags alone
        }
        EXPECT_EQ(stepCycles(), 16u);
        EXPECT_EQ(cycleCount, 79u);
        EXPECT_EQ(cpu.pc(), 0x1002);
        EXPECT_EQ(cpu.reg16(BC), 0);
        EXPECT_EQ(cpu.reg16(HL), static_cast<uint16_t>(c.source + 3 * c.step));
        EXPECT_EQ(cpu.reg16(DE), static_cast<uint16_t>(c.target + 3 * c.step));
        EXPECT_EQ(ram.peek(c.target), ram.peek(c.source));
        EXPECT_EQ(ram.peek(c.target + c.step), 0x22);
        EXPECT_EQ(ram.peek(c.target + 2 * c.step), ram.peek(c.source + 2 * c.step));
        EXPECT_EQ(ram.peek(c.target + 3 * c.step), 0x00);
        // Closing pass: S, Z, C kept; H, P/V, N cleared; A + last byte = 0x02 gives Y only.
        EXPECT_EQ(f(), S | Z | C | Y);
    }
}

TEST_F(Z80Test, LoadRepeatWithNothingToMoveTakesItsFlagsFromTheRememberedByte)
{
    // An LDIR that moved 0x0A and an LDDR that moved 0x20 before.
    program({ 0xED, 0xB0, 0xED, 0xB8, 0xED, 0xB0 });
    ram.poke(0x4000, 0x0A);
    ram.poke(0x6000, 0x20);
    cpu.setReg16(BC, 1);
    cpu.setReg16(HL, 0x4000);
    cpu.setReg16(DE, 0x5000);
    cpu.step();
    cpu.step();
    cpu.setReg16(BC, 1);
    cpu.setReg16(HL, 0x6000);
    cpu.step();
    cpu.step();
    ASSERT_EQ(cpu.pc(), 0x1004);

    RecordingMemory recorder(ram, cpu);
    cpu.map(&recorder, 0, 0xFFFF);
    setAF(0x00, 0xFF);
    cpu.setReg16(BC, 0);
    cpu.setReg16(HL, 0x4000);
    cpu.setReg16(DE, 0x5000);
    EXPECT_EQ(stepCycles(), 16u);
    EXPECT_EQ(cpu.pc(), 0x1006);
    EXPECT_EQ(recorder.writes(), std::vector<Access> {}); // not 65,536 bytes
    EXPECT_EQ(cpu.reg16(HL), 0x4000);
    EXPECT_EQ(cpu.reg16(BC), 0);
    // 0x00 + 0x0A: bit 3 gives X, bit 1 gives Y; the LDDR's 0x20 plays no part.
    EXPECT_EQ(f(), S | Z | C | X | Y);
}

TEST_F(Z80Test, PortRepeatsMoveOneBytePerPass)
{
    struct Case {
        const char* name;
        uint8_t op;
        bool output;
        int step;
    };
    const Case cases[] = {
        { "INIR", 0xB2, false, 1 },
        { "INDR", 0xBA, false, -1 },
        { "OTIR", 0xB3, true, 1 },
        { "OTDR", 0xBB, true, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cycleCount = 0;
        ports.log.clear();
        portCells.poke(0x10, 0x99);
        load(0x4000, { 0xA1, 0xA2 });
        load(0x3FFF, { 0xA0 });
        program({ 0xED, c.op });
        cpu.setReg16(BC, 0x0210);
        cpu.setReg16(HL, 0x4000);
        setAF(0x00, 0);
        for (int pass = 0; pass < 3; ++pass)
            cpu.step();
        EXPECT_EQ(cycleCount, 58u);
        EXPECT_EQ(cpu.pc(), 0x1002);
        EXPECT_EQ(cpu.reg16(BC), 0x0010);
        EXPECT_EQ(cpu.reg16(HL), static_cast<uint16_t>(0x4000 + 2 * c.step));
        EXPECT_EQ(f(), Z | N);
        std::vector<Access> expected;
        if (c.output) {
            expected = { { 'w', 0x10, 0xA1, 0xFFFF }, { 'w', 0x10, c.step > 0 ? 0xA2 : 0xA0, 0xFFFF } };
        } else {
            expected = { { 'r', 0x10, 0x99, 0xFFFF }, { 'r', 0x10, 0x99, 0xFFFF } };
            EXPECT_EQ(ram.peek(0x4000), 0x99);
            EXPECT_EQ(ram.peek(0x4000 + c.step), 0x99);
        }
        EXPECT_EQ(ports.log, expected);
    }
}

TEST_F(Z80Test, PortRepeatWithBZeroTouchesNoPort)
{
    for (uint8_t op : { 0xB2, 0xB3 }) {
        SCOPED_TRACE(testing::Message() << "ED 0x" << std::hex << int(op));
        ports.log.clear();
        program({ 0xED, op });
        cpu.setReg16(BC, 0x0010);
        cpu.setReg16(HL, 0x4000);
        setAF(0x00, C);
        EXPECT_EQ(stepCycles(), 16u);
        EXPECT_EQ(cpu.pc(), 0x1002);
        EXPECT_EQ(cpu.reg16(BC), 0x0010);
        EXPECT_EQ(cpu.reg16(HL), 0x4000);
        EXPECT_EQ(f(), Z | N | C);
        EXPECT_TRUE(ports.log.empty());
    }
}

TEST_F(Z80Test, CompareRepeatRunsToTheMatchInOneInstruction)
{
    load(0x4000, { 0x11, 0x42, 0x42, 0x00, 0x00 });
    program({ 0xED, 0xB1 });
    cpu.setReg16(BC, 5);
    cpu.setReg16(HL, 0x4000);
    setAF(0x42, C);
    EXPECT_EQ(stepCycles(), 37u);
    EXPECT_EQ(cpu.pc(), 0x1002);
    EXPECT_EQ(cpu.reg16(BC), 3);
    EXPECT_EQ(cpu.reg16(HL), 0x4002);
    EXPECT_EQ(f(), Z | N | P | C);
}

TEST_F(Z80Test, CompareRepeatDownwardsWithoutAMatch)
{
    load(0x4000, { 0x01, 0x02, 0x03 });
    program({ 0xED, 0xB9 });
    cpu.setReg16(BC, 3);
    cpu.setReg16(HL, 0x4002);
    setAF(0x10, 0);
    EXPECT_EQ(stepCycles(), 3u * 21 - 5);
    EXPECT_EQ(cpu.reg16(BC), 0);
    EXPECT_EQ(cpu.reg16(HL), 0x3FFF);
    // 0x10 - 0x01 = 0x0F with a half borrow; 0x0F - 1 = 0x0E gives Y (bit 1) and X (bit 3).
    EXPECT_EQ(f(), H | N | X | Y);
}

TEST_F(Z80Test, CompareRepeatFromBcZeroSearchesTheWholeSpace)
{
    program({ 0xED, 0xB1 });
    cpu.setReg16(BC, 0);
    cpu.setReg16(HL, 0x4000);
    setAF(0x55, 0); // no such byte in memory
    EXPECT_EQ(stepCycles(), 65536u * 21 - 5);
    EXPECT_EQ(cpu.reg16(BC), 0);
    EXPECT_EQ(cpu.reg16(HL), 0x4000);
    EXPECT_EQ(f() & (Z | P), 0);
}

TEST_F(Z80Test, SingleBlockSteps)
{
    struct Case {
        const char* name;
        uint8_t op;
        uint16_t bc;
        uint8_t flagsAfter; // F starts as S | Z | H | C, A = 0x20, (HL) = 0x22
        uint16_t hlAfter;
        uint16_t bcAfter;
    };
    const Case cases[] = {
        // 0x20 + 0x22 = 0x42: bit 1 gives Y, bit 3 clear.
        { "LDI, more to go", 0xA0, 2, S | Z | C | P | Y, 0x4001, 1 },
        { "LDD, last byte", 0xA8, 1, S | Z | C | Y, 0x3FFF, 0 },
        // 0x20 - 0x22 = 0xFE with a half borrow; 0xFE - 1 = 0xFD gives X, not Y.
        { "CPI", 0xA1, 2, S | H | N | P | C | X, 0x4001, 1 },
        { "CPD", 0xA9, 1, S | H | N | C | X, 0x3FFF, 0 },
        { "OUTI, B not yet zero", 0xA3, 0x0210, S | H | N | C, 0x4001, 0x0110 },
        { "OUTD, B becomes zero", 0xAB, 0x0110, S | Z | H | N | C, 0x3FFF, 0x0010 },
        { "INI", 0xA2, 0x0110, S | Z | H | N | C, 0x4001, 0x0010 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ram.poke(0x4000, 0x22);
        program({ 0xED, c.op });
        cpu.setReg16(BC, c.bc);
        cpu.setReg16(HL, 0x4000);
        cpu.setReg16(DE, 0x5000);
        setAF(0x20, S | Z | H | C);
        EXPECT_EQ(stepCycles(), 16u);
        EXPECT_EQ(cpu.pc(), 0x1002);
        EXPECT_EQ(f(), c.flagsAfter);
        EXPECT_EQ(cpu.reg16(HL), c.hlAfter);
        EXPECT_EQ(cpu.reg16(BC), c.bcAfter);
    }
}

// ---------------------------------------------------------------- flag rules

TEST_F(Z80Test, DecimalAdjust)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> code; // ends in DAA
        uint8_t a;
        uint8_t f;
        uint8_t aAfter;
        uint8_t fAfter;
    };
    const Case cases[] = {
        { "27h + 15h", { 0x3E, 0x27, 0xC6, 0x15, 0x27 }, 0, 0, 0x42, H | P },
        { "00h - 07h", { 0x3E, 0x00, 0xD6, 0x07, 0x27 }, 0, 0, 0x93, S | P | N | C },
        { "9Ah after an add", { 0x27 }, 0x9A, 0, 0x00, Z | H | P | C },
        { "9Ah after a subtract", { 0x27 }, 0x9A, N, 0x34, Y | N | C },
        { "13h after a half borrow keeps H", { 0x27 }, 0x13, N | H, 0x0D, X | H | N },
        { "carry is never cleared", { 0x27 }, 0x00, C, 0x60, Y | P | C },
        { "10h after a half carry clears H", { 0x27 }, 0x10, H, 0x16, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        program(c.code);
        setAF(c.a, c.f);
        while (cpu.pc() < codeEnd(c.code))
            cpu.step();
        EXPECT_EQ(a(), c.aAfter);
        EXPECT_EQ(f(), c.fAfter);
    }
}

TEST_F(Z80Test, BitTestFlags)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> code;
        uint8_t flagsAfter; // F starts as C; B and (HL), (IX+0) hold the value
        uint8_t value;
    };
    const Case cases[] = {
        { "BIT 7,(HL) set", { 0xCB, 0x7E }, S | H | C, 0x80 },
        { "BIT 7,(HL) clear, no X/Y from memory", { 0xCB, 0x7E }, Z | P | H | C, 0x28 },
        { "BIT 6,B set, S only for bit 7", { 0xCB, 0x70 }, H | C, 0xC0 },
        { "BIT 0,B clear, X/Y from B", { 0xCB, 0x40 }, Z | P | H | C | X | Y, 0x28 },
        { "BIT 0,(IX+0), no X/Y", { 0xDD, 0xCB, 0x00, 0x46 }, Z | P | H | C, 0x28 },
        { "BIT 0,(IX+0) B form, X/Y from memory", { 0xDD, 0xCB, 0x00, 0x40 }, Z | P | H | C | X | Y, 0x28 },
        { "BIT 7,(IX+0) set", { 0xDD, 0xCB, 0x00, 0x7E }, S | H | C, 0xA8 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        program(c.code);
        cpu.setReg16(HL, 0x4000);
        cpu.setReg16(IX, 0x4000);
        cpu.setReg16(BC, static_cast<uint16_t>(c.value << 8));
        ram.poke(0x4000, c.value);
        setAF(0x00, C);
        cpu.step();
        EXPECT_EQ(f(), c.flagsAfter);
    }
}

TEST_F(Z80Test, CarryFlagInstructionsTakeXAndYFromA)
{
    struct Case {
        const char* name;
        uint8_t op;
        uint8_t a;
        uint8_t f;
        uint8_t fAfter;
    };
    const Case cases[] = {
        { "SCF, A = 28h", 0x37, 0x28, 0x00, X | Y | C },
        { "SCF, A = 00h", 0x37, 0x00, 0xFF, S | Z | P | C },
        { "CCF with carry", 0x3F, 0x28, C, X | Y | H },
        { "CCF without carry", 0x3F, 0x00, S | Z | P | H | N, S | Z | P | C },
        { "CPL", 0x2F, 0xD7, C, Y | X | H | N | C },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        program({ c.op });
        setAF(c.a, c.f);
        cpu.step();
        EXPECT_EQ(f(), c.fAfter);
    }
}

TEST_F(Z80Test, ShiftLeftSetsBitZero)
{
    cpu.setReg16(BC, 0x8100);
    cpu.setReg16(HL, 0x4000);
    ram.poke(0x4000, 0x40);
    program({ 0xCB, 0x30, 0xCB, 0x36 }); // SLL B; SLL (HL)
    setAF(0x00, 0);
    EXPECT_EQ(stepCycles(), 8u);
    EXPECT_EQ(high(BC), 0x03);
    EXPECT_EQ(f(), P | C);
    EXPECT_EQ(stepCycles(), 15u);
    EXPECT_EQ(ram.peek(0x4000), 0x81);
    EXPECT_EQ(f(), S | P);
}

// ---------------------------------------------------------------- timing

TEST_F(Z80Test, TStateSpotChecks)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> code;
        uint8_t flags;
        uint16_t bc;
        uint64_t cycles;
    };
    const Case cases[] = {
        { "NOP", { 0x00 }, 0, 0, 4 },
        { "LD BC,nn", { 0x01, 0x00, 0x00 }, 0, 0, 10 },
        { "INC BC", { 0x03 }, 0, 0, 6 },
        { "ADD HL,BC", { 0x09 }, 0, 0, 11 },
        { "LD (nn),HL", { 0x22, 0x00, 0x50 }, 0, 0, 16 },
        { "LD (nn),A", { 0x32, 0x00, 0x50 }, 0, 0, 13 },
        { "INC (HL)", { 0x34 }, 0, 0, 11 },
        { "LD (HL),n", { 0x36, 0x00 }, 0, 0, 10 },
        { "JR e", { 0x18, 0x00 }, 0, 0, 12 },
        { "JR NZ taken", { 0x20, 0x00 }, 0, 0, 12 },
        { "JR NZ not taken", { 0x20, 0x00 }, Z, 0, 7 },
        { "DJNZ taken", { 0x10, 0x00 }, 0, 0x0200, 13 },
        { "DJNZ not taken", { 0x10, 0x00 }, 0, 0x0100, 8 },
        { "LD A,(HL)", { 0x7E }, 0, 0, 7 },
        { "ADD A,n", { 0xC6, 0x00 }, 0, 0, 7 },
        { "RET NZ taken", { 0xC0 }, 0, 0, 11 },
        { "RET NZ not taken", { 0xC0 }, Z, 0, 5 },
        { "JP nn", { 0xC3, 0x00, 0x20 }, 0, 0, 10 },
        { "JP Z not taken", { 0xCA, 0x00, 0x20 }, 0, 0, 10 },
        { "CALL nn", { 0xCD, 0x00, 0x20 }, 0, 0, 17 },
        { "CALL Z taken", { 0xCC, 0x00, 0x20 }, Z, 0, 17 },
        { "CALL Z not taken", { 0xCC, 0x00, 0x20 }, 0, 0, 10 },
        { "PUSH BC", { 0xC5 }, 0, 0, 11 },
        { "POP BC", { 0xC1 }, 0, 0, 10 },
        { "RST 38h", { 0xFF }, 0, 0, 11 },
        { "EX (SP),HL", { 0xE3 }, 0, 0, 19 },
        { "LD SP,HL", { 0xF9 }, 0, 0, 6 },
        { "IN A,(n)", { 0xDB, 0xFE }, 0, 0, 10 },
        { "OUT (n),A", { 0xD3, 0xFE }, 0, 0, 11 },
        { "RLC B", { 0xCB, 0x00 }, 0, 0, 8 },
        { "RLC (HL)", { 0xCB, 0x06 }, 0, 0, 15 },
        { "BIT 0,(HL)", { 0xCB, 0x46 }, 0, 0, 12 },
        { "SET 0,(HL)", { 0xCB, 0xC6 }, 0, 0, 15 },
        { "SLL B", { 0xCB, 0x30 }, 0, 0, 8 },
        { "SLL (HL)", { 0xCB, 0x36 }, 0, 0, 15 },
        { "LD IX,nn", { 0xDD, 0x21, 0x00, 0x00 }, 0, 0, 14 },
        { "ADD IX,BC", { 0xDD, 0x09 }, 0, 0, 15 },
        { "INC IX", { 0xDD, 0x23 }, 0, 0, 10 },
        { "LD (nn),IX", { 0xDD, 0x22, 0x00, 0x50 }, 0, 0, 20 },
        { "LD A,(IX+d)", { 0xDD, 0x7E, 0x01 }, 0, 0, 19 },
        { "LD (IX+d),n", { 0xDD, 0x36, 0x01, 0x00 }, 0, 0, 19 },
        { "INC (IX+d)", { 0xDD, 0x34, 0x01 }, 0, 0, 23 },
        { "ADD A,(IX+d)", { 0xDD, 0x86, 0x01 }, 0, 0, 19 },
        { "PUSH IX", { 0xDD, 0xE5 }, 0, 0, 15 },
        { "POP IX", { 0xDD, 0xE1 }, 0, 0, 14 },
        { "EX (SP),IX", { 0xDD, 0xE3 }, 0, 0, 23 },
        { "JP (IX)", { 0xDD, 0xE9 }, 0, 0, 8 },
        { "LD SP,IX", { 0xDD, 0xF9 }, 0, 0, 10 },
        { "LD IXH,n", { 0xDD, 0x26, 0x00 }, 0, 0, 11 },
        { "INC IXH", { 0xDD, 0x24 }, 0, 0, 8 },
        { "LD A,IXL", { 0xDD, 0x7D }, 0, 0, 8 },
        { "ADD A,IYH", { 0xFD, 0x84 }, 0, 0, 8 },
        { "DD before a plain opcode", { 0xDD, 0x00 }, 0, 0, 4 },
        { "BIT 0,(IX+d)", { 0xDD, 0xCB, 0x01, 0x46 }, 0, 0, 20 },
        { "RLC (IX+d)", { 0xDD, 0xCB, 0x01, 0x06 }, 0, 0, 23 },
        { "RLC (IX+d),B", { 0xDD, 0xCB, 0x01, 0x00 }, 0, 0, 23 },
        { "SET 0,(IY+d)", { 0xFD, 0xCB, 0x01, 0xC6 }, 0, 0, 23 },
        { "IN B,(C)", { 0xED, 0x40 }, 0, 0, 11 },
        { "IN (C)", { 0xED, 0x70 }, 0, 0, 11 },
        { "OUT (C),B", { 0xED, 0x41 }, 0, 0, 12 },
        { "SBC HL,BC", { 0xED, 0x42 }, 0, 0, 15 },
        { "ADC HL,BC", { 0xED, 0x4A }, 0, 0, 15 },
        { "LD (nn),BC", { 0xED, 0x43, 0x00, 0x50 }, 0, 0, 20 },
        { "ED LD (nn),HL", { 0xED, 0x63, 0x00, 0x50 }, 0, 0, 20 },
        { "ED LD HL,(nn)", { 0xED, 0x6B, 0x00, 0x50 }, 0, 0, 20 },
        { "NEG", { 0xED, 0x44 }, 0, 0, 8 },
        { "RETN", { 0xED, 0x45 }, 0, 0, 14 },
        { "RETI", { 0xED, 0x4D }, 0, 0, 14 },
        { "IM 1", { 0xED, 0x56 }, 0, 0, 8 },
        { "LD I,A", { 0xED, 0x47 }, 0, 0, 9 },
        { "LD A,R", { 0xED, 0x5F }, 0, 0, 9 },
        { "RRD", { 0xED, 0x67 }, 0, 0, 18 },
        { "RLD", { 0xED, 0x6F }, 0, 0, 18 },
        { "LDI", { 0xED, 0xA0 }, 0, 1, 16 },
        { "CPI", { 0xED, 0xA1 }, 0, 1, 16 },
        { "INI", { 0xED, 0xA2 }, 0, 0x0100, 16 },
        { "OUTI", { 0xED, 0xA3 }, 0, 0x0100, 16 },
        { "ED without an instruction", { 0xED, 0x00 }, 0, 0, 8 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        program(c.code);
        cpu.setSp(0x8000);
        cpu.setReg16(HL, 0x4000);
        cpu.setReg16(IX, 0x4000);
        cpu.setReg16(IY, 0x4000);
        cpu.setReg16(BC, c.bc);
        setAF(0x00, c.flags);
        EXPECT_EQ(stepCycles(), c.cycles);
    }
}

} // namespace
} // namespace tumo
