// The Z80 instruction cycle and instruction set.
//
// Every instruction runs inside one function, the engine's loop. The registers
// and R stay in the processor; the loop keeps only its clock in locals: the
// cycle count, counted relative to where the loop next has to stop so that its
// test after each instruction is the sign of one number, the budget's end and
// where the current instruction began. The stop is the budget's end, or 0
// while an interrupt can be accepted (or only one instruction is to run),
// which sends the loop through its interrupt check and budget test.
//
// Plain RAM and ROM cells are loaded and stored in place. Before a handler is
// called, the clock goes out as far as the handler looks at it (its
// Memory::ProcessorUse), and after the call of a handler that may change the
// cycle count, the budget or the interrupt lines, the loop takes them back:
// a handler sees and may change the processor exactly as at that point of
// the instruction. R counts its fetches itself and is exact at every call.
//
// Decoding is a flat table per prefix: a switch, or for the unprefixed opcodes
// built with Clang a table of labels (see the dispatch macros below). The
// unprefixed table serves HL and, after a DD or FD prefix, IX or IY, so that
// every IX/IY form, the undocumented IXH/IXL/IYH/IYL ones included, comes from
// the same case as its HL form. A DD or FD before an opcode that has no HL, H,
// L or (HL) operand is a 4-T-state instruction of its own: PC goes back onto
// the second byte, which runs on the next cycle. Opcode groups that differ only
// in their registers or condition are templates over the opcode, so that each
// opcode's case works on its own registers without decoding them.
//
// T-states are added to the count as each instruction decodes, before its
// memory accesses (an index prefix's 4 with those of the opcode after it);
// conditional extras are added once the condition is known. Every instruction
// byte is read through its handler, in address order, even the displacement of
// a relative jump that is not taken.
//
// After each instruction one comparison decides whether the loop goes on: the
// count against a stop that is the end of the budget, or 0 while an interrupt
// can be accepted (or only one instruction is to run), which sends the loop
// through its interrupt check and budget test.
#include "core/Z80.h"

#include <array>
#include <utility>

namespace tumo {

namespace {

constexpr uint8_t S = Z80::flagS, Z = Z80::flagZ, Y = Z80::flagY, H = Z80::flagH, X = Z80::flagX, P = Z80::flagP,
                  N = Z80::flagN, C = Z80::flagC;

struct FlagTables {
    std::array<uint8_t, 256> sz53 {};     // S, Z and the X/Y copies of a result
    std::array<uint8_t, 256> sz53p {};    // the same plus even parity
    std::array<uint8_t, 256> sz {};       // S and Z alone
    std::array<uint8_t, 256> increment {}; // INC's flags but C, by result
    std::array<uint8_t, 256> decrement {}; // DEC's flags but C, by result
    // H, P/V and C of an 8-bit addition or subtraction by bits 4-8 of
    // left ^ right ^ result, the carries into bits 4, 7 and 8: H is the carry
    // into bit 4, C the carry out of bit 7, and overflow the carry into bit 7
    // differing from the carry out of it. The subtraction's entries carry N.
    std::array<uint8_t, 32> carriesAdd {};
    std::array<uint8_t, 32> carriesSub {};
};

constexpr FlagTables makeFlagTables()
{
    FlagTables tables;
    for (int v = 0; v < 256; ++v) {
        uint8_t flags = static_cast<uint8_t>(v & (S | Y | X));
        if (v == 0)
            flags |= Z;
        tables.sz53[v] = flags;
        tables.sz[v] = static_cast<uint8_t>(flags & (S | Z));
        int ones = 0;
        for (int b = 0; b < 8; ++b)
            ones += (v >> b) & 1;
        tables.sz53p[v] = static_cast<uint8_t>(flags | ((ones & 1) ? 0 : P));
        tables.increment[v] = static_cast<uint8_t>(flags | ((v & 0x0F) == 0 ? H : 0) | (v == 0x80 ? P : 0));
        tables.decrement[v] = static_cast<uint8_t>(flags | N | ((v & 0x0F) == 0x0F ? H : 0) | (v == 0x7F ? P : 0));
    }
    for (int carries = 0; carries < 32; ++carries) {
        const bool half = carries & 1, into7 = (carries >> 3) & 1, out7 = (carries >> 4) & 1;
        tables.carriesAdd[carries] = static_cast<uint8_t>((half ? H : 0) | (into7 != out7 ? P : 0) | (out7 ? C : 0));
        tables.carriesSub[carries] = static_cast<uint8_t>(tables.carriesAdd[carries] | N);
    }
    return tables;
}

constexpr FlagTables flagTables = makeFlagTables();
constexpr const std::array<uint8_t, 256>& sz53 = flagTables.sz53;
constexpr const std::array<uint8_t, 256>& sz53p = flagTables.sz53p;

// The carries of left + right = result (or the borrows of a subtraction) as
// an index into the carry tables; result may be negative or above 0xFF.
constexpr size_t carryIndex(int left, int right, int result)
{
    return static_cast<size_t>(((left ^ right ^ result) >> 4) & 0x1F);
}

// Opcodes that a DD or FD prefix changes: those with an HL, H, L or (HL) operand.
constexpr std::array<bool, 256> makeIndexOpcodes()
{
    std::array<bool, 256> table {};
    for (int op : { 0x09, 0x19, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x34,
                    0x35, 0x36, 0x39, 0xCB, 0xE1, 0xE3, 0xE5, 0xE9, 0xF9 })
        table[op] = true;
    for (int op = 0x40; op < 0xC0; ++op) {
        int source = op & 7, target = (op >> 3) & 7;
        bool sourceHl = source >= 4 && source <= 6;
        bool targetHl = op < 0x80 && target >= 4 && target <= 6;
        if (op != 0x76 && (sourceHl || targetHl))
            table[op] = true;
    }
    return table;
}

constexpr std::array<bool, 256> indexOpcodes = makeIndexOpcodes();

// Register codes of the opcodes, in their order B C D E H L (HL) A.
constexpr int codeB = 0, codeC = 1, codeD = 2, codeE = 3, codeH = 4, codeL = 5, codeMemory = 6, codeA = 7;

} // namespace

// The engine's functions must all be in line in its loop: one that is not
// would take the engine's address, and its clock would live in memory. Built
// with the address sanitizer, whose checks make the one function too large to
// compile in reasonable time and memory, they are left to the compiler.
#if defined(__SANITIZE_ADDRESS__)
#define TUMO_ENGINE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TUMO_ENGINE_SANITIZED 1
#endif
#endif
#if defined(TUMO_ENGINE_SANITIZED)
#define TUMO_ENGINE_INLINE inline
#else
#define TUMO_ENGINE_INLINE [[gnu::always_inline]] inline
#endif

class Z80::Engine {
public:
    TUMO_ENGINE_INLINE Engine(Z80& processor, Entry how)
        : cpu(processor)
        , entry(how)
        , callStart(static_cast<int64_t>(cycleCount))
    {
        load();
    }

    // Runs as the entry says, then leaves everything in the processor.
    TUMO_ENGINE_INLINE void go(uint8_t op)
    {
        if (entry != Entry::execute)
            op = fetchOpcode();
        executeMain<false>(op);
        save();
    }

private:
    // ------------------------------------------------------------ the clock, R and the stop

    // Before a handler call, and at the end: the cycle count, R, and the
    // budget as it stood when the instruction began, into the processor and
    // the clock.
    TUMO_ENGINE_INLINE void save()
    {
        cycleCount = static_cast<uint64_t>(tick + stop);
        callStart = startTick + stop;
        cycleBudget = limit - callStart;
    }

    // After a handler call: the clock and the interrupt lines as the handler
    // left them. The clock's locals are all set anew, so that none has to
    // survive the call in a host register.
    TUMO_ENGINE_INLINE void load()
    {
        limit = callStart + cycleBudget;
        stop = entry == Entry::run && !cpu.interruptPending() && !afterEi ? limit : 0;
        tick = static_cast<int64_t>(cycleCount) - stop;
        startTick = callStart - stop;
    }

