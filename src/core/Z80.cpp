// The Z80 instruction cycle and instruction set.
//
// Decoding is a flat table per prefix: a switch, or for the unprefixed opcodes
// built with Clang a table of labels (see the dispatch macros below). The
// unprefixed table is one template over the register that stands for HL: HL
// itself, or IX / IY after a DD / FD prefix, so that every IX/IY form, the
// undocumented IXH/IXL/IYH/IYL ones included, comes from the same case as its
// HL form. A DD or FD before an opcode that has no HL, H, L or (HL) operand is
// a 4-T-state instruction of its own: PC goes back onto the second byte, which
// runs on the next cycle.
//
// run() goes round inside the unprefixed table (its Loop form), one instruction
// after another while the budget lasts; step() and the interrupt response run
// one instruction through the plain form.
//
// T-states are added to cycleCount as each instruction decodes, before its
// memory accesses (an index prefix's 4 with those of the opcode after it);
// conditional extras are added once the condition is known.
// Every instruction byte is read through its handler, in address order, even
// the displacement of a relative jump that is not taken.
#include "core/Z80.h"

#include <array>
#include <utility>

namespace tumo {

namespace {

constexpr uint8_t S = Z80::flagS, Z = Z80::flagZ, Y = Z80::flagY, H = Z80::flagH, X = Z80::flagX, P = Z80::flagP,
                  N = Z80::flagN, C = Z80::flagC;

struct FlagTables {
    std::array<uint8_t, 256> sz53 {};   // S, Z and the X/Y copies of a result
    std::array<uint8_t, 256> sz53p {};  // the same plus even parity
};

constexpr FlagTables makeFlagTables()
{
    FlagTables tables;
    for (int v = 0; v < 256; ++v) {
        uint8_t flags = static_cast<uint8_t>(v & (S | Y | X));
        if (v == 0)
            flags |= Z;
        tables.sz53[v] = flags;
        int ones = 0;
        for (int b = 0; b < 8; ++b)
            ones += (v >> b) & 1;
        tables.sz53p[v] = static_cast<uint8_t>(flags | ((ones & 1) ? 0 : P));
    }
    return tables;
}

constexpr FlagTables flagTables = makeFlagTables();
constexpr const std::array<uint8_t, 256>& sz53 = flagTables.sz53;
constexpr const std::array<uint8_t, 256>& sz53p = flagTables.sz53p;

// Byte offsets into the register file of the 8-bit registers in opcode order
// B C D E H L (HL) A, for each register that stands for HL. Entry 6 is unused.
constexpr std::array<int, 8> registerOffsets(int hl)
{
    return { 2 * BC + 1, 2 * BC, 2 * DE + 1, 2 * DE, 2 * hl + 1, 2 * hl, 0, 2 * AF + 1 };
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

} // namespace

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

// ---------------------------------------------------------------- instruction cycle

inline uint8_t Z80::fetchOpcode()
{
    // The handler sees PC on the opcode's address; a handler that moves PC while
    // serving the fetch (trap, breakpoint) makes execution continue at its PC + 1.
    uint8_t op = readByte(regs[PC]);
    advanceR();
    ++regs[PC];
    return op;
}

inline uint8_t Z80::fetchByte()
{
    // PC is already past the operand while it is read.
    uint16_t address = regs[PC]++;
    return readByte(address);
}

inline uint16_t Z80::fetchWord()
{
    uint8_t low = fetchByte();
    return static_cast<uint16_t>(low | (fetchByte() << 8));
}

inline uint16_t Z80::readWord(uint16_t address)
{
    uint8_t low = readByte(address);
    return static_cast<uint16_t>(low | (readByte(static_cast<uint16_t>(address + 1)) << 8));
}

void Z80::writeWord(uint16_t address, uint16_t value)
{
    writeByte(address, static_cast<uint8_t>(value));
    writeByte(static_cast<uint16_t>(address + 1), static_cast<uint8_t>(value >> 8));
}

inline void Z80::push(uint16_t value)
{
    regs[SP] = static_cast<uint16_t>(regs[SP] - 2);
    writeWord(regs[SP], value);
}

inline uint16_t Z80::pop()
{
    uint16_t value = readWord(regs[SP]);
    regs[SP] = static_cast<uint16_t>(regs[SP] + 2);
    return value;
}

inline bool Z80::interruptPending() const
{
    return (nmiLine && !nmiTaken) || (intLine && iff1);
}

void Z80::checkInterrupts(uint8_t firstByte)
{
    if (nmiLine && !nmiTaken) {
        advanceR();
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
    advanceR();
    iff1 = iff2 = 0;
    switch (im) {
    case 0:
        executeMain<HL>(busByte);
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

// After an instruction that began with op: an interrupt may be taken, and the
// instruction's T-states come off the budget.
inline void Z80::endInstruction(uint8_t op, uint64_t start)
{
    if (nmiLine | intLine) [[unlikely]]
        checkInterrupts(op);
    cycleBudget -= static_cast<int64_t>(cycleCount - start);
}

// In the run loop, after an instruction that began at start with op: while
// the budget lasts, fetches the next opcode into op and answers true.
inline bool Z80::continueRun(uint8_t& op, uint64_t& start)
{
    endInstruction(op, start);
    if (cycleBudget <= 0)
        return false;
    start = cycleCount;
    op = fetchOpcode();
    return true;
}

inline void Z80::instructionCycle()
{
    uint64_t start = cycleCount;
    uint8_t op = fetchOpcode();
    executeMain<HL>(op);
    endInstruction(op, start);
}

int Z80::run(int32_t cycles)
{
    cycleBudget += cycles;
    executeMain<HL, true>(fetchOpcode());
    return 0;
}

void Z80::step()
{
    instructionCycle();
}

void Z80::execute(uint8_t opcode)
{
    executeMain<HL>(opcode);
    if (nmiLine | intLine)
        checkInterrupts(opcode);
}

// ---------------------------------------------------------------- arithmetic and logic

inline void Z80::add8(uint8_t value, uint8_t carry)
{
    int left = a();
    int result = left + value + carry;
    f() = static_cast<uint8_t>(sz53[result & 0xFF] | ((left ^ value ^ result) & H) | ((result >> 8) & C)
                               | (((left ^ result) & (value ^ result) & 0x80) >> 5));
    a() = static_cast<uint8_t>(result);
}

inline void Z80::sub8(uint8_t value, uint8_t carry)
{
    int left = a();
    int result = left - value - carry;
    f() = static_cast<uint8_t>(sz53[result & 0xFF] | ((left ^ value ^ result) & H) | ((result >> 8) & C) | N
                               | (((left ^ value) & (left ^ result) & 0x80) >> 5));
    a() = static_cast<uint8_t>(result);
}

inline void Z80::compare8(uint8_t value)
{
    int left = a();
    int result = left - value;
    f() = static_cast<uint8_t>((sz53[result & 0xFF] & (S | Z)) | (value & (X | Y)) | ((left ^ value ^ result) & H)
                               | ((result >> 8) & C) | N | (((left ^ value) & (left ^ result) & 0x80) >> 5));
}

inline void Z80::and8(uint8_t value)
{
    a() &= value;
    f() = static_cast<uint8_t>(sz53p[a()] | H);
}

inline void Z80::xor8(uint8_t value)
{
    a() ^= value;
    f() = sz53p[a()];
}

inline void Z80::or8(uint8_t value)
{
    a() |= value;
    f() = sz53p[a()];
}

inline uint8_t Z80::inc8(uint8_t value)
{
    uint8_t result = static_cast<uint8_t>(value + 1);
    f() = static_cast<uint8_t>((f() & C) | sz53[result] | ((result & 0x0F) == 0 ? H : 0) | (result == 0x80 ? P : 0));
    return result;
}

inline uint8_t Z80::dec8(uint8_t value)
{
    uint8_t result = static_cast<uint8_t>(value - 1);
    f() = static_cast<uint8_t>((f() & C) | N | sz53[result] | ((result & 0x0F) == 0x0F ? H : 0)
                               | (result == 0x7F ? P : 0));
    return result;
}

// The eight CB rotates and shifts in opcode order: RLC RRC RL RR SLA SRA SLL SRL.
inline uint8_t Z80::rotateShift(int operation, uint8_t value)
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

inline void Z80::bit(int n, uint8_t value, uint8_t xy)
{
    uint8_t flags = static_cast<uint8_t>((f() & C) | H | (xy & (X | Y)));
    if (value & (1 << n))
        flags |= (n == 7) ? S : 0;
    else
        flags |= Z | P;
    f() = flags;
}

inline uint16_t Z80::add16(uint16_t left, uint16_t right)
{
    int result = left + right;
    f() = static_cast<uint8_t>((f() & (S | Z | P)) | (((left ^ right ^ result) >> 8) & H) | ((result >> 16) & C)
                               | ((result >> 8) & (X | Y)));
    return static_cast<uint16_t>(result);
}

inline void Z80::adc16(uint16_t value)
{
    int left = regs[HL];
    int result = left + value + (f() & C);
    f() = static_cast<uint8_t>(((result >> 8) & (S | X | Y)) | ((result & 0xFFFF) ? 0 : Z)
                               | (((left ^ value ^ result) >> 8) & H)
                               | (((~(left ^ value) & (left ^ result)) & 0x8000) >> 13) | ((result >> 16) & C));
    regs[HL] = static_cast<uint16_t>(result);
}

inline void Z80::sbc16(uint16_t value)
{
    int left = regs[HL];
    int result = left - value - (f() & C);
    f() = static_cast<uint8_t>(((result >> 8) & (S | X | Y)) | ((result & 0xFFFF) ? 0 : Z)
                               | (((left ^ value ^ result) >> 8) & H)
                               | (((left ^ value) & (left ^ result) & 0x8000) >> 13) | ((result >> 16) & C) | N);
    regs[HL] = static_cast<uint16_t>(result);
}

// Decimal adjust. The intermediate value is kept wider than a byte: its bit 8
// sets the carry, which DAA never clears.
void Z80::daa()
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

// ---------------------------------------------------------------- unprefixed and DD/FD opcodes

template <int XR>
inline void Z80::executeIndexPrefix()
{
    uint8_t op = fetchOpcode();
    if (!indexOpcodes[op]) {
        // The prefix ran alone; the byte after it is fetched again as an instruction.
        cycleCount += 4;
        --regs[PC];
        return;
    }
    executeMain<XR>(op);
}

// Opcode dispatch of the unprefixed table. OP(hh) opens the handler of opcode
// 0xhh, NEXT ends a handler. Built with Clang, every handler ends in its own
// jump through a table of label addresses to the next opcode's handler
// (threaded dispatch), so that each jump is predicted from the handler it
// leaves: 1.04 to 1.05 times its switch on ZEXDOC. GCC merges those tails into
// one jump again, and with tail merging turned off the threaded form ran at 0.90
// of GCC's switch, which compiles to one jump table; GCC and every other
// compiler therefore take the switch, with the run loop going round it.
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
#define DISPATCH_END }
#define NEXT                                                                                                    \
    {                                                                                                           \
        if constexpr (Loop)                                                                                     \
            if (continueRun(op, start))                                                                         \
                goto* dispatch[op];                                                                             \
        return;                                                                                                 \
    }
#else
#define OP(h) case 0x##h:
#define DISPATCH_BEGIN                                                                                          \
    [[maybe_unused]] next:                                                                                      \
    switch (op) {
#define DISPATCH_END                                                                                            \
    }                                                                                                           \
    if constexpr (Loop)                                                                                         \
        if (continueRun(op, start))                                                                             \
            goto next;
#define NEXT break
#endif
// The rows of eight opcodes 0xh0-0xh7 and 0xh8-0xhF without their (HL) member.
#define ROW_LOW(h) OP(h##0) OP(h##1) OP(h##2) OP(h##3) OP(h##4) OP(h##5) OP(h##7)
#define ROW_HIGH(h) OP(h##8) OP(h##9) OP(h##A) OP(h##B) OP(h##C) OP(h##D) OP(h##F)

template <int XR, bool Loop>
void Z80::executeMain(uint8_t op)
{
    constexpr bool indexed = XR != HL;
    static constexpr std::array<int, 8> reg = registerOffsets(XR);
    static constexpr std::array<int, 8> plain = registerOffsets(HL);
    // Where the current instruction's T-states began, for the budget. The run
    // loop enters with its first opcode fetched, which leaves the count alone.
    [[maybe_unused]] uint64_t start = cycleCount;

    // Adds an instruction's T-states; after an index prefix, the prefix's 4 come
    // with them, as no memory access lies between the two.
    auto spend = [](int tstates) { cycleCount += tstates + (indexed ? 4 : 0); };
    // The address of the (HL) operand: HL, or IX/IY plus the displacement that
    // follows the opcode (which costs 8 T-states more).
    auto memoryOperand = [this]() -> uint16_t {
        if constexpr (indexed) {
            int8_t displacement = static_cast<int8_t>(fetchByte());
            cycleCount += 8;
            return static_cast<uint16_t>(regs[XR] + displacement);
        } else {
            return regs[HL];
        }
    };
    // Conditions in opcode order NZ Z NC C PO PE P M: the flag tested, and whether it must be set.
    auto condition = [this](int code) -> bool {
        static constexpr uint8_t tested[4] = { Z, C, P, S };
        return ((f() & tested[code >> 1]) != 0) == ((code & 1) != 0);
    };
    auto jumpRelative = [this]() {
        int8_t displacement = static_cast<int8_t>(fetchByte());
        regs[PC] = static_cast<uint16_t>(regs[PC] + displacement);
    };

    // The register pair selected by bits 4-5, with HL standing for the index register.
    auto pair = [this](uint8_t code) -> uint16_t& {
        int index = (code >> 4) & 3;
        static constexpr int pairs[4] = { BC, DE, XR, SP };
        return regs[pairs[index]];
    };

    // As the run loop, the cycle goes round in here: the next opcode is fetched
    // and dispatched without a call and a return per instruction.
    DISPATCH_BEGIN
    OP(00) spend(4); NEXT;                                                               // NOP
    OP(01) OP(11) OP(21) OP(31) spend(10); pair(op) = fetchWord(); NEXT;                 // LD rr,nn
    OP(02) spend(7); writeByte(regs[BC], a()); NEXT;                                     // LD (BC),A
    OP(12) spend(7); writeByte(regs[DE], a()); NEXT;                                     // LD (DE),A
    OP(03) OP(13) OP(23) OP(33) spend(6); ++pair(op); NEXT;                              // INC rr
    OP(0B) OP(1B) OP(2B) OP(3B) spend(6); --pair(op); NEXT;                              // DEC rr
    OP(09) OP(19) OP(29) OP(39) spend(11); regs[XR] = add16(regs[XR], pair(op)); NEXT;   // ADD HL,rr
    OP(04) OP(0C) OP(14) OP(1C) OP(24) OP(2C) OP(3C) {                                   // INC r
        spend(4);
        uint8_t& target = byte(reg[(op >> 3) & 7]);
        target = inc8(target);
        NEXT;
    }
    OP(05) OP(0D) OP(15) OP(1D) OP(25) OP(2D) OP(3D) {                                   // DEC r
        spend(4);
        uint8_t& target = byte(reg[(op >> 3) & 7]);
        target = dec8(target);
        NEXT;
    }
    OP(06) OP(0E) OP(16) OP(1E) OP(26) OP(2E) OP(3E)                                     // LD r,n
        spend(7);
        byte(reg[(op >> 3) & 7]) = fetchByte();
        NEXT;
    OP(07) {                                                                             // RLCA
        spend(4);
        uint8_t value = a();
        a() = static_cast<uint8_t>((value << 1) | (value >> 7));
        f() = static_cast<uint8_t>((f() & (S | Z | P)) | (a() & (X | Y)) | (value >> 7));
        NEXT;
    }
    OP(0F) {                                                                             // RRCA
        spend(4);
        uint8_t value = a();
        a() = static_cast<uint8_t>((value >> 1) | (value << 7));
        f() = static_cast<uint8_t>((f() & (S | Z | P)) | (a() & (X | Y)) | (value & 1));
        NEXT;
    }
    OP(17) {                                                                             // RLA
        spend(4);
        uint8_t value = a();
        a() = static_cast<uint8_t>((value << 1) | (f() & C));
        f() = static_cast<uint8_t>((f() & (S | Z | P)) | (a() & (X | Y)) | (value >> 7));
        NEXT;
    }
    OP(1F) {                                                                             // RRA
        spend(4);
        uint8_t value = a();
        a() = static_cast<uint8_t>((value >> 1) | ((f() & C) << 7));
        f() = static_cast<uint8_t>((f() & (S | Z | P)) | (a() & (X | Y)) | (value & 1));
        NEXT;
    }
    OP(08) spend(4); std::swap(regs[AF], regs[AF2]); NEXT;                               // EX AF,AF'
    OP(0A) spend(7); a() = readByte(regs[BC]); NEXT;                                     // LD A,(BC)
    OP(1A) spend(7); a() = readByte(regs[DE]); NEXT;                                     // LD A,(DE)
    OP(10) {                                                                             // DJNZ e
        uint8_t& b = byte(2 * BC + 1);
        --b;
        if (b) {
            spend(13);
            jumpRelative();
        } else {
            spend(8);
            fetchByte();
        }
        NEXT;
    }
    OP(18) spend(12); jumpRelative(); NEXT;                                              // JR e
    OP(20) OP(28) OP(30) OP(38)                                                          // JR cc,e
        if (condition((op >> 3) & 3)) {
            spend(12);
            jumpRelative();
        } else {
            spend(7);
            fetchByte();
        }
        NEXT;
    OP(22) spend(16); writeWord(fetchWord(), regs[XR]); NEXT;                            // LD (nn),HL
    OP(2A) spend(16); regs[XR] = readWord(fetchWord()); NEXT;                            // LD HL,(nn)
    OP(27) spend(4); daa(); NEXT;                                                        // DAA
    OP(2F)                                                                               // CPL
        spend(4);
        a() = static_cast<uint8_t>(~a());
        f() = static_cast<uint8_t>((f() & (S | Z | P | C)) | H | N | (a() & (X | Y)));
        NEXT;
    OP(32) spend(13); writeByte(fetchWord(), a()); NEXT;                                 // LD (nn),A
    OP(3A) spend(13); a() = readByte(fetchWord()); NEXT;                                 // LD A,(nn)
    OP(34) {                                                                             // INC (HL)
        spend(11);
        uint16_t address = memoryOperand();
        writeByte(address, inc8(readByte(address)));
        NEXT;
    }
    OP(35) {                                                                             // DEC (HL)
        spend(11);
        uint16_t address = memoryOperand();
        writeByte(address, dec8(readByte(address)));
        NEXT;
    }
    OP(36) {                                                                             // LD (HL),n
        if constexpr (indexed) {
            spend(15);
            int8_t displacement = static_cast<int8_t>(fetchByte());
            uint16_t address = static_cast<uint16_t>(regs[XR] + displacement);
            writeByte(address, fetchByte());
        } else {
            spend(10);
            writeByte(regs[HL], fetchByte());
        }
        NEXT;
    }
    OP(37)                                                                               // SCF
        spend(4);
        f() = static_cast<uint8_t>((f() & (S | Z | P)) | C | (a() & (X | Y)));
        NEXT;
    OP(3F)                                                                               // CCF
        spend(4);
        f() = static_cast<uint8_t>((f() & (S | Z | P)) | ((f() & C) ? H : C) | (a() & (X | Y)));
        NEXT;

    ROW_LOW(4) ROW_HIGH(4) ROW_LOW(5) ROW_HIGH(5) ROW_LOW(6) ROW_HIGH(6) ROW_HIGH(7)     // LD r,r'
        spend(4);
        byte(reg[(op >> 3) & 7]) = byte(reg[op & 7]);
        NEXT;
    OP(46) OP(4E) OP(56) OP(5E) OP(66) OP(6E) OP(7E)                                     // LD r,(HL)
        spend(7);
        byte(plain[(op >> 3) & 7]) = readByte(memoryOperand());
        NEXT;
    OP(70) OP(71) OP(72) OP(73) OP(74) OP(75) OP(77)                                     // LD (HL),r
        spend(7);
        writeByte(memoryOperand(), byte(plain[op & 7]));
        NEXT;
    OP(76)                                                                               // HALT
        spend(4);
        if (!interruptPending())
            --regs[PC];
        NEXT;

    // The accumulator operations, each with its own cases for r, (HL) and n so
    // that the opcode's jump lands on the operation itself.
#define ALU_OPERATION(registers, memory, immediate, apply)                                                 \
    registers spend(4); apply(byte(reg[op & 7])); NEXT;                                                 \
    OP(memory) spend(7); apply(readByte(memoryOperand())); NEXT;                                         \
    OP(immediate) spend(7); apply(fetchByte()); NEXT
    ALU_OPERATION(ROW_LOW(8), 86, C6, [this](uint8_t value) { add8(value, 0); });        // ADD
    ALU_OPERATION(ROW_HIGH(8), 8E, CE, [this](uint8_t value) { add8(value, f() & C); }); // ADC
    ALU_OPERATION(ROW_LOW(9), 96, D6, [this](uint8_t value) { sub8(value, 0); });        // SUB
    ALU_OPERATION(ROW_HIGH(9), 9E, DE, [this](uint8_t value) { sub8(value, f() & C); }); // SBC
    ALU_OPERATION(ROW_LOW(A), A6, E6, [this](uint8_t value) { and8(value); });           // AND
    ALU_OPERATION(ROW_HIGH(A), AE, EE, [this](uint8_t value) { xor8(value); });          // XOR
    ALU_OPERATION(ROW_LOW(B), B6, F6, [this](uint8_t value) { or8(value); });            // OR
    ALU_OPERATION(ROW_HIGH(B), BE, FE, [this](uint8_t value) { compare8(value); });      // CP
#undef ALU_OPERATION

    OP(C0) OP(C8) OP(D0) OP(D8) OP(E0) OP(E8) OP(F0) OP(F8)                              // RET cc
        if (condition((op >> 3) & 7)) {
            spend(11);
            regs[PC] = pop();
        } else {
            spend(5);
        }
        NEXT;
    OP(C9) spend(10); regs[PC] = pop(); NEXT;                                            // RET
    OP(C1) spend(10); regs[BC] = pop(); NEXT;                                            // POP rr
    OP(D1) spend(10); regs[DE] = pop(); NEXT;
    OP(E1) spend(10); regs[XR] = pop(); NEXT;
    OP(F1) spend(10); regs[AF] = pop(); NEXT;
    OP(C5) spend(11); push(regs[BC]); NEXT;                                              // PUSH rr
    OP(D5) spend(11); push(regs[DE]); NEXT;
    OP(E5) spend(11); push(regs[XR]); NEXT;
    OP(F5) spend(11); push(regs[AF]); NEXT;
    OP(C2) OP(CA) OP(D2) OP(DA) OP(E2) OP(EA) OP(F2) OP(FA) {                            // JP cc,nn
        spend(10);
        uint16_t target = fetchWord();
        if (condition((op >> 3) & 7))
            regs[PC] = target;
        NEXT;
    }
    OP(C3) spend(10); regs[PC] = fetchWord(); NEXT;                                      // JP nn
    OP(C4) OP(CC) OP(D4) OP(DC) OP(E4) OP(EC) OP(F4) OP(FC) {                            // CALL cc,nn
        uint16_t target = fetchWord();
        if (condition((op >> 3) & 7)) {
            spend(17);
            push(regs[PC]);
            regs[PC] = target;
        } else {
            spend(10);
        }
        NEXT;
    }
    OP(CD) {                                                                             // CALL nn
        spend(17);
        uint16_t target = fetchWord();
        push(regs[PC]);
        regs[PC] = target;
        NEXT;
    }
    OP(C7) OP(CF) OP(D7) OP(DF) OP(E7) OP(EF) OP(F7) OP(FF)                              // RST p
        spend(11);
        push(regs[PC]);
        regs[PC] = op & 0x38;
        NEXT;
    OP(CB) if constexpr (indexed) {
            // DD CB d op: the displacement comes before the final opcode byte;
            // the operation's T-states follow its operand read.
            spend(0);
            int8_t displacement = static_cast<int8_t>(fetchByte());
            uint8_t operation = fetchByte();
            executeIndexedCb(static_cast<uint16_t>(regs[XR] + displacement), operation);
        } else {
            executeCb(fetchOpcode());
        }
        NEXT;
    OP(D3) spend(11); output(fetchByte(), a()); NEXT;                                    // OUT (n),A
    OP(DB) spend(10); a() = input(fetchByte()); NEXT;                                    // IN A,(n)
    OP(D9)                                                                               // EXX
        spend(4);
        std::swap(regs[BC], regs[BC2]);
        std::swap(regs[DE], regs[DE2]);
        std::swap(regs[HL], regs[HL2]);
        NEXT;
    OP(DD) executeIndexPrefix<IX>(); NEXT;
    OP(FD) executeIndexPrefix<IY>(); NEXT;
    OP(ED) executeEd(fetchOpcode()); NEXT;
    OP(E3) {                                                                             // EX (SP),HL
        spend(19);
        uint16_t value = readWord(regs[SP]);
        writeWord(regs[SP], regs[XR]);
        regs[XR] = value;
        NEXT;
    }
    OP(E9) spend(4); regs[PC] = regs[XR]; NEXT;                                          // JP (HL)
    OP(EB) spend(4); std::swap(regs[DE], regs[HL]); NEXT;                                // EX DE,HL
    OP(F3) spend(4); iff1 = iff2 = 0; NEXT;                                              // DI
    OP(FB) spend(4); iff1 = iff2 = 1; NEXT;                                              // EI
    OP(F9) spend(6); regs[SP] = regs[XR]; NEXT;                                          // LD SP,HL
    DISPATCH_END
}

#undef LABELS16
#undef OP
#undef DISPATCH_BEGIN
#undef DISPATCH_END
#undef NEXT
#undef ROW_LOW
#undef ROW_HIGH

// ---------------------------------------------------------------- CB opcodes

void Z80::executeCb(uint8_t op)
{
    static constexpr std::array<int, 8> reg = registerOffsets(HL);
    int kind = op >> 6;
    int n = (op >> 3) & 7;
    int target = op & 7;
    if (target == 6) {
        uint16_t address = regs[HL];
        uint8_t value = readByte(address);
        switch (kind) {
        case 0: cycleCount += 15; writeByte(address, rotateShift(n, value)); break;
        case 1: cycleCount += 12; bit(n, value, 0); break;
        case 2: cycleCount += 15; writeByte(address, static_cast<uint8_t>(value & ~(1 << n))); break;
        default: cycleCount += 15; writeByte(address, static_cast<uint8_t>(value | (1 << n))); break;
        }
        return;
    }
    cycleCount += 8;
    uint8_t& value = byte(reg[target]);
    switch (kind) {
    case 0: value = rotateShift(n, value); break;
    case 1: bit(n, value, value); break;
    case 2: value = static_cast<uint8_t>(value & ~(1 << n)); break;
    default: value = static_cast<uint8_t>(value | (1 << n)); break;
    }
}

// DD CB d op and FD CB d op: always on the memory operand; every operation but
// BIT also copies its result into the register the low three bits select.
void Z80::executeIndexedCb(uint16_t address, uint8_t op)
{
    static constexpr std::array<int, 8> reg = registerOffsets(HL);
    int kind = op >> 6;
    int n = (op >> 3) & 7;
    int target = op & 7;
    uint8_t value = readByte(address);
    if (kind == 1) {
        cycleCount += 16;
        bit(n, value, target == 6 ? 0 : value);
        return;
    }
    cycleCount += 19;
    uint8_t result;
    switch (kind) {
    case 0: result = rotateShift(n, value); break;
    case 2: result = static_cast<uint8_t>(value & ~(1 << n)); break;
    default: result = static_cast<uint8_t>(value | (1 << n)); break;
    }
    writeByte(address, result);
    if (target != 6)
        byte(reg[target]) = result;
}

// ---------------------------------------------------------------- ED opcodes

inline uint8_t Z80::inputC()
{
    uint8_t value = input(regC());
    f() = static_cast<uint8_t>((f() & (C | X | Y)) | (sz53p[value] & ~(X | Y)));
    return value;
}

// LDI, LDD, and one pass of LDIR, LDDR. direction is +1 or -1.
void Z80::blockTransfer(int direction)
{
    uint8_t value = readByte(regs[HL]);
    writeByte(regs[DE], value);
    regs[HL] = static_cast<uint16_t>(regs[HL] + direction);
    regs[DE] = static_cast<uint16_t>(regs[DE] + direction);
    --regs[BC];
    int sum = a() + value;
    f() = static_cast<uint8_t>((f() & (S | Z | C)) | (regs[BC] ? P : 0) | (sum & X) | ((sum << 4) & Y));
}

// The flags of CPI and CPD, and the closing flags of CPIR and CPDR, after the
// compare with value (BC already decremented).
void Z80::compareFlags(uint8_t value)
{
    int result = a() - value;
    int halfBorrow = (a() ^ value ^ result) & H;
    int adjusted = result - (halfBorrow ? 1 : 0);
    f() = static_cast<uint8_t>((f() & C) | N | (sz53[result & 0xFF] & (S | Z)) | halfBorrow | (regs[BC] ? P : 0)
                               | (adjusted & X) | ((adjusted << 4) & Y));
}

// One compare step of CPI, CPD, CPIR, CPDR; direction is +1 or -1.
inline uint8_t Z80::compareStep(int direction)
{
    uint8_t value = readByte(regs[HL]);
    regs[HL] = static_cast<uint16_t>(regs[HL] + direction);
    --regs[BC];
    return value;
}

void Z80::executeEd(uint8_t op)
{
    static constexpr std::array<int, 8> reg = registerOffsets(HL);
    static constexpr int pairs[4] = { BC, DE, HL, SP };
    auto repeat = [this]() { regs[PC] = static_cast<uint16_t>(regs[PC] - 2); };

    if (op >= 0x40 && op < 0x80) {
        int y = (op >> 3) & 7;
        uint16_t& pair = regs[pairs[(op >> 4) & 3]];
        switch (op & 7) {
        case 0: {                                                                            // IN r,(C)
            cycleCount += 11;
            uint8_t value = inputC();
            if (y != 6)
                byte(reg[y]) = value;
            return;
        }
        case 1:                                                                              // OUT (C),r
            cycleCount += 12;
            output(regC(), y == 6 ? 0 : byte(reg[y]));
            return;
        case 2:                                                                              // SBC/ADC HL,rr
            cycleCount += 15;
            if (op & 0x08)
                adc16(pair);
            else
                sbc16(pair);
            return;
        case 3:                                                                              // LD (nn),rr / LD rr,(nn)
            cycleCount += 20;
            if (op & 0x08)
                pair = readWord(fetchWord());
            else
                writeWord(fetchWord(), pair);
            return;
        case 4: {                                                                            // NEG
            cycleCount += 8;
            uint8_t value = a();
            a() = 0;
            sub8(value, 0);
            return;
        }
        case 5:                                                                              // RETN, RETI
            cycleCount += 14;
            if (op == 0x45)
                iff1 = iff2;
            regs[PC] = pop();
            return;
        case 6:                                                                              // IM
            cycleCount += 8;
            switch (y) {
            case 0: case 4: im = 0; break;
            case 2: case 6: im = 1; break;
            case 3: case 7: im = 2; break;
            default: break;  // ED 4E and ED 6E do nothing
            }
            return;
        default:
            break;
        }
        switch (op) {
        case 0x47: cycleCount += 9; i = a(); return;                                        // LD I,A
        case 0x4F: cycleCount += 9; r = a(); return;                                        // LD R,A
        case 0x57: case 0x5F:                                                                // LD A,I / LD A,R
            cycleCount += 9;
            a() = op == 0x57 ? i : r;
            f() = static_cast<uint8_t>((f() & C) | sz53[a()] | (iff2 ? P : 0));
            return;
        case 0x67: case 0x6F: {                                                              // RRD / RLD
            cycleCount += 18;
            uint8_t value = readByte(regs[HL]);
            uint8_t accumulator = a();
            if (op == 0x67) {
                writeByte(regs[HL], static_cast<uint8_t>((accumulator << 4) | (value >> 4)));
                a() = static_cast<uint8_t>((accumulator & 0xF0) | (value & 0x0F));
            } else {
                writeByte(regs[HL], static_cast<uint8_t>((value << 4) | (accumulator & 0x0F)));
                a() = static_cast<uint8_t>((accumulator & 0xF0) | (value >> 4));
            }
            f() = static_cast<uint8_t>((f() & C) | sz53p[a()]);
            return;
        }
        default:
            cycleCount += 8;  // ED 77 and ED 7F do nothing
            return;
        }
    }

    uint8_t& b = byte(2 * BC + 1);
    switch (op) {
    case 0xA0: cycleCount += 16; blockTransfer(+1); return;                                 // LDI
    case 0xA8: cycleCount += 16; blockTransfer(-1); return;                                 // LDD
    case 0xA1: cycleCount += 16; compareFlags(compareStep(+1)); return;                     // CPI
    case 0xA9: cycleCount += 16; compareFlags(compareStep(-1)); return;                     // CPD
    case 0xB0: case 0xB8: {                                                                  // LDIR, LDDR
        // One byte per pass and a closing pass once BC is 0: BC = 0 at the start
        // moves nothing.
        uint8_t& last = op == 0xB0 ? lastLdirByte : lastLddrByte;
        if (regs[BC] == 0) {
            cycleCount += 16;
            int sum = a() + last;
            f() = static_cast<uint8_t>((f() & (S | Z | C)) | (sum & X) | ((sum << 4) & Y));
            return;
        }
        cycleCount += 21;
        int direction = op == 0xB0 ? 1 : -1;
        last = readByte(regs[HL]);
        writeByte(regs[DE], last);
        regs[HL] = static_cast<uint16_t>(regs[HL] + direction);
        regs[DE] = static_cast<uint16_t>(regs[DE] + direction);
        --regs[BC];
        repeat();
        return;
    }
    case 0xB1: case 0xB9: {                                                                  // CPIR, CPDR
        // The whole search is one instruction; BC = 0 at the start searches 65,536 bytes.
        // Each pass but the last costs 21 T-states, the last 16, each added
        // after the pass's read.
        int direction = op == 0xB1 ? 1 : -1;
        uint8_t value = compareStep(direction);
        while (regs[BC] != 0 && a() != value) {
            cycleCount += 21;
            value = compareStep(direction);
        }
        cycleCount += 16;
        compareFlags(value);
        return;
    }
    case 0xA2: case 0xAA: {                                                                  // INI, IND
        cycleCount += 16;
        writeByte(regs[HL], input(regC()));
        regs[HL] = static_cast<uint16_t>(regs[HL] + (op == 0xA2 ? 1 : -1));
        --b;
        f() = static_cast<uint8_t>((f() & ~Z) | N | (b ? 0 : Z));
        return;
    }
    case 0xA3: case 0xAB: {                                                                  // OUTI, OUTD
        cycleCount += 16;
        uint8_t value = readByte(regs[HL]);
        --b;
        output(regC(), value);
        regs[HL] = static_cast<uint16_t>(regs[HL] + (op == 0xA3 ? 1 : -1));
        f() = static_cast<uint8_t>((f() & ~Z) | N | (b ? 0 : Z));
        return;
    }
    case 0xB2: case 0xBA: case 0xB3: case 0xBB: {                                            // INIR, INDR, OTIR, OTDR
        if (b == 0) {
            cycleCount += 16;
            f() |= Z | N;
            return;
        }
        cycleCount += 21;
        // B counts down before an output and after an input, as in OUTI and INI.
        if (op & 1) {
            uint8_t value = readByte(regs[HL]);
            --b;
            output(regC(), value);
        } else {
            writeByte(regs[HL], input(regC()));
            --b;
        }
        regs[HL] = static_cast<uint16_t>(regs[HL] + ((op & 0x08) ? -1 : 1));
        repeat();
        return;
    }
    default:
        cycleCount += 8;  // every other ED opcode, the reserved emulator traps among them
        return;
    }
}

template void Z80::executeMain<HL, false>(uint8_t);
template void Z80::executeMain<HL, true>(uint8_t);
template void Z80::executeMain<IX, false>(uint8_t);
template void Z80::executeMain<IY, false>(uint8_t);

} // namespace tumo
