// The FUSE processor test vectors (tests.in, tests.expected) run on tumo::Z80,
// one test per vector.
//
// Each vector runs the way the vectors' own runner runs it: all 64 KB filled
// with DE AD BE EF, the vector's bytes loaded over that, its registers set,
// whole instructions executed while the T-state count is below the vector's
// figure, no interrupts. One recording handler serves every memory address and
// every port and logs each access. Afterwards the registers, flags, I, R, the
// interrupt flip-flops, the interrupt mode, the halted state, all of memory,
// the T-states and the sequence of accesses (MR/MW/PR/PW with their data) are
// compared with the expected file.
//
// The vectors model the Zilog chip. Where this processor is designed to behave
// differently, an entry of exceptionClasses below names the rule, the vectors
// it touches and how it changes the expected outcome: wherever the rule says
// what this processor does instead (its T-state figure, its flag rule, its
// access order), the expectation is rewritten to that and still compared
// exactly; only where the rule leaves a field without a counterpart is the
// field left out. Everything else is compared as the file has it.
//
// What the harness models, because this processor has no direct counterpart:
// - Port handlers receive the 8-bit port number only. A port read answers with
//   the high byte of the 16-bit address the chip would drive: A for IN A,(n),
//   B for the (C) forms and the block I/O instructions, taken from the
//   processor at the moment of the read (so a read after B has been decremented
//   would show up as a wrong value).
// - There is no halted flag: HALT keeps PC on itself. A vector counts as halted
//   when its last instruction was a HALT that left PC on the HALT byte.
// - Access times are not compared, only their order: T-states are added as an
//   instruction decodes, so accesses have no time of their own within it. The
//   contention markers (MC, PC) only mark time and are dropped.
#include "core/Clock.h"
#include "core/Z80.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tumo {
namespace {

// ---------------------------------------------------------------- the vectors

enum class Access : uint8_t { MemoryRead, MemoryWrite, PortRead, PortWrite };

struct BusEvent {
    Access kind;
    uint16_t address;
    uint8_t value;
    bool operator==(const BusEvent&) const = default;
};

struct ProcessorState {
    std::array<uint16_t, reg16Count> words {}; // indexed by Reg16
    uint8_t i = 0;
    uint8_t r = 0;
    uint8_t iff1 = 0;
    uint8_t iff2 = 0;
    uint8_t im = 0;
    bool halted = false;
    uint64_t tstates = 0; // initial state: the figure to run for; final state: the T-states taken
};

struct MemoryByte {
    uint16_t address;
    uint8_t value;
};

struct FuseVector {
    std::string name;
    ProcessorState initial;
    std::vector<MemoryByte> initialBytes;
    ProcessorState expected;
    std::vector<BusEvent> events;
    std::vector<MemoryByte> changedBytes;