    // Before a call of a handler that looks at the cycle count and changes none of the clock.
    TUMO_ENGINE_INLINE void saveClock() { cycleCount = static_cast<uint64_t>(tick + stop); }

    // The loop stops after the current instruction when its interrupt check
    // has work, when only one instruction is to run, or when the budget is
    // spent. The counts are kept relative to the stop, so that the loop's
    // test is the sign of one number.
    TUMO_ENGINE_INLINE void setStop(int64_t value)
    {
        tick += stop - value;
        startTick += stop - value;
        stop = value;
    }

    TUMO_ENGINE_INLINE void refreshStop()
    {
        setStop(entry == Entry::run && !cpu.interruptPending() && !afterEi ? limit : 0);
    }

    // After an instruction, once the stop is reached: the interrupt check (EI
    // delays acceptance by one instruction), then the budget. False when the
    // loop ends.
    TUMO_ENGINE_INLINE bool continueAfter()
    {
        if (entry == Entry::execute)
            return false;
        const uint8_t firstByte = afterEi ? 0xFB : 0x00;
        afterEi = false;
        if (cpu.interruptPending()) {
            save();
            cpu.checkInterrupts(firstByte);
            load();
        }
        if (entry == Entry::step || tick + stop >= limit) {
            startTick = tick;
            return false;
        }
        refreshStop();
        return true;
    }

    // ------------------------------------------------------------ memory and ports

    template <bool Fetch> TUMO_ENGINE_INLINE static uint8_t callRead(Memory* handler, uint32_t address)
    {
        const int at = static_cast<int>(address);
        return static_cast<uint8_t>(Fetch ? handler->fetch(at) : handler->read(at));
    }

    // A read through table; with Fetch, an opcode fetch.
    template <bool Fetch = false> TUMO_ENGINE_INLINE uint8_t readFrom(Memory* const* table, uint32_t address)
    {
        using Use = Memory::ProcessorUse;
        Memory* handler = table[address];
        if (const uint8_t* cells = handler->readCells) [[likely]]
            return cells[address & handler->readMask];
        // The levels in the order the machines meet them most.
        Use use = handler->processorUse;
        if (use == Use::readsRegisters)
            return callRead<Fetch>(handler, address);
        // A bank switch's read is its selected bank's handler's read.
        if (use == Use::bankSwitch) {
            handler = static_cast<MemoryBanks*>(handler)->readHandler(address);
            if (const uint8_t* cells = handler->readCells)
                return cells[address & handler->readMask];
            use = handler->processorUse;
        }
        if (use == Use::readsClock) {
            saveClock();
            return callRead<Fetch>(handler, address);
        }
        if (use == Use::readsRegisters)
            return callRead<Fetch>(handler, address);
        // Everything else, a bank switch in a bank among it.
        save();
        uint8_t value = callRead<Fetch>(handler, address);
        load();
        return value;
    }

    TUMO_ENGINE_INLINE void writeTo(Memory* const* table, uint32_t address, uint8_t value)
    {
        using Use = Memory::ProcessorUse;
        Memory* handler = table[address];
        if (uint8_t* cells = handler->writeCells) [[likely]] {
            cells[address & handler->writeMask] = value;
            return;
        }
        Use use = handler->processorUse;
        if (use == Use::readsRegisters) {
            handler->write(static_cast<int>(address), value);
            return;
        }
        if (use == Use::bankSwitch) {
            handler = static_cast<MemoryBanks*>(handler)->writeHandler(address);
            if (uint8_t* cells = handler->writeCells) {
                cells[address & handler->writeMask] = value;
                return;
            }
            use = handler->processorUse;
        }
        const int at = static_cast<int>(address);
        if (use == Use::readsRegisters) {
            handler->write(at, value);
        } else if (use == Use::readsClock) {
            saveClock();
            handler->write(at, value);
        } else {
            save();
            handler->write(at, value);
            load();
        }
    }

    TUMO_ENGINE_INLINE uint8_t read(uint16_t address) { return readFrom(cpu.tableStorage, address); }
    TUMO_ENGINE_INLINE void write(uint16_t address, uint8_t value)
    {
        writeTo(cpu.tableStorage + memoryEntries, address, value);
    }
    TUMO_ENGINE_INLINE uint8_t input(uint8_t port) { return readFrom(cpu.portSpace.readTable, port); }
    TUMO_ENGINE_INLINE void output(uint8_t port, uint8_t value) { writeTo(cpu.portSpace.writeTable, port, value); }

    TUMO_ENGINE_INLINE uint8_t fetchOpcode()
    {
        // The handler sees PC on the opcode's address; a handler that moves PC while
        // serving the fetch (trap, breakpoint) makes execution continue at its PC + 1.
        uint8_t op = readFrom<true>(cpu.tableStorage, pc());
        cpu.r.advance();
        ++pc();
        return op;
    }

    TUMO_ENGINE_INLINE uint8_t fetchByte()
    {
        // PC is already past the operand while it is read.
        uint16_t address = pc()++;
        return read(address);
    }

    TUMO_ENGINE_INLINE uint16_t fetchWord()
    {
        uint8_t low = fetchByte();
        return static_cast<uint16_t>(low | (fetchByte() << 8));
    }

    TUMO_ENGINE_INLINE uint16_t readWord(uint16_t address)
    {
        uint8_t low = read(address);
        return static_cast<uint16_t>(low | (read(static_cast<uint16_t>(address + 1)) << 8));
    }

    TUMO_ENGINE_INLINE void writeWord(uint16_t address, uint16_t value)
    {
        write(address, static_cast<uint8_t>(value));
        write(static_cast<uint16_t>(address + 1), static_cast<uint8_t>(value >> 8));
    }

    TUMO_ENGINE_INLINE void push(uint16_t value)
    {
        sp() = static_cast<uint16_t>(sp() - 2);
        writeWord(sp(), value);
    }

    TUMO_ENGINE_INLINE uint16_t pop()
    {
        uint16_t value = readWord(sp());
        sp() = static_cast<uint16_t>(sp() + 2);
        return value;
    }

    // ------------------------------------------------------------ registers

    TUMO_ENGINE_INLINE uint16_t& pc() { return cpu.regs[PC]; }
    TUMO_ENGINE_INLINE uint16_t& sp() { return cpu.regs[SP]; }
    TUMO_ENGINE_INLINE uint8_t& a() { return cpu.byte(2 * AF + 1); }
    TUMO_ENGINE_INLINE uint8_t& f() { return cpu.byte(2 * AF); }
    TUMO_ENGINE_INLINE uint16_t& bc() { return cpu.regs[BC]; }
    TUMO_ENGINE_INLINE uint16_t& de() { return cpu.regs[DE]; }
    TUMO_ENGINE_INLINE uint16_t& hl() { return cpu.regs[HL]; }
    TUMO_ENGINE_INLINE uint8_t& b() { return cpu.byte(2 * BC + 1); }
    TUMO_ENGINE_INLINE uint8_t c() { return cpu.byte(2 * BC); }

    // HL, or IX / IY in the table of an index prefix.
    template <bool Indexed> TUMO_ENGINE_INLINE uint16_t& hlOrIndex() { return Indexed ? *index : cpu.regs[HL]; }

    // The 8-bit register of an opcode's register code (not codeMemory); H and L
    // are the index register's halves in the table of an index prefix.
    template <bool Indexed, int Code> TUMO_ENGINE_INLINE uint8_t get8()
    {
        if constexpr (Code == codeA)
            return a();
        else if constexpr (Code == codeH || Code == codeL)
            return reinterpret_cast<uint8_t*>(&hlOrIndex<Indexed>())[Code == codeH ? 1 : 0];
        else
            return cpu.byte(Code == codeB ? 2 * BC + 1 : Code == codeC ? 2 * BC : Code == codeD ? 2 * DE + 1 : 2 * DE);
    }

