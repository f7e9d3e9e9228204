// The tables behind the processor's listing lines. Every opcode byte of every
// decoding stage has an entry: a printf text with the operands still to fill
// in, and the kind of operand that follows the opcode bytes. A null text marks
// a prefix; its kind is then the number of the table that goes on decoding.
#pragma once

#include <array>
#include <cstdint>

namespace tumo {

enum class OperandKind : int32_t {
    none = 0,
    byte = 1, // n after the opcode bytes
    word = 2, // nn, low byte first; printed high byte first
    undefined = 255, // no instruction: the line takes only the prefix byte
    displacement = 256, // indexed CB: d sits between the CB and the opcode byte
    relative = 257, // e; printed as the target address
    displacementByte = 258, // d, then n
};

struct DisassemblerEntry {
    const char* format;
    OperandKind kind;

    // For a prefix entry: the table that continues the decoding.
    constexpr int table() const { return static_cast<int>(kind); }
};

using DisassemblerTable = std::array<DisassemblerEntry, 256>;

// Numbers of the tables a prefix entry leads to.
enum DisassemblerTableIndex : int {
    tableCb = 0,
    tableDd,
    tableEd,
    tableFd,
    tableDdCb,
    tableFdCb,
    prefixTableCount
};

// How many bytes follow the opcode bytes; -1 for undefined, which gives back the
// byte after the prefix.
constexpr int operandBytes(OperandKind kind)
{
    switch (kind) {
    case OperandKind::byte:
    case OperandKind::relative: return 1;
    case OperandKind::word:
    case OperandKind::displacementByte: return 2;
    case OperandKind::undefined: return -1;
    case OperandKind::none:
    case OperandKind::displacement: return 0;
    }
    return 0;
}

extern const DisassemblerTable& disassemblerMainTable;
extern const std::array<const DisassemblerTable*, prefixTableCount> disassemblerPrefixTables;

} // namespace tumo