    // The byte at address before the vector runs.
    uint8_t initialByte(uint16_t address) const
    {
        uint8_t value = fillByte(address);
        for (const MemoryByte& b : initialBytes) {
            if (b.address == address)
                value = b.value;
        }
        return value;
    }
    static uint8_t fillByte(uint16_t address)
    {
        static constexpr uint8_t fill[4] = { 0xDE, 0xAD, 0xBE, 0xEF };
        return fill[address & 3];
    }
};

struct FuseVectors {
    std::vector<FuseVector> list;
    std::string error; // empty when both files were read and pair up
};

// Register words of a FUSE register line, in the file's order (MEMPTR, the 13th, is dropped).
constexpr std::array<int, 12> fileRegisterOrder = { AF, BC, DE, HL, AF2, BC2, DE2, HL2, IX, IY, SP, PC };

using Words = std::vector<std::string_view>;

// Splits line into its blank-separated words, which point into line. The
// caller keeps one buffer for many lines, so that reading allocates little.
const Words& split(std::string_view line, Words& words)
{
    words.clear();
    size_t at = 0;
    for (;;) {
        at = line.find_first_not_of(" \t\r", at);
        if (at == std::string_view::npos)
            return words;
        size_t end = std::min(line.find_first_of(" \t\r", at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end;
    }
}

// A whole word as a number; anything else is a malformed file.
uint64_t number(std::string_view text, int base = 10)
{
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size())
        throw std::invalid_argument("not a number: " + std::string(text));
    return value;
}

uint64_t hexValue(std::string_view text)
{
    return number(text, 16);
}

// Reads "AF BC DE HL AF' BC' DE' HL' IX IY SP PC MEMPTR" and
// "I R IFF1 IFF2 IM halted tstates".
bool parseState(const std::string& registerLine, const std::string& stateLine, ProcessorState& state)
{
    Words words, rest;
    split(registerLine, words);
    split(stateLine, rest);
    if (words.size() != 13 || rest.size() != 7)
        return false;
    for (size_t k = 0; k < fileRegisterOrder.size(); ++k)
        state.words[fileRegisterOrder[k]] = static_cast<uint16_t>(hexValue(words[k]));
    state.i = static_cast<uint8_t>(hexValue(rest[0]));
    state.r = static_cast<uint8_t>(hexValue(rest[1]));
    state.iff1 = static_cast<uint8_t>(number(rest[2]));
    state.iff2 = static_cast<uint8_t>(number(rest[3]));
    state.im = static_cast<uint8_t>(number(rest[4]));
    state.halted = number(rest[5]) != 0;
    state.tstates = number(rest[6]);
    return true;
}

// "<address> <byte> <byte> ... -1"
bool parseMemoryLine(const Words& words, std::vector<MemoryByte>& bytes)
{
    if (words.size() < 2 || words.back() != "-1")
        return false;
    uint64_t address = hexValue(words[0]);
    for (size_t k = 1; k + 1 < words.size(); ++k)
        bytes.push_back({ static_cast<uint16_t>(address + k - 1), static_cast<uint8_t>(hexValue(words[k])) });
    return true;
}

bool eventKind(std::string_view type, Access& kind, bool& timing)
{
    timing = type == "MC" || type == "PC";
    if (type == "MR")
        kind = Access::MemoryRead;
    else if (type == "MW")
        kind = Access::MemoryWrite;
    else if (type == "PR")
        kind = Access::PortRead;
    else if (type == "PW")
        kind = Access::PortWrite;
    else
        return timing;
    return true;
}

class LineReader {
public:
    explicit LineReader(const std::string& path)
        : in(path)
        , file(path)
    {
    }
    bool isOpen() const { return in.is_open(); }
    // The next line that is not blank; false at the end.
    bool nextNonBlank(std::string& line)
    {
        while (next(line)) {
            if (line.find_first_not_of(" \t\r") != std::string::npos)
                return true;
        }
        return false;
    }
    bool next(std::string& line)
    {
        if (!std::getline(in, line))
            return false;
        ++number;
        return true;
    }
    std::string where() const { return file + " line " + std::to_string(number); }

private:
    std::ifstream in;
    std::string file;
    int number = 0;
};

std::string readInput(const std::string& path, std::vector<FuseVector>& list)
{
    LineReader reader(path);
    if (!reader.isOpen())
        return "cannot open " + path;
    std::string line;
    Words words;
    while (reader.nextNonBlank(line)) {
        FuseVector vector;
        vector.name = std::string(split(line, words).at(0));
        std::string registerLine, stateLine;
        if (!reader.next(registerLine) || !reader.next(stateLine)
            || !parseState(registerLine, stateLine, vector.initial))
            return "bad state at " + reader.where();
        for (;;) {
            if (!reader.next(line))
                return "unterminated vector at " + reader.where();
            split(line, words);
            if (words.size() == 1 && words[0] == "-1")
                break;
            if (!parseMemoryLine(words, vector.initialBytes))
                return "bad memory line at " + reader.where();
        }
        list.push_back(std::move(vector));
    }
    return {};
}

std::string readExpected(const std::string& path, std::vector<FuseVector>& list)
{
    LineReader reader(path);
    if (!reader.isOpen())
        return "cannot open " + path;
    std::string line;
    Words words;
    size_t index = 0;
    while (reader.nextNonBlank(line)) {
        if (index == list.size())
            return "more expected results than vectors at " + reader.where();
        FuseVector& vector = list[index++];
        if (split(line, words).at(0) != vector.name)
            return "expected result for " + std::string(words[0]) + " where " + vector.name + " was due, at "
                + reader.where();
        std::string registerLine;
        for (;;) {
            if (!reader.next(line))
                return "unterminated result at " + reader.where();
            split(line, words);
            Access kind;
            bool timing;
            if (words.size() < 3 || !eventKind(words[1], kind, timing)) {
                registerLine = line;
                break;
            }
            if (timing)
                continue;
            if (words.size() != 4)
                return "bad event at " + reader.where();
            vector.events.push_back({ kind, static_cast<uint16_t>(hexValue(words[2])),
                static_cast<uint8_t>(hexValue(words[3])) });
        }
        std::string stateLine;
        if (!reader.next(stateLine) || !parseState(registerLine, stateLine, vector.expected))
            return "bad final state at " + reader.where();
        while (reader.next(line)) {
            split(line, words);
            if (words.empty())
                break;
            if (!parseMemoryLine(words, vector.changedBytes))
                return "bad memory line at " + reader.where();
        }
    }
    if (index != list.size())
        return "no expected result for " + list[index].name;
    return {};
}

const FuseVectors& fuseVectors()
{
    static const FuseVectors vectors = [] {
        FuseVectors loaded;
        const std::string folder = TUMO_TESTDATA "/z80/";
        try {
            loaded.error = readInput(folder + "tests.in", loaded.list);
            if (loaded.error.empty())
                loaded.error = readExpected(folder + "tests.expected", loaded.list);
        } catch (const std::exception& e) {
            loaded.error = std::string("malformed file: ") + e.what();
        }
        if (!loaded.error.empty())
            loaded.list.clear();
        return loaded;
    }();
    return vectors;
}

// ---------------------------------------------------------------- what a run is compared with

enum class Field : int {
    A,
    F,
    BC,
    DE,
    HL,
    IX,
    IY,
    SP,
    PC,
    AF2,
    BC2,
    DE2,
    HL2,
    I,
    R,
    Iff1,
    Iff2,
    Im,
    Halted,
    TStates,
    Events,
    Memory,
    count
};

using FieldSet = std::bitset<static_cast<size_t>(Field::count)>;

constexpr size_t bitOf(Field field)
{
    return static_cast<size_t>(field);
}

// The outcome a run must have: the file's, rewritten by the exception classes.
struct Expectation {
    ProcessorState state;
    std::vector<BusEvent> events;
    FieldSet skipped; // fields a rule leaves without a counterpart
    bool eventsPrefix = false; // the run may go on accessing after the expected events
    int closingPasses = 0; // instructions the run needs beyond the vector's figure
};

uint8_t flags(const ProcessorState& state)
{
    return static_cast<uint8_t>(state.words[AF]);
}

void setFlags(ProcessorState& state, int value)
{
    state.words[AF] = static_cast<uint16_t>((state.words[AF] & 0xFF00) | (value & 0xFF));
}

uint8_t highByte(uint16_t word)
{
    return static_cast<uint8_t>(word >> 8);
}

// R after n more opcode fetches: the low seven bits count, bit 7 stays.
uint8_t advancedR(uint8_t r, int n)
{
    return static_cast<uint8_t>((r & 0x80) | ((r + n) & 0x7F));
}

constexpr uint8_t flagS = Z80::flagS, flagZ = Z80::flagZ, flagY = Z80::flagY, flagH = Z80::flagH,
                  flagX = Z80::flagX, flagP = Z80::flagP, flagN = Z80::flagN, flagC = Z80::flagC;
constexpr uint8_t flagsXY = flagX | flagY;

// ---------------------------------------------------------------- the first instruction of a vector

struct FirstInstruction {
    uint8_t prefix; // 0, 0xCB, 0xDD, 0xED or 0xFD
    uint8_t opcode; // the byte after the prefix (for DD/FD CB: 0xCB)
    uint8_t indexedCb; // for DD/FD CB d op: op
};

FirstInstruction firstInstruction(const FuseVector& v)
{
    uint16_t pc = v.initial.words[PC];
    auto at = [&](int offset) { return v.initialByte(static_cast<uint16_t>(pc + offset)); };
    uint8_t first = at(0);
    if (first == 0xCB || first == 0xDD || first == 0xED || first == 0xFD) {
        bool indexedCb = (first == 0xDD || first == 0xFD) && at(1) == 0xCB;
        return { first, at(1), indexedCb ? at(3) : uint8_t { 0 } };
    }
    return { 0, first, 0 };
}

// Whether the vector's first instruction has this prefix (0 for none) and one of these opcodes after it.
bool startsWith(const FuseVector& v, uint8_t prefix, std::initializer_list<int> opcodes)
{
    FirstInstruction first = firstInstruction(v);
    return first.prefix == prefix && std::find(opcodes.begin(), opcodes.end(), first.opcode) != opcodes.end();
}

bool isIndexPrefix(uint8_t byte)
{
    return byte == 0xDD || byte == 0xFD;
}

// IN r,(C) and ED 70.
bool isInputFromC(const FuseVector& v)
{
    return startsWith(v, 0xED, { 0x40, 0x48, 0x50, 0x58, 0x60, 0x68, 0x70, 0x78 });
}

// DD CB d op and FD CB d op with a BIT operation.
bool isIndexedBit(const FirstInstruction& f)
{
    return isIndexPrefix(f.prefix) && f.opcode == 0xCB && f.indexedCb >= 0x40 && f.indexedCb < 0x80;
}

// Opcodes that an index prefix turns into an IX/IY instruction: those with an
// HL, H, L or (HL) operand.
bool takesIndexPrefix(uint8_t op)
{
    static constexpr uint8_t withHl[] = { 0x09, 0x19, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x29, 0x2A, 0x2B,
        0x2C, 0x2D, 0x2E, 0x34, 0x35, 0x36, 0x39, 0xCB, 0xE1, 0xE3, 0xE5, 0xE9, 0xF9 };
    if (std::find(std::begin(withHl), std::end(withHl), op) != std::end(withHl))
        return true;
    if (op < 0x40 || op >= 0xC0 || op == 0x76)
        return false;
    auto usesHl = [](int code) { return code == 4 || code == 5 || code == 6; };
    return usesHl(op & 7) || (op < 0x80 && usesHl((op >> 3) & 7));
}

// Addresses of the leading DD/FD bytes that act alone because the byte after
// them takes no index prefix.
std::vector<uint16_t> lonePrefixes(const FuseVector& v)
{
    std::vector<uint16_t> addresses;
    uint16_t at = v.initial.words[PC];
    while (
        isIndexPrefix(v.initialByte(at)) && !takesIndexPrefix(v.initialByte(static_cast<uint16_t>(at + 1)))) {
        addresses.push_back(at);
        ++at;
    }
    return addresses;
}

bool blockFinished(const FuseVector& v)
{
    return v.expected.words[PC] == static_cast<uint16_t>(v.initial.words[PC] + 2);
}

// The chip's relative jumps that were not taken, as positions in events of
// their opcode fetch. The instructions are followed from the vector's PC for as
// long as they are NOP, JR or DJNZ: a fetch of JR cc or DJNZ that the read of the
// displacement does not follow is one.
std::vector<size_t> untakenRelativeJumps(const FuseVector& v, const std::vector<BusEvent>& events)
{
    auto isReadAt = [&](size_t k, uint16_t address) {
        return k < events.size() && events[k].kind == Access::MemoryRead && events[k].address == address;
    };
    std::vector<size_t> found;
    uint16_t pc = v.initial.words[PC];
    for (size_t k = 0; isReadAt(k, pc);) {
        uint8_t op = events[k].value;
        auto operand = static_cast<uint16_t>(pc + 1);
        if (op == 0x00) {
            pc = operand;
            ++k;
        } else if (op == 0x10 || op == 0x18 || op == 0x20 || op == 0x28 || op == 0x30 || op == 0x38) {
            auto next = static_cast<uint16_t>(pc + 2);
            if (!isReadAt(k + 1, operand)) {
                found.push_back(k);
                pc = next;
                ++k;
                continue;
            }
            auto target = static_cast<uint16_t>(next + static_cast<int8_t>(events[k + 1].value));
            pc = isReadAt(k + 2, target) ? target : next;
            k += 2;
        } else {
            break;
        }
    }
    return found;
}

// ---------------------------------------------------------------- exception classes

struct ExceptionClass {
    const char* name;
    const char* rule; // the processor's rule, and what it changes in the comparison
    bool (*applies)(const FuseVector&);
    void (*adjust)(const FuseVector&, Expectation&);
    int vectors; // how many vectors the class applies to
    int differing; // how many of those fail when this class alone is left out
};

// clang-format off
const ExceptionClass exceptionClasses[] = {
    { "no-memptr",
      "There is no MEMPTR register: the MEMPTR column is not compared.",
      [](const FuseVector&) { return true; },
      [](const FuseVector&, Expectation&) {},
      1356, 0 },
    { "port-number",
      "Port handlers get the 8-bit port number; A and B take no part in it: PR/PW events compare "
      "the low byte of the port address (and the data).",
      [](const FuseVector& v) {
          for (const BusEvent& e : v.events) {
              if (e.kind == Access::PortRead || e.kind == Access::PortWrite)
                  return true;
          }
          return false;
      },
      [](const FuseVector&, Expectation& e) {
          for (BusEvent& event : e.events) {
              if (event.kind == Access::PortRead || event.kind == Access::PortWrite)
                  event.address &= 0xFF;
          }
      },
      56, 50 },
    { "in-n-timing",
      "IN A,(n) takes 10 T-states, not 11.",
      [](const FuseVector& v) { return startsWith(v, 0, { 0xDB }); },
      [](const FuseVector&, Expectation& e) { e.state.tstates -= 1; },
      4, 4 },
    { "in-c-timing",
      "IN r,(C) and ED 70 take 11 T-states, not 12.",
      isInputFromC,
      [](const FuseVector&, Expectation& e) { e.state.tstates -= 1; },
      8, 8 },
    { "in-c-xy",
      "IN r,(C) and ED 70 keep X and Y (and C); S, Z, H, P/V, N are compared.",
      isInputFromC,
      [](const FuseVector& v, Expectation& e) {
          setFlags(e.state, (flags(e.state) & ~flagsXY) | (flags(v.initial) & flagsXY));
      },
      8, 4 },
    { "bit-hl-xy",
      "BIT n,(HL) and DD/FD CB d BIT with op & 7 = 6 give X and Y 0; the other flags are compared.",
      [](const FuseVector& v) {
          FirstInstruction f = firstInstruction(v);
          bool bitHl = f.prefix == 0xCB && f.opcode >= 0x40 && f.opcode < 0x80 && (f.opcode & 7) == 6;
          return bitHl || (isIndexedBit(f) && (f.indexedCb & 7) == 6);
      },
      [](const FuseVector&, Expectation& e) { setFlags(e.state, flags(e.state) & ~flagsXY); },
      29, 18 },
    { "bit-index-xy",
      "DD/FD CB d BIT with op & 7 other than 6 take X and Y from the memory byte tested; the other "
      "flags are compared.",
      [](const FuseVector& v) {
          FirstInstruction f = firstInstruction(v);
          return isIndexedBit(f) && (f.indexedCb & 7) != 6;
      },
      [](const FuseVector& v, Expectation& e) {
          uint16_t pc = v.initial.words[PC];
          uint16_t base = v.initial.words[firstInstruction(v).prefix == 0xDD ? IX : IY];
          auto displacement = static_cast<int8_t>(v.initialByte(static_cast<uint16_t>(pc + 2)));
          uint8_t tested = v.initialByte(static_cast<uint16_t>(base + displacement));
          setFlags(e.state, (flags(e.state) & ~flagsXY) | (tested & flagsXY));
      },
      112, 82 },
    { "block-io-flags",
      "INI, IND, OUTI, OUTD set only Z (B became 0) and N (always 1); the other flags keep their value.",
      [](const FuseVector& v) { return startsWith(v, 0xED, { 0xA2, 0xA3, 0xAA, 0xAB }); },
      [](const FuseVector& v, Expectation& e) {
          bool zero = highByte(e.state.words[BC]) == 0;
          setFlags(e.state, (flags(v.initial) & ~(flagZ | flagN)) | flagN | (zero ? flagZ : 0));
      },
      23, 23 },
    { "block-repeat-shape",
      "LDIR, LDDR, INIR, INDR, OTIR, OTDR move one byte per 21-T-state pass with PC back on the "
      "instruction and the flags untouched, and end with a closing pass of 16 T-states once the counter "
      "is 0. A vector that finishes the instruction therefore takes one pass more: T-states + 21, R + 2, "
      "the instruction fetched once more; the closing pass of LDIR/LDDR gives the chip's final flags, "
      "that of the I/O repeats sets Z and N over the untouched flags.",
      [](const FuseVector& v) { return startsWith(v, 0xED, { 0xB0, 0xB8, 0xB2, 0xBA, 0xB3, 0xBB }); },
      [](const FuseVector& v, Expectation& e) {
          uint8_t op = firstInstruction(v).opcode;
          bool transfer = op == 0xB0 || op == 0xB8;
          if (!blockFinished(v)) {
              setFlags(e.state, flags(v.initial));
              return;
          }
          uint16_t pc = v.initial.words[PC];
          e.closingPasses = 1;
          e.state.tstates += 21;
          e.state.r = advancedR(e.state.r, 2);
          e.events.push_back({ Access::MemoryRead, pc, 0xED });
          e.events.push_back({ Access::MemoryRead, static_cast<uint16_t>(pc + 1), op });
          if (!transfer)
              setFlags(e.state, flags(v.initial) | flagZ | flagN);
      },
      14, 14 },
    { "compare-repeat-shape",
      "CPIR and CPDR run the whole search as one instruction: R advances by 2 in all and the instruction "
      "is fetched once, not once per compare (T-states are the chip's, 21 per compare less 5). A vector "
      "that stops in the middle of a search cannot be compared there: BC, HL, PC, F, R and T-states are "
      "not compared and the expected accesses must begin the run's accesses.",
      [](const FuseVector& v) { return startsWith(v, 0xED, { 0xB1, 0xB9 }); },
      [](const FuseVector& v, Expectation& e) {
          if (!blockFinished(v)) {
              for (Field f : { Field::BC, Field::HL, Field::PC, Field::F, Field::R, Field::TStates })
                  e.skipped.set(bitOf(f));
              e.eventsPrefix = true;
              return;
          }
          e.state.r = advancedR(v.initial.r, 2);
          // The chip's accesses come in threes (ED, the opcode, the byte compared); keep the
          // instruction fetches of the first compare only.
          std::vector<BusEvent> kept;
          for (size_t k = 0; k < e.events.size(); ++k) {
              if (k < 3 || k % 3 == 2)
                  kept.push_back(e.events[k]);
          }
          e.events = std::move(kept);
      },
      6, 6 },
    { "lone-index-prefix",
      "A DD or FD before an opcode that takes no index prefix is a 4-T-state instruction of its own; the "
      "byte after it is fetched again as the next instruction, so R advances once more and that fetch "
      "appears twice, per lone prefix.",
      [](const FuseVector& v) { return !lonePrefixes(v).empty(); },
      [](const FuseVector& v, Expectation& e) {
          std::vector<uint16_t> prefixes = lonePrefixes(v);
          e.state.r = advancedR(e.state.r, static_cast<int>(prefixes.size()));
          size_t from = 0;
          for (uint16_t prefix : prefixes) {
              auto next = static_cast<uint16_t>(prefix + 1);
              for (size_t k = from; k < e.events.size(); ++k) {
                  if (e.events[k].kind == Access::MemoryRead && e.events[k].address == next) {
                      e.events.insert(e.events.begin() + static_cast<std::ptrdiff_t>(k) + 1, e.events[k]);
                      from = k + 2;
                      break;
                  }
              }
          }
      },
      2, 2 },
    { "push-order",
      "A push (PUSH, CALL, RST) and EX (SP),rr write the low byte at SP first, then the high byte at "
      "SP + 1; the chip writes high first: the two writes are compared in this order.",
      [](const FuseVector& v) {
          return startsWith(v, 0, { 0xC5, 0xD5, 0xE5, 0xF5, 0xE3, 0xCD, 0xC4, 0xCC, 0xD4, 0xDC, 0xE4, 0xEC })
              || startsWith(v, 0, { 0xF4, 0xFC, 0xC7, 0xCF, 0xD7, 0xDF, 0xE7, 0xEF, 0xF7, 0xFF })
              || startsWith(v, 0xDD, { 0xE5, 0xE3 }) || startsWith(v, 0xFD, { 0xE5, 0xE3 });
      },
      [](const FuseVector&, Expectation& e) {
          for (size_t k = 0; k + 1 < e.events.size(); ++k) {
              BusEvent& high = e.events[k];
              BusEvent& low = e.events[k + 1];
              if (high.kind == Access::MemoryWrite && low.kind == Access::MemoryWrite
                  && low.address == static_cast<uint16_t>(high.address - 1)) {
                  std::swap(high, low);
                  ++k;
              }
          }
      },
      34, 26 },
    { "scf-ccf-xy",
      "SCF and CCF take X and Y from A alone; the chip also lets the old flags' X and Y through.",
      [](const FuseVector& v) { return startsWith(v, 0, { 0x37, 0x3F }); },
      [](const FuseVector&, Expectation& e) {
          setFlags(e.state, (flags(e.state) & ~flagsXY) | (highByte(e.state.words[AF]) & flagsXY));
      },
      5, 2 },
    { "reti-iff",
      "RETI (ED 4D) and the returns ED 55, 5D, 65, 6D, 75, 7D leave IFF1 alone; only RETN (ED 45) copies "
      "IFF2 into IFF1.",
      [](const FuseVector& v) { return startsWith(v, 0xED, { 0x4D, 0x55, 0x5D, 0x65, 0x6D, 0x75, 0x7D }); },
      [](const FuseVector& v, Expectation& e) { e.state.iff1 = v.initial.iff1; },
      7, 3 },
    { "relative-jump-operand",
      "JR cc and DJNZ read their displacement byte through the handler whether the jump is taken or "
      "not; the chip's record has no read of it when the jump is not taken: after each such opcode "
      "fetch that the read of the displacement does not follow, that read is inserted.",
      [](const FuseVector& v) { return !untakenRelativeJumps(v, v.events).empty(); },
      [](const FuseVector& v, Expectation& e) {
          std::vector<size_t> fetches = untakenRelativeJumps(v, e.events);
          for (auto k = fetches.rbegin(); k != fetches.rend(); ++k) {
              auto operand = static_cast<uint16_t>(e.events[*k].address + 1);
              e.events.insert(e.events.begin() + static_cast<std::ptrdiff_t>(*k) + 1,
                  { Access::MemoryRead, operand, v.initialByte(operand) });
          }
      },
      5, 5 },
    { "im-no-op",
      "ED 4E and ED 6E are no-ops of 8 T-states: the interrupt mode stays.",
      [](const FuseVector& v) { return startsWith(v, 0xED, { 0x4E, 0x6E }); },
      [](const FuseVector& v, Expectation& e) { e.state.im = v.initial.im; },
      2, 1 },
};
// clang-format on

// The outcome vector v must have under every exception class but leftOut;
// classes gets the names of the classes applied.
Expectation expectationFor(const FuseVector& v, std::string& classes, const ExceptionClass* leftOut = nullptr)
{
    Expectation e;
    e.state = v.expected;
    e.events = v.events;
    for (const ExceptionClass& c : exceptionClasses) {
        if (!c.applies(v))
            continue;
        if (&c == leftOut)
            continue;
        c.adjust(v, e);
        classes += classes.empty() ? c.name : std::string(", ") + c.name;
    }
    return e;
}

// ---------------------------------------------------------------- running a vector

// Serves all 64 KB of memory and all ports, and logs every access in order.
class RecordingBus {
public:
    explicit RecordingBus(const Z80& processor)
        : memory(*this)
        , ports(*this)
        , z80(processor)
    {
    }

    class MemorySide final : public MemoryUnmapped {
    public:
        explicit MemorySide(RecordingBus& owner)
            : bus(owner)
        {
        }
        int read(int address) override
        {
            uint8_t value = bus.bytes[static_cast<uint16_t>(address)];
            bus.events.push_back({ Access::MemoryRead, static_cast<uint16_t>(address), value });
            return value;
        }
        void write(int address, int value) override
        {
            bus.bytes[static_cast<uint16_t>(address)] = static_cast<uint8_t>(value);
            bus.events.push_back(
                { Access::MemoryWrite, static_cast<uint16_t>(address), static_cast<uint8_t>(value) });
        }
        int peek(int address) override { return bus.bytes[static_cast<uint16_t>(address)]; }
        void poke(int address, int value) override
        {
            bus.bytes[static_cast<uint16_t>(address)] = static_cast<uint8_t>(value);
        }

    private:
        RecordingBus& bus;
    };

    // A port read answers with the high byte of the address the chip would drive.
    class PortSide final : public MemoryUnmapped {
    public:
        explicit PortSide(RecordingBus& owner)
            : bus(owner)
        {
        }
        int read(int port) override
        {
            bool immediate = bus.bytes[bus.instructionStart] == 0xDB;
            uint8_t value = highByte(bus.z80.reg16(immediate ? AF : BC));
            bus.events.push_back({ Access::PortRead, static_cast<uint16_t>(port), value });
            return value;
        }
        void write(int port, int value) override
        {
            bus.events.push_back(
                { Access::PortWrite, static_cast<uint16_t>(port), static_cast<uint8_t>(value) });
        }

    private:
        RecordingBus& bus;
    };

    std::array<uint8_t, 0x10000> bytes {};
    std::vector<BusEvent> events;
    uint16_t instructionStart = 0;
    MemorySide memory;
    PortSide ports;

private:
    const Z80& z80;
};

struct RunResult {
    ProcessorState state;
    std::vector<BusEvent> events;
    std::array<uint8_t, 0x10000> memory;
};

void runVector(const FuseVector& v, int closingPasses, RunResult& result)
{
    Z80 z80;
    RecordingBus bus(z80);
    z80.map(&bus.memory, 0, 0xFFFF);
    z80.ports()->map(&bus.ports, 0, 0xFF);
    for (uint32_t a = 0; a < 0x10000; ++a)
        bus.bytes[a] = FuseVector::fillByte(static_cast<uint16_t>(a));
    for (const MemoryByte& b : v.initialBytes)
        bus.bytes[b.address] = b.value;
    for (int k = 0; k < reg16Count; ++k)
        z80.setReg16(k, v.initial.words[k]);
    z80.i = v.initial.i;
    z80.r = v.initial.r;
    z80.iff1 = v.initial.iff1;
    z80.iff2 = v.initial.iff2;
    z80.im = v.initial.im;
    Z80::lastLdirByte = Z80::lastLddrByte = 0;

    const uint64_t start = cycleCount;
    auto step = [&] {
        bus.instructionStart = z80.pc();
        z80.step();
    };
    while (cycleCount - start < v.initial.tstates)
        step();
    for (int k = 0; k < closingPasses; ++k)
        step();

    for (int k = 0; k < reg16Count; ++k)
        result.state.words[k] = z80.reg16(k);
    result.state.i = z80.i;
    result.state.r = z80.r;
    result.state.iff1 = z80.iff1;
    result.state.iff2 = z80.iff2;
    result.state.im = z80.im;
    result.state.halted = z80.pc() == bus.instructionStart && bus.bytes[z80.pc()] == 0x76;
    result.state.tstates = cycleCount - start;
    result.events = std::move(bus.events);
    result.memory = bus.bytes;
}

// ---------------------------------------------------------------- comparing

std::string hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

std::string flagNames(uint8_t bits)
{
    static constexpr std::pair<uint8_t, char> names[] = { { flagS, 'S' }, { flagZ, 'Z' }, { flagY, 'Y' },
        { flagH, 'H' }, { flagX, 'X' }, { flagP, 'P' }, { flagN, 'N' }, { flagC, 'C' } };
    std::string text;
    for (auto [bit, name] : names) {
        if (bits & bit)
            text += name;
    }
    return text;
}

std::string describe(const std::vector<BusEvent>& events)
{
    static constexpr const char* kinds[] = { "MR", "MW", "PR", "PW" };
    std::string text;
    for (const BusEvent& e : events) {
        if (!text.empty())
            text += ", ";
        text
            += std::string(kinds[static_cast<int>(e.kind)]) + " " + hex(e.address, 4) + " " + hex(e.value, 2);
    }
    return text.empty() ? "(none)" : text;
}

// Every difference between the run and the expectation, one line each; empty when they agree.
std::string differences(const FuseVector& v, const Expectation& e, const RunResult& run)
{
    std::string out;
    auto check = [&](Field field, const char* name, unsigned expected, unsigned actual, int digits) {
        if (e.skipped.test(bitOf(field)) || expected == actual)
            return;
        out += std::string("  ") + name + ": expected " + hex(expected, digits) + ", got "
            + hex(actual, digits);
        if (field == Field::F)
            out += " (differs in " + flagNames(static_cast<uint8_t>(expected ^ actual)) + ")";
        out += "\n";
    };
    const ProcessorState& x = e.state;
    const ProcessorState& y = run.state;
    check(Field::A, "A", highByte(x.words[AF]), highByte(y.words[AF]), 2);
    check(Field::F, "F", flags(x), flags(y), 2);
    static constexpr std::pair<Field, int> pairs[] = { { Field::BC, BC }, { Field::DE, DE },
        { Field::HL, HL }, { Field::IX, IX }, { Field::IY, IY }, { Field::SP, SP }, { Field::PC, PC },
        { Field::AF2, AF2 }, { Field::BC2, BC2 }, { Field::DE2, DE2 }, { Field::HL2, HL2 } };
    static constexpr const char* pairNames[]
        = { "BC", "DE", "HL", "IX", "IY", "SP", "PC", "AF'", "BC'", "DE'", "HL'" };
    for (size_t k = 0; k < std::size(pairs); ++k)
        check(pairs[k].first, pairNames[k], x.words[pairs[k].second], y.words[pairs[k].second], 4);
    check(Field::I, "I", x.i, y.i, 2);
    check(Field::R, "R", x.r, y.r, 2);
    check(Field::Iff1, "IFF1", x.iff1, y.iff1, 1);
    check(Field::Iff2, "IFF2", x.iff2, y.iff2, 1);
    check(Field::Im, "IM", x.im, y.im, 1);
    check(Field::Halted, "halted", x.halted, y.halted, 1);
    if (!e.skipped.test(bitOf(Field::TStates)) && x.tstates != y.tstates)
        out += "  T-states: expected " + std::to_string(x.tstates) + ", got " + std::to_string(y.tstates)
            + "\n";

    if (!e.skipped.test(bitOf(Field::Events))) {
        bool same = e.eventsPrefix ? run.events.size() >= e.events.size()
                && std::equal(e.events.begin(), e.events.end(), run.events.begin())
                                   : run.events == e.events;
        if (!same) {
            out += std::string("  accesses") + (e.eventsPrefix ? " (expected as a prefix)" : "")
                + ":\n    expected " + describe(e.events) + "\n    got      " + describe(run.events) + "\n";
        }
    }

    if (!e.skipped.test(bitOf(Field::Memory))) {
        std::array<uint8_t, 0x10000> expected;
        for (uint32_t a = 0; a < 0x10000; ++a)
            expected[a] = v.initialByte(static_cast<uint16_t>(a));
        for (const MemoryByte& b : v.changedBytes)
            expected[b.address] = b.value;
        int shown = 0, total = 0;
        std::string listed;
        for (uint32_t a = 0; a < 0x10000; ++a) {
            if (expected[a] == run.memory[a])
                continue;
            if (shown++ < 8)
                listed += " " + hex(a, 4) + ":" + hex(expected[a], 2) + "/" + hex(run.memory[a], 2);
            ++total;
        }
        if (total)
            out += "  memory (address:expected/got), " + std::to_string(total) + " bytes differ:" + listed
                + "\n";
    }
    return out;
}

// ---------------------------------------------------------------- the tests

TEST(VectorFuseFiles, BothFilesAreReadAndPairUp)
{
    const FuseVectors& vectors = fuseVectors();
    ASSERT_EQ(vectors.error, "");
    EXPECT_EQ(vectors.list.size(), 1356u);
    for (const FuseVector& v : vectors.list)
        EXPECT_FALSE(v.initial.halted) << v.name << ": a vector that starts halted has no counterpart here";
}

// The exceptions are data: a change in a rule, in the processor or in the
// classes that implement it shows up as a changed count here. For each class:
// the vectors it applies to, and how many of them fail when it alone is left
// out (0 for a class that only declares a field absent).
TEST(VectorFuseFiles, EachExceptionClassCoversTheVectorsItShould)
{
    const FuseVectors& vectors = fuseVectors();
    ASSERT_EQ(vectors.error, "");
    std::printf("%-22s %7s %9s  vectors\n", "class", "applies", "differing");
    for (const ExceptionClass& c : exceptionClasses) {
        int count = 0, differing = 0;
        std::string names;
        for (const FuseVector& v : vectors.list) {
            if (!c.applies(v))
                continue;
            ++count;
            if (count <= 12)
                names += " " + v.name;
            std::string classes;
            Expectation without = expectationFor(v, classes, &c);
            RunResult run;
            runVector(v, without.closingPasses, run);
            if (!differences(v, without, run).empty())
                ++differing;
        }
        std::printf(
            "%-22s %7d %9d %s%s\n", c.name, count, differing, names.c_str(), count > 12 ? " ..." : "");
        EXPECT_EQ(count, c.vectors) << c.name << ": " << c.rule;
        EXPECT_EQ(differing, c.differing) << c.name << ": " << c.rule;
    }
}

class VectorFuseTest : public testing::TestWithParam<size_t> { };

TEST_P(VectorFuseTest, MatchesTheExpectedOutcome)
{
    const FuseVector& v = fuseVectors().list.at(GetParam());
    std::string classes;
    Expectation expectation = expectationFor(v, classes);
    RunResult run;
    runVector(v, expectation.closingPasses, run);
    std::string found = differences(v, expectation, run);
    EXPECT_TRUE(found.empty()) << "vector " << v.name << " (exception classes: " << classes << ")\n" << found;
}

std::string vectorName(const testing::TestParamInfo<size_t>& vector)
{
    return fuseVectors().list[vector.param].name;
}

INSTANTIATE_TEST_SUITE_P(
    Fuse, VectorFuseTest, testing::Range<size_t>(0, fuseVectors().list.size()), vectorName);

} // namespace
} // namespace tumo