    template <bool Indexed, int Code> TUMO_ENGINE_INLINE void set8(uint8_t value)
    {
        if constexpr (Code == codeA)
            a() = value;
        else if constexpr (Code == codeH || Code == codeL)
            reinterpret_cast<uint8_t*>(&hlOrIndex<Indexed>())[Code == codeH ? 1 : 0] = value;
        else
            cpu.byte(Code == codeB ? 2 * BC + 1 : Code == codeC ? 2 * BC : Code == codeD ? 2 * DE + 1 : 2 * DE)
                = value;
    }

    // The same for a register code known only at run time (the ED and indexed CB forms).
    TUMO_ENGINE_INLINE uint8_t get8(int code)
    {
        switch (code) {
        case codeB: return get8<false, codeB>();
        case codeC: return get8<false, codeC>();
        case codeD: return get8<false, codeD>();
        case codeE: return get8<false, codeE>();
        case codeH: return get8<false, codeH>();
        case codeL: return get8<false, codeL>();
        default: return a();
        }
    }

    TUMO_ENGINE_INLINE void set8(int code, uint8_t value)
    {
        switch (code) {
        case codeB: set8<false, codeB>(value); break;
        case codeC: set8<false, codeC>(value); break;
        case codeD: set8<false, codeD>(value); break;
        case codeE: set8<false, codeE>(value); break;
        case codeH: set8<false, codeH>(value); break;
        case codeL: set8<false, codeL>(value); break;
        case codeMemory: break;
        default: a() = value; break;
        }
    }

    // The register pair of bits 4-5 of an opcode: BC DE HL SP, HL standing for
    // the index register in the table of an index prefix.
    template <bool Indexed, int Code> TUMO_ENGINE_INLINE uint16_t getPair()
    {
        if constexpr (Code == 0)
            return bc();
        else if constexpr (Code == 1)
            return de();
        else if constexpr (Code == 2)
            return hlOrIndex<Indexed>();
        else
            return sp();
    }

    template <bool Indexed, int Code> TUMO_ENGINE_INLINE void setPair(uint16_t value)
    {
        if constexpr (Code == 0)
            bc() = value;
        else if constexpr (Code == 1)
            de() = value;
        else if constexpr (Code == 2)
            hlOrIndex<Indexed>() = value;
        else
            sp() = value;
    }

    TUMO_ENGINE_INLINE uint16_t getPair(int code)
    {
        switch (code) {
        case 0: return bc();
        case 1: return de();
        case 2: return hl();
        default: return sp();
        }
    }

    TUMO_ENGINE_INLINE void setPair(int code, uint16_t value)
    {
        switch (code) {
        case 0: bc() = value; break;
        case 1: de() = value; break;
        case 2: hl() = value; break;
        default: sp() = value; break;
        }
    }

    // Conditions in opcode order NZ Z NC C PO PE P M.
    template <int Code> TUMO_ENGINE_INLINE bool condition()
    {
        constexpr uint8_t tested = Code < 2 ? Z : Code < 4 ? C : Code < 6 ? P : S;
        return ((f() & tested) != 0) == ((Code & 1) != 0);
    }

    // ------------------------------------------------------------ arithmetic and logic

    TUMO_ENGINE_INLINE void add8(uint8_t value, uint8_t carry)
    {
        int left = a();
        int result = left + value + carry;
        f() = static_cast<uint8_t>(sz53[result & 0xFF] | flagTables.carriesAdd[carryIndex(left, value, result)]);
        a() = static_cast<uint8_t>(result);
    }

    TUMO_ENGINE_INLINE void sub8(uint8_t value, uint8_t carry)
    {
        int left = a();
        int result = left - value - carry;
        f() = static_cast<uint8_t>(sz53[result & 0xFF] | flagTables.carriesSub[carryIndex(left, value, result)]);
        a() = static_cast<uint8_t>(result);
    }

    TUMO_ENGINE_INLINE void compare8(uint8_t value)
    {
        int left = a();
        int result = left - value;
        f() = static_cast<uint8_t>(flagTables.sz[result & 0xFF] | (value & (X | Y))
                                   | flagTables.carriesSub[carryIndex(left, value, result)]);
    }

    // The eight accumulator operations in opcode order: ADD ADC SUB SBC AND XOR OR CP.
    template <int Operation> TUMO_ENGINE_INLINE void accumulate(uint8_t value)
    {
        if constexpr (Operation == 0)
            add8(value, 0);
        else if constexpr (Operation == 1)
            add8(value, f() & C);
        else if constexpr (Operation == 2)
            sub8(value, 0);
        else if constexpr (Operation == 3)
            sub8(value, f() & C);
        else if constexpr (Operation == 4) {
            a() &= value;
            f() = static_cast<uint8_t>(sz53p[a()] | H);
        } else if constexpr (Operation == 5) {
            a() ^= value;
            f() = sz53p[a()];
        } else if constexpr (Operation == 6) {
            a() |= value;
            f() = sz53p[a()];
        } else {
            compare8(value);
        }
    }

    TUMO_ENGINE_INLINE uint8_t inc8(uint8_t value)
    {
        uint8_t result = static_cast<uint8_t>(value + 1);
        f() = static_cast<uint8_t>((f() & C) | flagTables.increment[result]);
        return result;
    }

    TUMO_ENGINE_INLINE uint8_t dec8(uint8_t value)
    {
        uint8_t result = static_cast<uint8_t>(value - 1);
        f() = static_cast<uint8_t>((f() & C) | flagTables.decrement[result]);
        return result;
    }

    // The eight CB rotates and shifts in opcode order: RLC RRC RL RR SLA SRA SLL SRL.
    TUMO_ENGINE_INLINE uint8_t rotateShift(int operation, uint8_t value)
    {
        int result;
        int carry;
        switch (operation) {
        case 0: result = (value << 1) | (value >> 7); carry = value >> 7; break;
        case 1: result = (value >> 1) | (value << 7); carry = value & 1; break;
        case 2: result = (value << 1) | (f() & C); carry = value >> 7; break;
        case 3: result = (value >> 1) | ((f() & C) << 7); carry = value & 1; break;
        case 4: result = value << 1; carry = value >> 7; break;
        case 5: result = (value >> 1) | (value & 0x80); carry = value & 1; break;
        case 6: result = (value << 1) | 1; carry = value >> 7; break;
        default: result = value >> 1; carry = value & 1; break;
        }
        uint8_t byteResult = static_cast<uint8_t>(result);
        f() = static_cast<uint8_t>(sz53p[byteResult] | carry);
        return byteResult;
    }

    TUMO_ENGINE_INLINE void bit(int n, uint8_t value, uint8_t xy)
    {
        uint8_t flags = static_cast<uint8_t>((f() & C) | H | (xy & (X | Y)));
        if (value & (1 << n))
            flags |= (n == 7) ? S : 0;
        else
            flags |= Z | P;
        f() = flags;
    }

    TUMO_ENGINE_INLINE uint16_t add16(uint16_t left, uint16_t right)
    {
        int result = left + right;
        f() = static_cast<uint8_t>((f() & (S | Z | P)) | (((left ^ right ^ result) >> 8) & H) | ((result >> 16) & C)
                                 | ((result >> 8) & (X | Y)));
        return static_cast<uint16_t>(result);
    }

    TUMO_ENGINE_INLINE void adc16(uint16_t value)
    {
        int left = hl();
        int result = left + value + (f() & C);
        f() = static_cast<uint8_t>(((result >> 8) & (S | X | Y)) | ((result & 0xFFFF) ? 0 : Z)
                                 | (((left ^ value ^ result) >> 8) & H)
                                 | (((~(left ^ value) & (left ^ result)) & 0x8000) >> 13) | ((result >> 16) & C));
        hl() = static_cast<uint16_t>(result);
    }

    TUMO_ENGINE_INLINE void sbc16(uint16_t value)
    {
        int left = hl();
        int result = left - value - (f() & C);
        f() = static_cast<uint8_t>(((result >> 8) & (S | X | Y)) | ((result & 0xFFFF) ? 0 : Z)
                                 | (((left ^ value ^ result) >> 8) & H)
                                 | (((left ^ value) & (left ^ result) & 0x8000) >> 13) | ((result >> 16) & C) | N);
        hl() = static_cast<uint16_t>(result);
    }

    // Decimal adjust. The intermediate value is kept wider than a byte: its bit 8
    // sets the carry, which DAA never clears.
    TUMO_ENGINE_INLINE void daa()
    {
        int value = a();
        int low = value & 0x0F;
        uint8_t flags = f();
        if (flags & N) {
            bool high = (flags & C) || value > 0x99;
            if ((flags & H) || low > 9) {
                if (low > 5)
                    flags &= static_cast<uint8_t>(~H);
                value = (value - 6) & 0xFF;
            }
            if (high)
                value -= 0x160;
        } else {
            if ((flags & H) || low > 9) {
                flags = static_cast<uint8_t>((flags & ~H) | (low > 9 ? H : 0));
                value += 6;
            }
            if ((flags & C) || (value & 0x1F0) > 0x90)
                value += 0x60;
        }
        if (value & 0x100)
            flags |= C;
        a() = static_cast<uint8_t>(value);
        f() = static_cast<uint8_t>((flags & (H | N | C)) | sz53p[a()]);
    }

    // ------------------------------------------------------------ unprefixed and DD/FD opcodes

    // Adds an instruction's T-states; after an index prefix, the prefix's 4 come
    // with them, as no memory access lies between the two.
    template <bool Indexed> TUMO_ENGINE_INLINE void spend(int tstates) { tick += tstates + (Indexed ? 4 : 0); }

    // The address of the (HL) operand: HL, or IX/IY plus the displacement that
    // follows the opcode (which costs 8 T-states more).
    template <bool Indexed> TUMO_ENGINE_INLINE uint16_t memoryOperand()
    {
        if constexpr (Indexed) {
            int8_t displacement = static_cast<int8_t>(fetchByte());
            tick += 8;
            return static_cast<uint16_t>(*index + displacement);
        } else {
            return hl();
        }
    }

    TUMO_ENGINE_INLINE void jumpRelative()
    {
        int8_t displacement = static_cast<int8_t>(fetchByte());
        pc() = static_cast<uint16_t>(pc() + displacement);
    }

    // LD r,r', LD r,(HL), LD (HL),r and HALT: opcodes 0x40-0x7F.
    template <bool Indexed, int Op> TUMO_ENGINE_INLINE void load8()
    {
        constexpr int target = (Op >> 3) & 7, source = Op & 7;
        if constexpr (Op == 0x76) {
            spend<Indexed>(4);
            if (!cpu.interruptPending())
                --pc();
        } else if constexpr (source == codeMemory) {
            // Beside a memory operand H and L stay themselves after an index prefix.
            spend<Indexed>(7);
            set8<false, target>(read(memoryOperand<Indexed>()));
        } else if constexpr (target == codeMemory) {
            spend<Indexed>(7);
            uint16_t address = memoryOperand<Indexed>();
            write(address, get8<false, source>());
        } else {
            spend<Indexed>(4);
            set8<Indexed, target>(get8<Indexed, source>());
        }
    }

    // The accumulator operations on a register or (HL): opcodes 0x80-0xBF.
    template <bool Indexed, int Op> TUMO_ENGINE_INLINE void accumulateRegister()
    {
        constexpr int source = Op & 7;
        if constexpr (source == codeMemory) {
            spend<Indexed>(7);
            accumulate<(Op >> 3) & 7>(read(memoryOperand<Indexed>()));
        } else {
            spend<Indexed>(4);
            accumulate<(Op >> 3) & 7>(get8<Indexed, source>());
        }
    }

    // LD rr,nn, INC rr, DEC rr and ADD HL,rr on the pair Code.
    template <bool Indexed, int Code> TUMO_ENGINE_INLINE void loadPair()
    {
        spend<Indexed>(10);
        setPair<Indexed, Code>(fetchWord());
    }

    template <bool Indexed, int Code> TUMO_ENGINE_INLINE void incrementPair()
    {
        spend<Indexed>(6);
        setPair<Indexed, Code>(static_cast<uint16_t>(getPair<Indexed, Code>() + 1));
    }

    template <bool Indexed, int Code> TUMO_ENGINE_INLINE void decrementPair()
    {
        spend<Indexed>(6);
        setPair<Indexed, Code>(static_cast<uint16_t>(getPair<Indexed, Code>() - 1));
    }

    template <bool Indexed, int Code> TUMO_ENGINE_INLINE void addPair()
    {
        spend<Indexed>(11);
        setPair<Indexed, 2>(add16(getPair<Indexed, 2>(), getPair<Indexed, Code>()));
    }

    // INC r, DEC r and LD r,n (the (HL) forms have cases of their own).
    template <bool Indexed, int Op> TUMO_ENGINE_INLINE void incrementRegister()
    {
        spend<Indexed>(4);
        set8<Indexed, (Op >> 3) & 7>(inc8(get8<Indexed, (Op >> 3) & 7>()));
    }

    template <bool Indexed, int Op> TUMO_ENGINE_INLINE void decrementRegister()
    {
        spend<Indexed>(4);
        set8<Indexed, (Op >> 3) & 7>(dec8(get8<Indexed, (Op >> 3) & 7>()));
    }

    template <bool Indexed, int Op> TUMO_ENGINE_INLINE void loadImmediate()
    {
        spend<Indexed>(7);
        set8<Indexed, (Op >> 3) & 7>(fetchByte());
    }

    TUMO_ENGINE_INLINE void indexPrefix(uint16_t& reg)
    {
        uint8_t op = fetchOpcode();
        if (!indexOpcodes[op]) {
            // The prefix ran alone; the byte after it is fetched again as an instruction.
            tick += 4;
            --pc();
            return;
        }
        index = &reg;
        executeMain<true>(op);
    }

    template <bool Indexed> TUMO_ENGINE_INLINE void executeMain(uint8_t op);

    // ------------------------------------------------------------ CB opcodes

    // A CB operation on a register: rotate or shift, BIT, RES or SET.
    template <int Op> TUMO_ENGINE_INLINE void bitRegister()
    {
        constexpr int kind = Op >> 6, n = (Op >> 3) & 7, target = Op & 7;
        tick += 8;
        uint8_t value = get8<false, target>();
        if constexpr (kind == 0)
            set8<false, target>(rotateShift(n, value));
        else if constexpr (kind == 1)
            bit(n, value, value);
        else if constexpr (kind == 2)
            set8<false, target>(static_cast<uint8_t>(value & ~(1 << n)));
        else
            set8<false, target>(static_cast<uint8_t>(value | (1 << n)));
    }

    // The same on (HL): its T-states follow the operand read.
    template <int Op> TUMO_ENGINE_INLINE void bitMemory()
    {
        constexpr int kind = Op >> 6, n = (Op >> 3) & 7;
        uint16_t address = hl();
        uint8_t value = read(address);
        if constexpr (kind == 1) {
            tick += 12;
            bit(n, value, 0);
            return;
        }
        tick += 15;
        if constexpr (kind == 0)
            write(address, rotateShift(n, value));
        else if constexpr (kind == 2)
            write(address, static_cast<uint8_t>(value & ~(1 << n)));
        else
            write(address, static_cast<uint8_t>(value | (1 << n)));
    }

    TUMO_ENGINE_INLINE void executeCb(uint8_t op);

    // DD CB d op and FD CB d op: always on the memory operand; every operation but
    // BIT also copies its result into the register the low three bits select.
    TUMO_ENGINE_INLINE void executeIndexedCb(uint16_t address, uint8_t op)
    {
        int kind = op >> 6;
        int n = (op >> 3) & 7;
        int target = op & 7;
        uint8_t value = read(address);
        if (kind == 1) {
            tick += 16;
            bit(n, value, target == codeMemory ? 0 : value);
            return;
        }
        tick += 19;
        uint8_t result;
        switch (kind) {
        case 0: result = rotateShift(n, value); break;
        case 2: result = static_cast<uint8_t>(value & ~(1 << n)); break;
        default: result = static_cast<uint8_t>(value | (1 << n)); break;
        }
        write(address, result);
        set8(target, result);
    }

    // ------------------------------------------------------------ ED opcodes

    TUMO_ENGINE_INLINE uint8_t inputC()
    {
        uint8_t value = input(c());
        f() = static_cast<uint8_t>((f() & (C | X | Y)) | (sz53p[value] & ~(X | Y)));
        return value;
    }

    // LDI, LDD, and one pass of LDIR, LDDR. direction is +1 or -1.
    TUMO_ENGINE_INLINE void blockTransfer(int direction)
    {
        uint8_t value = read(hl());
        write(de(), value);
        hl() = static_cast<uint16_t>(hl() + direction);
        de() = static_cast<uint16_t>(de() + direction);
        --bc();
        int sum = a() + value;
        f() = static_cast<uint8_t>((f() & (S | Z | C)) | (bc() ? P : 0) | (sum & X) | ((sum << 4) & Y));
    }

    // The flags of CPI and CPD, and the closing flags of CPIR and CPDR, after the
    // compare with value (BC already decremented).
    TUMO_ENGINE_INLINE void compareFlags(uint8_t value)
    {
        int result = a() - value;
        int halfBorrow = (a() ^ value ^ result) & H;
        int adjusted = result - (halfBorrow ? 1 : 0);
        f() = static_cast<uint8_t>((f() & C) | N | (sz53[result & 0xFF] & (S | Z)) | halfBorrow | (bc() ? P : 0)
                                 | (adjusted & X) | ((adjusted << 4) & Y));
    }

    // One compare step of CPI, CPD, CPIR, CPDR; direction is +1 or -1.
    TUMO_ENGINE_INLINE uint8_t compareStep(int direction)
    {
        uint8_t value = read(hl());
        hl() = static_cast<uint16_t>(hl() + direction);
        --bc();
        return value;
    }

    TUMO_ENGINE_INLINE void executeEd(uint8_t op);

    // ------------------------------------------------------------ state

    Z80& cpu;
    const Entry entry;
    uint16_t* index = nullptr; // IX or IY in the table of an index prefix

    // The cycle count is tick + stop, and the count where the current
    // instruction began startTick + stop; the loop goes on while tick < 0.
    int64_t tick = 0;
    int64_t startTick = 0;
    int64_t stop = 0;          // limit, or 0 while each instruction must end in the check
    int64_t limit = 0;         // the cycle count where the budget runs out
    int64_t callStart;         // where the instruction began, kept over a handler call
    bool afterEi = false;      // the instruction that just ran was EI
};

// Opcode dispatch of the unprefixed table. OP(hh) opens the handler of opcode
// 0xhh, NEXT ends a handler. Built with Clang, every handler of the loop ends in
// its own jump through a table of label addresses to the next opcode's handler
// (threaded dispatch), so that each jump is predicted from the handler it
// leaves. GCC merges those tails into one jump again, and with tail merging
// turned off the threaded form ran at 0.90 of GCC's switch, which compiles to
// one jump table; GCC and every other compiler therefore take the switch, with
// the run loop going round it. The table of an index prefix runs one
// instruction and returns.
#if defined(__clang__)
#define LABELS16(h)                                                                                             \
    &&op_##h##0, &&op_##h##1, &&op_##h##2, &&op_##h##3, &&op_##h##4, &&op_##h##5, &&op_##h##6, &&op_##h##7,     \
        &&op_##h##8, &&op_##h##9, &&op_##h##A, &&op_##h##B, &&op_##h##C, &&op_##h##D, &&op_##h##E, &&op_##h##F
#define OP(h) op_##h:
#define DISPATCH_BEGIN                                                                                          \
    static const void* const dispatch[256]                                                                      \
        = { LABELS16(0), LABELS16(1), LABELS16(2), LABELS16(3), LABELS16(4), LABELS16(5), LABELS16(6),          \
            LABELS16(7), LABELS16(8), LABELS16(9), LABELS16(A), LABELS16(B), LABELS16(C), LABELS16(D),          \
            LABELS16(E), LABELS16(F) };                                                                         \
    goto* dispatch[op];                                                                                         \
    {
#define DISPATCH_END                                                                                            \
    }                                                                                                           \
    [[maybe_unused]] afterInstruction:                                                                          \
    if (!continueAfter())                                                                                       \
        return;                                                                                                 \
    startTick = tick;                                                                                           \
    op = fetchOpcode();                                                                                         \
    goto* dispatch[op];
#define NEXT                                                                                                    \
    {                                                                                                           \
        if constexpr (!Indexed) {                                                                               \
            if (tick >= 0) [[unlikely]]                                                                         \
                goto afterInstruction;                                                                          \
            startTick = tick;                                                                                   \
            op = fetchOpcode();                                                                                 \
            goto* dispatch[op];                                                                                 \
        }                                                                                                       \
        return;                                                                                                 \
    }
#else
#define OP(h) case 0x##h:
#define DISPATCH_BEGIN                                                                                          \
    [[maybe_unused]] next:                                                                                      \
    switch (op) {
#define DISPATCH_END                                                                                            \
    }                                                                                                           \
    if constexpr (!Indexed) {                                                                                   \
        if (tick >= 0) [[unlikely]]                                                                             \
            if (!continueAfter())                                                                               \
                return;                                                                                         \
        startTick = tick;                                                                                       \
        op = fetchOpcode();                                                                                     \
        goto next;                                                                                              \
    }
#define NEXT break
#endif
// Eight opcodes 0xh0-0xh7 and 0xh8-0xhF, each as CASE(hh).
#define EACH_LOW(h, CASE) CASE(h##0) CASE(h##1) CASE(h##2) CASE(h##3) CASE(h##4) CASE(h##5) CASE(h##6) CASE(h##7)
#define EACH_HIGH(h, CASE) CASE(h##8) CASE(h##9) CASE(h##A) CASE(h##B) CASE(h##C) CASE(h##D) CASE(h##E) CASE(h##F)
#define LOAD8(hh) OP(hh) load8<Indexed, 0x##hh>(); NEXT;
#define ACCUMULATE(hh) OP(hh) accumulateRegister<Indexed, 0x##hh>(); NEXT;

template <bool Indexed>
void Z80::Engine::executeMain(uint8_t op)
{
    // As the run loop, the cycle goes round in here: the next opcode is fetched
    // and dispatched without a call and a return per instruction.
    DISPATCH_BEGIN
    OP(00) spend<Indexed>(4); NEXT;                                                      // NOP
#define PAIR_CASE(hh, operation) OP(hh) operation<Indexed, (0x##hh >> 4) & 3>(); NEXT;
#define PAIR_CASES(operation, a, b, c, d)                                                                       \
    PAIR_CASE(a, operation) PAIR_CASE(b, operation) PAIR_CASE(c, operation) PAIR_CASE(d, operation)
#define REGISTER_CASE(hh, operation) OP(hh) operation<Indexed, 0x##hh>(); NEXT;
#define REGISTER_CASES(operation, a, b, c, d, e, g, h)                                                          \
    REGISTER_CASE(a, operation) REGISTER_CASE(b, operation) REGISTER_CASE(c, operation)                         \
    REGISTER_CASE(d, operation) REGISTER_CASE(e, operation) REGISTER_CASE(g, operation) REGISTER_CASE(h, operation)
    PAIR_CASES(loadPair, 01, 11, 21, 31)                                                 // LD rr,nn
    PAIR_CASES(incrementPair, 03, 13, 23, 33)                                            // INC rr
    PAIR_CASES(decrementPair, 0B, 1B, 2B, 3B)                                            // DEC rr
    PAIR_CASES(addPair, 09, 19, 29, 39)                                                  // ADD HL,rr
    REGISTER_CASES(incrementRegister, 04, 0C, 14, 1C, 24, 2C, 3C)                        // INC r
    REGISTER_CASES(decrementRegister, 05, 0D, 15, 1D, 25, 2D, 3D)                        // DEC r
    REGISTER_CASES(loadImmediate, 06, 0E, 16, 1E, 26, 2E, 3E)                            // LD r,n
#undef PAIR_CASE
#undef PAIR_CASES
#undef REGISTER_CASE
#undef REGISTER_CASES
    OP(02) spend<Indexed>(7); write(bc(), a()); NEXT;                                      // LD (BC),A
    OP(12) spend<Indexed>(7); write(de(), a()); NEXT;                                      // LD (DE),A
    OP(07) {                                                                             // RLCA
        spend<Indexed>(4);
        uint8_t value = a();
        a() = static_cast<uint8_t>((value << 1) | (value >> 7));
        f() = static_cast<uint8_t>((f() & (S | Z | P)) | (a() & (X | Y)) | (value >> 7));
        NEXT;
    }
    OP(0F) {                                                                             // RRCA
        spend<Indexed>(4);
        uint8_t value = a();
        a() = static_cast<uint8_t>((value >> 1) | (value << 7));
        f() = static_cast<uint8_t>((f() & (S | Z | P)) | (a() & (X | Y)) | (value & 1));
        NEXT;
    }
    OP(17) {                                                                             // RLA
        spend<Indexed>(4);
        uint8_t value = a();
        a() = static_cast<uint8_t>((value << 1) | (f() & C));
        f() = static_cast<uint8_t>((f() & (S | Z | P)) | (a() & (X | Y)) | (value >> 7));
        NEXT;
    }
    OP(1F) {                                                                             // RRA
        spend<Indexed>(4);
        uint8_t value = a();
        a() = static_cast<uint8_t>((value >> 1) | ((f() & C) << 7));
        f() = static_cast<uint8_t>((f() & (S | Z | P)) | (a() & (X | Y)) | (value & 1));
        NEXT;
    }
    OP(08) spend<Indexed>(4); std::swap(cpu.regs[AF], cpu.regs[AF2]); NEXT;            // EX AF,AF'
    OP(0A) spend<Indexed>(7); a() = read(bc()); NEXT;                                      // LD A,(BC)
    OP(1A) spend<Indexed>(7); a() = read(de()); NEXT;                                      // LD A,(DE)
    OP(10)                                                                               // DJNZ e
        --b();
        if (b()) {
            spend<Indexed>(13);
            jumpRelative();
        } else {
            spend<Indexed>(8);
            fetchByte();
        }
        NEXT;
    OP(18) spend<Indexed>(12); jumpRelative(); NEXT;                                     // JR e
#define JUMP_RELATIVE_IF(hh)                                                                                    \
    OP(hh)                                                                                                      \
    if (condition<(0x##hh >> 3) & 3>()) {                                                                       \
        spend<Indexed>(12);                                                                                     \
        jumpRelative();                                                                                         \
    } else {                                                                                                    \
        spend<Indexed>(7);                                                                                      \
        fetchByte();                                                                                            \
    }                                                                                                           \
    NEXT;
    JUMP_RELATIVE_IF(20) JUMP_RELATIVE_IF(28) JUMP_RELATIVE_IF(30) JUMP_RELATIVE_IF(38)  // JR cc,e
#undef JUMP_RELATIVE_IF
    OP(22) {                                                                             // LD (nn),HL
        spend<Indexed>(16);
        uint16_t address = fetchWord();
        writeWord(address, hlOrIndex<Indexed>());
        NEXT;
    }
    OP(2A) spend<Indexed>(16); hlOrIndex<Indexed>() = readWord(fetchWord()); NEXT;      // LD HL,(nn)
    OP(27) spend<Indexed>(4); daa(); NEXT;                                               // DAA
    OP(2F)                                                                               // CPL
        spend<Indexed>(4);
        a() = static_cast<uint8_t>(~a());
        f() = static_cast<uint8_t>((f() & (S | Z | P | C)) | H | N | (a() & (X | Y)));
        NEXT;
    OP(32) {                                                                             // LD (nn),A
        spend<Indexed>(13);
        uint16_t address = fetchWord();
        write(address, a());
        NEXT;
    }
    OP(3A) spend<Indexed>(13); a() = read(fetchWord()); NEXT;                              // LD A,(nn)
    OP(34) {                                                                             // INC (HL)
        spend<Indexed>(11);
        uint16_t address = memoryOperand<Indexed>();
        write(address, inc8(read(address)));
        NEXT;
    }
    OP(35) {                                                                             // DEC (HL)
        spend<Indexed>(11);
        uint16_t address = memoryOperand<Indexed>();
        write(address, dec8(read(address)));
        NEXT;
    }
    OP(36) {                                                                             // LD (HL),n
        if constexpr (Indexed) {
            spend<Indexed>(15);
            int8_t displacement = static_cast<int8_t>(fetchByte());
            uint16_t address = static_cast<uint16_t>(*index + displacement);
            write(address, fetchByte());
        } else {
            spend<Indexed>(10);
            uint8_t value = fetchByte();
            write(hl(), value);
        }
        NEXT;
    }
    OP(37)                                                                               // SCF
        spend<Indexed>(4);
        f() = static_cast<uint8_t>((f() & (S | Z | P)) | C | (a() & (X | Y)));
        NEXT;
    OP(3F)                                                                               // CCF
        spend<Indexed>(4);
        f() = static_cast<uint8_t>((f() & (S | Z | P)) | ((f() & C) ? H : C) | (a() & (X | Y)));
        NEXT;

    EACH_LOW(4, LOAD8) EACH_HIGH(4, LOAD8) EACH_LOW(5, LOAD8) EACH_HIGH(5, LOAD8)       // LD r,r', HALT
    EACH_LOW(6, LOAD8) EACH_HIGH(6, LOAD8) EACH_LOW(7, LOAD8) EACH_HIGH(7, LOAD8)
    EACH_LOW(8, ACCUMULATE) EACH_HIGH(8, ACCUMULATE) EACH_LOW(9, ACCUMULATE)             // ADD ... CP r
    EACH_HIGH(9, ACCUMULATE) EACH_LOW(A, ACCUMULATE) EACH_HIGH(A, ACCUMULATE)
    EACH_LOW(B, ACCUMULATE) EACH_HIGH(B, ACCUMULATE)
    OP(C6) spend<Indexed>(7); accumulate<0>(fetchByte()); NEXT;                          // ADD ... CP n
    OP(CE) spend<Indexed>(7); accumulate<1>(fetchByte()); NEXT;
    OP(D6) spend<Indexed>(7); accumulate<2>(fetchByte()); NEXT;
    OP(DE) spend<Indexed>(7); accumulate<3>(fetchByte()); NEXT;
    OP(E6) spend<Indexed>(7); accumulate<4>(fetchByte()); NEXT;
    OP(EE) spend<Indexed>(7); accumulate<5>(fetchByte()); NEXT;
    OP(F6) spend<Indexed>(7); accumulate<6>(fetchByte()); NEXT;
    OP(FE) spend<Indexed>(7); accumulate<7>(fetchByte()); NEXT;

#define RETURN_IF(hh)                                                                                           \
    OP(hh)                                                                                                      \
    if (condition<(0x##hh >> 3) & 7>()) {                                                                       \
        spend<Indexed>(11);                                                                                     \
        pc() = pop();                                                                                             \
    } else {                                                                                                    \
        spend<Indexed>(5);                                                                                      \
    }                                                                                                           \
    NEXT;
    RETURN_IF(C0) RETURN_IF(C8) RETURN_IF(D0) RETURN_IF(D8)                              // RET cc
    RETURN_IF(E0) RETURN_IF(E8) RETURN_IF(F0) RETURN_IF(F8)
#undef RETURN_IF
    OP(C9) spend<Indexed>(10); pc() = pop(); NEXT;                                         // RET
    OP(C1) spend<Indexed>(10); bc() = pop(); NEXT;                                       // POP rr
    OP(D1) spend<Indexed>(10); de() = pop(); NEXT;
    OP(E1) spend<Indexed>(10); hlOrIndex<Indexed>() = pop(); NEXT;
    OP(F1) spend<Indexed>(10); cpu.regs[AF] = pop(); NEXT;
    OP(C5) spend<Indexed>(11); push(bc()); NEXT;                                         // PUSH rr
    OP(D5) spend<Indexed>(11); push(de()); NEXT;
    OP(E5) spend<Indexed>(11); push(hlOrIndex<Indexed>()); NEXT;
    OP(F5) spend<Indexed>(11); push(cpu.regs[AF]); NEXT;
#define JUMP_IF(hh)                                                                                             \
    OP(hh) {                                                                                                    \
        spend<Indexed>(10);                                                                                     \
        uint16_t target = fetchWord();                                                                          \
        if (condition<(0x##hh >> 3) & 7>())                                                                     \
            pc() = target;                                                                                        \
        NEXT;                                                                                                   \
    }
    JUMP_IF(C2) JUMP_IF(CA) JUMP_IF(D2) JUMP_IF(DA)                                      // JP cc,nn
    JUMP_IF(E2) JUMP_IF(EA) JUMP_IF(F2) JUMP_IF(FA)
#undef JUMP_IF
    OP(C3) spend<Indexed>(10); pc() = fetchWord(); NEXT;                                   // JP nn
#define CALL_IF(hh)                                                                                             \
    OP(hh) {                                                                                                    \
        uint16_t target = fetchWord();                                                                          \
        if (condition<(0x##hh >> 3) & 7>()) {                                                                   \
            spend<Indexed>(17);                                                                                 \
            push(pc());                                                                                           \
            pc() = target;                                                                                        \
        } else {                                                                                                \
            spend<Indexed>(10);                                                                                 \
        }                                                                                                       \
        NEXT;                                                                                                   \
    }
    CALL_IF(C4) CALL_IF(CC) CALL_IF(D4) CALL_IF(DC)                                      // CALL cc,nn
    CALL_IF(E4) CALL_IF(EC) CALL_IF(F4) CALL_IF(FC)
#undef CALL_IF
    OP(CD) {                                                                             // CALL nn
        spend<Indexed>(17);
        uint16_t target = fetchWord();
        push(pc());
        pc() = target;
        NEXT;
    }
#define RESTART(hh) OP(hh) spend<Indexed>(11); push(pc()); pc() = 0x##hh & 0x38; NEXT;
    RESTART(C7) RESTART(CF) RESTART(D7) RESTART(DF)                                      // RST p
    RESTART(E7) RESTART(EF) RESTART(F7) RESTART(FF)
#undef RESTART
    OP(CB) if constexpr (Indexed) {
            // DD CB d op: the displacement comes before the final opcode byte;
            // the operation's T-states follow its operand read.
            spend<Indexed>(0);
            int8_t displacement = static_cast<int8_t>(fetchByte());
            uint8_t operation = fetchByte();
            executeIndexedCb(static_cast<uint16_t>(*index + displacement), operation);
        } else {
            executeCb(fetchOpcode());
        }
        NEXT;
    OP(D3) {                                                                             // OUT (n),A
        spend<Indexed>(11);
        uint8_t port = fetchByte();
        output(port, a());
        NEXT;
    }
    OP(DB) spend<Indexed>(10); a() = input(fetchByte()); NEXT;                             // IN A,(n)
    OP(D9)                                                                               // EXX
        spend<Indexed>(4);
        std::swap(cpu.regs[BC], cpu.regs[BC2]);
        std::swap(cpu.regs[DE], cpu.regs[DE2]);
        std::swap(cpu.regs[HL], cpu.regs[HL2]);
        NEXT;
    // After an index prefix none of these three is reached: the prefix runs alone.
    OP(DD) if constexpr (!Indexed) indexPrefix(cpu.regs[IX]); NEXT;
    OP(FD) if constexpr (!Indexed) indexPrefix(cpu.regs[IY]); NEXT;
    OP(ED) if constexpr (!Indexed) executeEd(fetchOpcode()); NEXT;
    OP(E3) {                                                                             // EX (SP),HL
        spend<Indexed>(19);
        uint16_t value = readWord(sp());
        writeWord(sp(), hlOrIndex<Indexed>());
        hlOrIndex<Indexed>() = value;
        NEXT;
    }
    OP(E9) spend<Indexed>(4); pc() = hlOrIndex<Indexed>(); NEXT;                           // JP (HL)
    OP(EB) spend<Indexed>(4); std::swap(de(), hl()); NEXT;                               // EX DE,HL
    OP(F3) spend<Indexed>(4); cpu.iff1 = cpu.iff2 = 0; refreshStop(); NEXT;             // DI
    OP(FB) spend<Indexed>(4); cpu.iff1 = cpu.iff2 = 1; afterEi = true; setStop(0); NEXT; // EI
    OP(F9) spend<Indexed>(6); sp() = hlOrIndex<Indexed>(); NEXT;                           // LD SP,HL
    DISPATCH_END
}

#undef LABELS16
#undef OP
#undef DISPATCH_BEGIN
#undef DISPATCH_END
#undef NEXT
#undef LOAD8
#undef ACCUMULATE

// ---------------------------------------------------------------- CB opcodes

#define BIT_OPERATION(hh)                                                                                       \
    case 0x##hh:                                                                                                \
        if constexpr ((0x##hh & 7) == codeMemory)                                                               \
            bitMemory<0x##hh>();                                                                                \
        else                                                                                                    \
            bitRegister<0x##hh>();                                                                              \
        return;

inline void Z80::Engine::executeCb(uint8_t op)
{
    switch (op) {
    EACH_LOW(0, BIT_OPERATION) EACH_HIGH(0, BIT_OPERATION) EACH_LOW(1, BIT_OPERATION) EACH_HIGH(1, BIT_OPERATION)
    EACH_LOW(2, BIT_OPERATION) EACH_HIGH(2, BIT_OPERATION) EACH_LOW(3, BIT_OPERATION) EACH_HIGH(3, BIT_OPERATION)
    EACH_LOW(4, BIT_OPERATION) EACH_HIGH(4, BIT_OPERATION) EACH_LOW(5, BIT_OPERATION) EACH_HIGH(5, BIT_OPERATION)
    EACH_LOW(6, BIT_OPERATION) EACH_HIGH(6, BIT_OPERATION) EACH_LOW(7, BIT_OPERATION) EACH_HIGH(7, BIT_OPERATION)
    EACH_LOW(8, BIT_OPERATION) EACH_HIGH(8, BIT_OPERATION) EACH_LOW(9, BIT_OPERATION) EACH_HIGH(9, BIT_OPERATION)
    EACH_LOW(A, BIT_OPERATION) EACH_HIGH(A, BIT_OPERATION) EACH_LOW(B, BIT_OPERATION) EACH_HIGH(B, BIT_OPERATION)
    EACH_LOW(C, BIT_OPERATION) EACH_HIGH(C, BIT_OPERATION) EACH_LOW(D, BIT_OPERATION) EACH_HIGH(D, BIT_OPERATION)
    EACH_LOW(E, BIT_OPERATION) EACH_HIGH(E, BIT_OPERATION) EACH_LOW(F, BIT_OPERATION) EACH_HIGH(F, BIT_OPERATION)
    }
}

#undef BIT_OPERATION
#undef EACH_LOW
#undef EACH_HIGH

// ---------------------------------------------------------------- ED opcodes

inline void Z80::Engine::executeEd(uint8_t op)
{
    if (op >= 0x40 && op < 0x80) {
        int y = (op >> 3) & 7;
        int pairCode = (op >> 4) & 3;
        switch (op & 7) {
        case 0: {                                                                            // IN r,(C)
            tick += 11;
            uint8_t value = inputC();
            set8(y, value);
            return;
        }
        case 1:                                                                              // OUT (C),r
            tick += 12;
            output(c(), y == codeMemory ? 0 : get8(y));
            return;
        case 2:                                                                              // SBC/ADC HL,rr
            tick += 15;
            if (op & 0x08)
                adc16(getPair(pairCode));
            else
                sbc16(getPair(pairCode));
            return;
        case 3:                                                                              // LD (nn),rr / LD rr,(nn)
            tick += 20;
            if (op & 0x08) {
                setPair(pairCode, readWord(fetchWord()));
            } else {
                uint16_t address = fetchWord();
                writeWord(address, getPair(pairCode));
            }
            return;
        case 4: {                                                                            // NEG
            tick += 8;
            uint8_t value = a();
            a() = 0;
            sub8(value, 0);
            return;
        }
        case 5:                                                                              // RETN, RETI
            tick += 14;
            if (op == 0x45) {
                cpu.iff1 = cpu.iff2;
                refreshStop();
            }
            pc() = pop();
            return;
        case 6:                                                                              // IM
            tick += 8;
            switch (y) {
            case 0: case 4: cpu.im = 0; break;
            case 2: case 6: cpu.im = 1; break;
            case 3: case 7: cpu.im = 2; break;
            default: break;  // ED 4E and ED 6E do nothing
            }
            return;
        default:
            break;
        }
        switch (op) {
        case 0x47: tick += 9; cpu.i = a(); return;                                              // LD I,A
        case 0x4F:                                                                           // LD R,A
            tick += 9;
            cpu.r = a();
            return;
        case 0x57: case 0x5F:                                                                // LD A,I / LD A,R
            tick += 9;
            a() = op == 0x57 ? cpu.i : static_cast<uint8_t>(cpu.r);
            f() = static_cast<uint8_t>((f() & C) | sz53[a()] | (cpu.iff2 ? P : 0));
            return;
        case 0x67: case 0x6F: {                                                              // RRD / RLD
            tick += 18;
            uint8_t value = read(hl());
            uint8_t accumulator = a();
            if (op == 0x67) {
                write(hl(), static_cast<uint8_t>((accumulator << 4) | (value >> 4)));
                a() = static_cast<uint8_t>((accumulator & 0xF0) | (value & 0x0F));
            } else {
                write(hl(), static_cast<uint8_t>((value << 4) | (accumulator & 0x0F)));
                a() = static_cast<uint8_t>((accumulator & 0xF0) | (value >> 4));
            }
            f() = static_cast<uint8_t>((f() & C) | sz53p[a()]);
            return;
        }
        default:
            tick += 8;  // ED 77 and ED 7F do nothing
            return;
        }
    }

    switch (op) {
    case 0xA0: tick += 16; blockTransfer(+1); return;                                        // LDI
    case 0xA8: tick += 16; blockTransfer(-1); return;                                        // LDD
    case 0xA1: tick += 16; compareFlags(compareStep(+1)); return;                            // CPI
    case 0xA9: tick += 16; compareFlags(compareStep(-1)); return;                            // CPD
    case 0xB0: case 0xB8: {                                                                  // LDIR, LDDR
        // One byte per pass and a closing pass once BC is 0: BC = 0 at the start
        // moves nothing.
        uint8_t& last = op == 0xB0 ? lastLdirByte : lastLddrByte;
        if (bc() == 0) {
            tick += 16;
            int sum = a() + last;
            f() = static_cast<uint8_t>((f() & (S | Z | C)) | (sum & X) | ((sum << 4) & Y));
            return;
        }
        tick += 21;
        int direction = op == 0xB0 ? 1 : -1;
        uint8_t value = read(hl());
        last = value;
        write(de(), value);
        hl() = static_cast<uint16_t>(hl() + direction);
        de() = static_cast<uint16_t>(de() + direction);
        --bc();
        pc() = static_cast<uint16_t>(pc() - 2);
        return;
    }
    case 0xB1: case 0xB9: {                                                                  // CPIR, CPDR
        // The whole search is one instruction; BC = 0 at the start searches 65,536 bytes.
        // Each pass but the last costs 21 T-states, the last 16, each added
        // after the pass's read.
        int direction = op == 0xB1 ? 1 : -1;
        uint8_t value = compareStep(direction);
        while (bc() != 0 && a() != value) {
            tick += 21;
            value = compareStep(direction);
        }
        tick += 16;
        compareFlags(value);
        return;
    }
    case 0xA2: case 0xAA: {                                                                  // INI, IND
        tick += 16;
        uint8_t value = input(c());
        write(hl(), value);
        hl() = static_cast<uint16_t>(hl() + (op == 0xA2 ? 1 : -1));
        --b();
        f() = static_cast<uint8_t>((f() & ~Z) | N | (b() ? 0 : Z));
        return;
    }
    case 0xA3: case 0xAB: {                                                                  // OUTI, OUTD
        tick += 16;
        uint8_t value = read(hl());
        --b();
        output(c(), value);
        hl() = static_cast<uint16_t>(hl() + (op == 0xA3 ? 1 : -1));
        f() = static_cast<uint8_t>((f() & ~Z) | N | (b() ? 0 : Z));
        return;
    }
    case 0xB2: case 0xBA: case 0xB3: case 0xBB: {                                            // INIR, INDR, OTIR, OTDR
        if (b() == 0) {
            tick += 16;
            f() |= Z | N;
            return;
        }
        tick += 21;
        // B counts down before an output and after an input, as in OUTI and INI.
        if (op & 1) {
            uint8_t value = read(hl());
            --b();
            output(c(), value);
        } else {
            uint8_t value = input(c());
            write(hl(), value);
            --b();
        }
        hl() = static_cast<uint16_t>(hl() + ((op & 0x08) ? -1 : 1));
        pc() = static_cast<uint16_t>(pc() - 2);
        return;
    }
    default:
        tick += 8;  // every other ED opcode, the reserved emulator traps among them
        return;
    }
}

#undef TUMO_ENGINE_INLINE
#undef TUMO_ENGINE_SANITIZED

// ---------------------------------------------------------------- the processor

Z80::Z80() : portSpace(0x100)
{
    cycleCount = 0;
    reset();
}

void Z80::reset()
{
    regs[PC] = 0;
    regs[SP] = 0xFFFF;
    regs[AF] = 0xFFFF;
    i = 0;
    r = 0;
    iff1 = iff2 = 0;
    im = 0;
    nmiLine = nmiTaken = intLine = 0;
}

void Z80::runEngine(Entry entry, uint8_t opcode)
{
    Engine engine(*this, entry);
    engine.go(opcode);
}

int Z80::run(int32_t cycles)
{
    cycleBudget += cycles;
    runEngine(Entry::run, 0);
    return 0;
}

void Z80::step()
{
    runEngine(Entry::step, 0);
}

void Z80::execute(uint8_t opcode)
{
    runEngine(Entry::execute, opcode);
    if (nmiLine | intLine)
        checkInterrupts(opcode);
}

uint16_t Z80::readWord(uint16_t address)
{
    uint8_t low = readByte(address);
    return static_cast<uint16_t>(low | (readByte(static_cast<uint16_t>(address + 1)) << 8));
}

void Z80::writeWord(uint16_t address, uint16_t value)
{
    write(address, static_cast<uint8_t>(value));
    write(static_cast<uint16_t>(address + 1), static_cast<uint8_t>(value >> 8));
}

void Z80::push(uint16_t value)
{
    regs[SP] = static_cast<uint16_t>(regs[SP] - 2);
    writeWord(regs[SP], value);
}

void Z80::checkInterrupts(uint8_t firstByte)
{
    if (nmiLine && !nmiTaken) {
        r.advance();
        push(regs[PC]);
        iff2 = iff1;
        iff1 = 0;
        regs[PC] = 0x0066;
        cycleCount += 11;
        nmiTaken = 1;
        return;
    }
    // EI delays acceptance by one instruction.
    if (!intLine || !iff1 || firstByte == 0xFB)
        return;
    r.advance();
    iff1 = iff2 = 0;
    switch (im) {
    case 0:
        runEngine(Entry::execute, busByte);
        cycleCount += 13;
        break;
    case 1:
        push(regs[PC]);
        regs[PC] = 0x0038;
        cycleCount += 13;
        break;
    default:
        push(regs[PC]);
        regs[PC] = readWord(static_cast<uint16_t>(i << 8 | busByte));
        cycleCount += 19;
        intLine = 0;
        break;
    }
}

} // namespace tumo
