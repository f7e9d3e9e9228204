// The listing lines of the disassembler and the register lines: the table
// structure, every opcode of the seven tables, the texts that depart from the
// published mnemonics, and the instruction lengths compared with z80dasm.
#include "core/Disassembler.h"
#include "core/Z80.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace tumo {
namespace {

// The fixture joins a processor to RAM covering all 64 KiB, so an instruction can be placed at any
// address. Tests put bytes in with load and compare the line that disassemble builds; nothing is
// executed.
class DisassemblerTest : public ::testing::Test {
protected:
    DisassemblerTest() { cpu.map(&ram, 0, 0xFFFF); }

    // Addresses wrap at the top of memory: two bytes loaded at FFFF go to FFFF and 0000.
    void load(int address, const std::vector<uint8_t>& bytes)
    {
        for (uint8_t byte : bytes)
            ram.poke(address++ & 0xFFFF, byte);
    }

    // The mnemonic of the line for bytes at address; next gets the returned address.
    std::string mnemonic(int address, const std::vector<uint8_t>& bytes, int* next = nullptr)
    {
        load(address, bytes);
        std::string text;
        int after = cpu.disassemble(address, text);
        if (next)
            *next = after;
        // Before the mnemonic stand 18 characters: a blank, four address digits, a blank, and
        // twelve for up to four bytes. With the line feed that makes 19, the least a line can
        // have. For "ld a,05h" the line has 27 characters, and 27 - 19 leaves the 8 of the
        // mnemonic.
        EXPECT_GE(text.size(), 19u);
        EXPECT_EQ(text.back(), '\n');
        return text.substr(18, text.size() - 19);
    }

    // Declared before the processor, so it is destroyed after it: the processor is given its
    // address in the constructor.
    MemoryRam ram { 0x10000 };
    Z80 cpu;
};

// One instruction pattern per entry of every table: the prefix bytes, the
// opcode, then operand bytes (for DD CB and FD CB the displacement comes first).
struct Pattern {
    std::string table;
    int opcode;
    // Each pattern from everyPattern has exactly four bytes, whatever the instruction needs. The
    // comparison with z80dasm relies on this to find a pattern by its position.
    std::vector<uint8_t> bytes;
};

// Builds 1786 patterns: 252 for the main table, 256 each for CB, ED, DDCB and FDCB, and 255 each
// for DD and FD. The second byte of the indexed bit patterns is fixed at CB, and the opcode comes
// last.
std::vector<Pattern> everyPattern()
{
    std::vector<Pattern> patterns;
    for (int op = 0; op < 256; ++op) {
        auto o = static_cast<uint8_t>(op);
        // These four bytes are prefixes, not instructions of the main table; their tables get
        // patterns of their own below.
        if (op != 0xCB && op != 0xDD && op != 0xED && op != 0xFD)
            patterns.push_back({ "main", op, { o, 0x05, 0x10, 0x00 } });
        patterns.push_back({ "CB", op, { 0xCB, o, 0x00, 0x00 } });
        // After DD or FD, a CB byte leads on to the indexed bit tables, so it is no entry of the
        // DD and FD tables themselves.
        if (op != 0xCB) {
            patterns.push_back({ "DD", op, { 0xDD, o, 0x05, 0x10 } });
            patterns.push_back({ "FD", op, { 0xFD, o, 0x05, 0x10 } });
        }
        patterns.push_back({ "ED", op, { 0xED, o, 0x05, 0x10 } });
        patterns.push_back({ "DDCB", op, { 0xDD, 0xCB, 0x05, o } });
        patterns.push_back({ "FDCB", op, { 0xFD, 0xCB, 0x05, o } });
    }
    return patterns;
}

// Searches the folders of PATH in order and returns the first match, or an empty string when there
// is none or PATH is unset. Empty entries are skipped.
std::string findZ80dasm()
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        std::filesystem::path candidate = std::filesystem::path(dir) / "z80dasm";
        if (!dir.empty() && std::filesystem::exists(candidate))
            return candidate.string();
    }
    return {};
}

// The length decides whether the two disassemblers agree. The full line is kept because the rules
// look for z80dasm's own wording in it, and failures print it.
struct Listing {
    int length;
    std::string line;
};

// The comment z80dasm puts behind each line holds the line's address and its
// bytes, each followed by a blank: ";0008\tdd 36 05 10 \t".
bool parseComment(const std::string& line, int& address, int& length)
{
    // The cast matters: isxdigit is undefined for negative values, which a plain char can hold for
    // bytes above 7F.
    auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    // A semicolon can also appear earlier in a line, so each one is tried until an address, a tab
    // and at least one byte follow it.
    for (size_t at = line.find(';'); at != std::string::npos; at = line.find(';', at + 1)) {
        size_t position = at + 1;
        if (line.size() < position + 5 || !std::all_of(&line[position], &line[position + 4], hex)
            || line[position + 4] != '\t')
            continue;
        address = std::stoi(line.substr(position, 4), nullptr, 16);
        length = 0;
        // Each round takes two hex digits and a blank. For the example above, the address becomes
        // 8 and four rounds give length 4; the scan must then stand on the closing tab.
        for (position += 5; position + 2 < line.size() && hex(line[position]) && hex(line[position + 1])
             && line[position + 2] == ' ';
             position += 3)
            ++length;
        if (length > 0 && position < line.size() && line[position] == '\t')
            return true;
    }
    return false;
}

// What z80dasm makes of the instructions starting at each multiple of 8 of image.
std::map<int, Listing> z80dasmListings(const std::string& program, const std::vector<uint8_t>& image)
{
    // The process number keeps test processes that run at the same time from overwriting each
    // other's image.
    std::filesystem::path input = std::filesystem::temp_directory_path()
        / ("tumo-disassembler-" + std::to_string(::getpid()) + ".bin");
    {
        // The scope closes the file before the command starts, so z80dasm finds the complete
        // image.
        std::ofstream file(input, std::ios::binary);
        file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    // The origin is 0, so the addresses z80dasm prints are offsets into the image. Its error
    // output is discarded, and a failed run shows up as missing listings.
    std::string command = program + " -a -t -u -g 0 " + input.string() + " 2>/dev/null";
    std::map<int, Listing> listings;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) {
            std::string line = buffer;
            int address = 0, length = 0;
            // Patterns start at multiples of 8, so this keeps their first instruction and drops
            // what is decoded from leftover operand bytes and padding.
            if (parseComment(line, address, length) && address % 8 == 0)
                listings[address] = { length, line };
        }
        pclose(pipe);
    }
    std::filesystem::remove(input);
    return listings;
}

bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// The instruction lengths of both disassemblers agree over every pattern but
// where one of these rules of ours makes them differ.
TEST_F(DisassemblerTest, LengthsAgreeWithZ80dasmButForTheListedRules)
{
    std::string program = findZ80dasm();
    ASSERT_FALSE(program.empty()) << "z80dasm is not installed (scripts/install-deps.sh installs it)";

    std::vector<Pattern> patterns = everyPattern();
    std::vector<uint8_t> image;
    for (const Pattern& pattern : patterns) {
        image.insert(image.end(), pattern.bytes.begin(), pattern.bytes.end());
        // Leftover operand bytes are decoded too and can reach into the padding. After ED 44, the
        // bytes 05 and 10 become two more instructions, and the second takes one zero as its
        // operand. Three zeros are then left to bring z80dasm back in step. Four bytes and four
        // zeros also give the fixed step of 8.
        image.insert(image.end(), 4, 0x00); // NOPs: the next pattern starts an instruction
    }
    std::map<int, Listing> theirs = z80dasmListings(program, image);
    // A pattern without a listing means z80dasm lost step or did not run. Going on would compare
    // with empty listings, which the lookup below would create with length 0.
    ASSERT_EQ(theirs.size(), patterns.size());

    std::map<std::string, int> ruleCount;
    for (size_t index = 0; index < patterns.size(); ++index) {
        const Pattern& pattern = patterns[index];
        load(0x4000, pattern.bytes);
        std::string ours;
        // The returned address is that of the next instruction, so the difference is the number of
        // bytes used.
        int length = cpu.disassemble(0x4000, ours) - 0x4000;
        const Listing& other = theirs[static_cast<int>(index * 8)];
        if (length == other.length)
            continue;
        // Each rule needs evidence from both sides: our text must show the form the rule
        // describes, and z80dasm's line must show its different view. A new difference in the same
        // table is therefore not excused by accident.
        bool indexTable = pattern.table == "DD" || pattern.table == "FD";
        bool undefined = contains(ours, "undefined") && length == 1;
        std::string rule;
        if (indexTable && undefined && contains(other.line, "illegal sequence"))
            rule = "a DD or FD prefix without an indexed instruction shows only the prefix byte";
        else if (pattern.table == "FD" && undefined
            && (contains(other.line, "iyh") || contains(other.line, "iyl")))
            rule = "the FD half-register forms are undefined";
        else if (pattern.table == "ED" && contains(other.line, "illegal after ed")
            && (contains(ours, ";undoc equiv") || contains(ours, " emt_") || contains(ours, "emulator trap")))
            rule = "the ED mirrors and the emulator services are instructions";
        if (rule.empty())
            ADD_FAILURE() << pattern.table << " " << std::hex << pattern.opcode << ": " << length
                          << " bytes, z80dasm " << other.length << "\n  ours:    " << ours
                          << "  z80dasm: " << other.line;
        // Counting the rules catches changes in both directions. A rule that excuses more or fewer
        // opcodes than before fails below, even though every single difference is explained.
        ++ruleCount[rule];
    }
    // z80dasm takes three bytes for such a sequence; 170 opcodes after each prefix.
    EXPECT_EQ(ruleCount["a DD or FD prefix without an indexed instruction shows only the prefix byte"], 340);
    // The 46 are the opcodes naming H or L alone: 6 that increment, decrement or load a constant,
    // 14 loads into a half, 10 loads from a half into another register, and 16 arithmetic or logic
    // operations. Another 39 opcodes use the index register or indexed memory, and 255 - 46 - 39
    // gives the 170 of the prefix rule.
    EXPECT_EQ(ruleCount["the FD half-register forms are undefined"], 46);
    // 18 mirrors, 22 emulator services.
    EXPECT_EQ(ruleCount["the ED mirrors and the emulator services are instructions"], 40);
}

// Printf conversions in a table text, "%%" not counted.
int conversions(const char* format)
{
    int count = 0;
    for (const char* c = format; *c; ++c) {
        // Stepping over the second sign keeps it from being taken as the start of a conversion in
        // the next round.
        if (*c == '%' && c[1] == '%')
            ++c;
        else if (*c == '%')
            ++count;
    }
    return count;
}

TEST(DisassemblerTables, EveryEntryIsAPrefixOrATextWithTheConversionsItsKindFills)
{
    // The counts must match what the formatter passes for each kind: with one conversion too many,
    // printf would read an argument that was never given, and with one too few, an operand would
    // be missing from the text.
    const std::map<OperandKind, int> filled { { OperandKind::none, 0 }, { OperandKind::byte, 1 },
        { OperandKind::word, 2 }, { OperandKind::undefined, 0 }, { OperandKind::displacement, 1 },
        { OperandKind::relative, 1 }, { OperandKind::displacementByte, 2 } };
    // Where decoding goes on, and with which table.
    const std::map<std::pair<int, int>, int> prefixes { { { -1, 0xCB }, tableCb }, { { -1, 0xDD }, tableDd },
        { { -1, 0xED }, tableEd }, { { -1, 0xFD }, tableFd }, { { tableDd, 0xCB }, tableDdCb },
        { { tableFd, 0xCB }, tableFdCb } };

    // Index -1 stands for the main table, which is not part of the prefix array. The prefixes map
    // uses the same numbering in its keys.
    for (int table = -1; table < prefixTableCount; ++table) {
        const DisassemblerTable& entries
            = table < 0 ? disassemblerMainTable : *disassemblerPrefixTables[table];
        for (int op = 0; op < 256; ++op) {
            const DisassemblerEntry& entry = entries[op];
            SCOPED_TRACE(::testing::Message() << "table " << table << " opcode " << std::hex << op);
            auto prefix = prefixes.find({ table, op });
            // A prefix entry has no text; its table() tells which table decodes the next byte. The
            // format checks below would dereference the null pointer, so the loop moves on here.
            if (prefix != prefixes.end()) {
                EXPECT_EQ(entry.format, nullptr);
                EXPECT_EQ(entry.table(), prefix->second);
                continue;
            }
            ASSERT_NE(entry.format, nullptr);
            ASSERT_TRUE(filled.contains(entry.kind));
            EXPECT_EQ(conversions(entry.format), filled.at(entry.kind)) << entry.format;
            // The comparison works both ways: an undefined entry must carry exactly this text, and
            // no other kind may use it.
            EXPECT_EQ(std::string(entry.format) == "undefined", entry.kind == OperandKind::undefined);
            // Indexed CB texts fill in the displacement; no other table uses that kind.
            EXPECT_EQ(table == tableDdCb || table == tableFdCb, entry.kind == OperandKind::displacement);
        }
    }
}

TEST_F(DisassemblerTest, LineHasFixedColumnsAndReturnsTheNextAddress)
{
    struct Case {
        int address;
        std::vector<uint8_t> bytes;
        const char* line;
        int next;
    };
    // Relative jumps count from the byte after the instruction, with a signed offset. At 1000, FE
    // is -2, and 1002 - 2 is 1000 again. At 0000, 80 is -128, and 2 - 128 wraps to ff82. At 2000,
    // 7F gives 2002 + 7F = 2081.
    const Case cases[] = {
        { 0x4000, { 0x3E, 0x05 }, " 4000 3E 05       ld a,05h\n", 0x4002 },
        { 0x1000, { 0x18, 0xFE }, " 1000 18 FE       jr 1000h\n", 0x1002 },
        { 0x0000, { 0x18, 0x80 }, " 0000 18 80       jr ff82h\n", 0x0002 },
        { 0x2000, { 0x10, 0x7F }, " 2000 10 7F       djnz 2081h\n", 0x2002 },
        { 0x4000, { 0xDD, 0x36, 0x05, 0x10 }, " 4000 DD 36 05 10 ld (ix+05h),10h\n", 0x4004 },
        { 0x4000, { 0xDD, 0xCB, 0x05, 0x06 }, " 4000 DD CB 05 06 rlc (ix+05h)\n", 0x4004 },
        { 0x4000, { 0xDD, 0xCB, 0x05, 0x00 }, " 4000 DD CB 05 00 ld b,rlc (ix+05h)\n", 0x4004 },
        { 0x4000, { 0xED, 0x00 }, " 4000 ED 00       emulator trap\n", 0x4002 },
        { 0x4000, { 0xED, 0x80 }, " 4000 ED          undefined\n", 0x4001 },
        { 0x4000, { 0xFD, 0x24 }, " 4000 FD          undefined\n", 0x4001 },
        { 0x4000, { 0xDD, 0x24 }, " 4000 DD 24       inc ixh\n", 0x4002 },
        { 0x4000, { 0xC3, 0x0B, 0xFA }, " 4000 C3 0B FA    jp fa0bh\n", 0x4003 },
        { 0x4000, { 0xED, 0x43, 0x34, 0x12 }, " 4000 ED 43 34 12 ld (1234h),bc\n", 0x4004 },
        { 0x4000, { 0x00 }, " 4000 00          nop\n", 0x4001 },
        // The bytes wrap at the top of memory; the returned address does not.
        { 0xFFFF, { 0x3E, 0xFF }, " FFFF 3E FF       ld a,ffh\n", 0x10001 },
    };
    for (const Case& c : cases) {
        load(c.address, c.bytes);
        // The old content must vanish: the line replaces the text and is not appended to it.
        std::string text = "old";
        EXPECT_EQ(cpu.disassemble(c.address, text), c.next) << c.line;
        EXPECT_EQ(text, c.line);
    }
}

// A handler whose processor reads differ from its peeks and are counted.
class ReadCounter final : public MemoryUnmapped {
public:
    int read(int address) override
    {
        ++reads[address];
        // 3E serves as both opcode and operand here, giving "ld a,3eh". Had the bytes come from
        // peek, the zero it returns would have shown as a nop.
        return 0x3E;
    }
    int peek(int) override { return 0x00; }
    std::map<int, int> reads;
};

TEST_F(DisassemblerTest, ReadsEachInstructionByteOnceThroughTheReadTable)
{
    ReadCounter io;
    // The handler covers four addresses on top of the RAM, but the instruction has two bytes. The
    // exact comparison of the counts also rules out reading ahead and reading a byte twice.
    cpu.map(&io, 0x8000, 0x8003);
    std::string text;
    EXPECT_EQ(cpu.disassemble(0x8000, text), 0x8002);
    EXPECT_EQ(text, " 8000 3E 3E       ld a,3eh\n");
    EXPECT_EQ(io.reads, (std::map<int, int> { { 0x8000, 1 }, { 0x8001, 1 } }));
}

TEST_F(DisassemblerTest, TextsThatDepartFromThePublishedMnemonics)
{
    struct Case {
        std::vector<uint8_t> bytes;
        const char* text;
        int length;
    };
    // Displacements appear as unsigned hex, so FF shows as ix+ffh although it means -1. The half
    // registers exist after DD but not after FD, where the same opcodes give one undefined byte.
    // Several repeated encodings carry a note after the mnemonic, and its tabs are part of the
    // expected text.
    const Case cases[] = {
        { { 0xC7 }, "rst 0", 1 },
        { { 0xCF }, "rst 8", 1 },
        { { 0xD7 }, "rst 10h", 1 },
        { { 0xDF }, "rst 18h", 1 },
        { { 0xE7 }, "rst 20h", 1 },
        { { 0xEF }, "rst 28h", 1 },
        { { 0xF7 }, "rst 30h", 1 },
        { { 0xFF }, "rst 38h", 1 },
        { { 0xCB, 0x30 }, "slia b", 2 },
        { { 0xCB, 0x36 }, "slia (hl)", 2 },
        { { 0xCB, 0x37 }, "slia a", 2 },
        { { 0xDD, 0xCB, 0x05, 0x36 }, "slia (ix+05h)", 4 },
        { { 0xFD, 0xCB, 0xFF, 0x36 }, "slia (iy+ffh)", 4 },
        { { 0xDD, 0x7E, 0xFF }, "ld a,(ix+ffh)", 3 },
        { { 0xFD, 0x34, 0x80 }, "inc (iy+80h)", 3 },
        { { 0xFD, 0x36, 0xFE, 0x7F }, "ld (iy+feh),7fh", 4 },
        { { 0xDD, 0x26, 0x05 }, "ld ixh,05h", 3 },
        { { 0xDD, 0x2E, 0xA0 }, "ld ixl,a0h", 3 },
        { { 0xDD, 0x84 }, "add a,ixh", 2 },
        { { 0xDD, 0x8D }, "adc a,ixl", 2 },
        { { 0xDD, 0x94 }, "sub ixh", 2 },
        { { 0xDD, 0x9C }, "sbc ixh", 2 },
        { { 0xDD, 0x9D }, "sbc ixl", 2 },
        { { 0xDD, 0x9E, 0x01 }, "sbc a,(ix+01h)", 3 },
        { { 0xDD, 0xBC }, "cp ixh", 2 },
        { { 0xDD, 0x65 }, "ld ixh,ixl", 2 },
        { { 0xDD, 0x6F }, "ld ixl,a", 2 },
        { { 0xDD, 0x7C }, "ld a,ixh", 2 },
        { { 0xDD, 0x66, 0x02 }, "ld h,(ix+02h)", 3 },
        { { 0xDD, 0x75, 0x02 }, "ld (ix+02h),l", 3 },
        { { 0xFD, 0x26 }, "undefined", 1 },
        { { 0xFD, 0x65 }, "undefined", 1 },
        { { 0xFD, 0xBD }, "undefined", 1 },
        { { 0xFD, 0x66, 0x02 }, "ld h,(iy+02h)", 3 },
        { { 0xDD, 0x76 }, "undefined", 1 },
        { { 0xDD, 0x00 }, "undefined", 1 },
        { { 0xDD, 0xDD }, "undefined", 1 },
        { { 0xDD, 0xCB, 0x05, 0xFF }, "ld a,set 7,(ix+05h)", 4 },
        { { 0xFD, 0xCB, 0x05, 0x81 }, "ld c,res 0,(iy+05h)", 4 },
        { { 0xFD, 0xCB, 0x05, 0x86 }, "res 0,(iy+05h)", 4 },
        { { 0xDD, 0xCB, 0x05, 0x40 }, "bit 0,(ix+05h)  ;undoc equiv", 4 },
        { { 0xDD, 0xCB, 0x05, 0x46 }, "bit 0,(ix+05h)", 4 },
        { { 0xFD, 0xCB, 0x05, 0x7F }, "bit 7,(iy+05h)  ;undoc equiv", 4 },
        { { 0xED, 0x66 }, "im\t0\t\t;undoc equiv", 2 },
        { { 0xED, 0x76 }, "im\t1\t\t;undoc equiv", 2 },
        { { 0xED, 0x7E }, "im\t2\t\t;undoc equiv", 2 },
        { { 0xED, 0x46 }, "im 0", 2 },
        { { 0xED, 0x56 }, "im 1", 2 },
        { { 0xED, 0x5E }, "im 2", 2 },
        { { 0xED, 0x4E }, "undefined", 1 },
        { { 0xED, 0x6E }, "undefined", 1 },
        { { 0xED, 0x63, 0x34, 0x12 }, "ld (1234h),hl\t;undoc equiv", 4 },
        { { 0xED, 0x6B, 0x34, 0x12 }, "ld hl,(1234h)\t;undoc equiv", 4 },
        { { 0xED, 0x70 }, "in (c)", 2 },
        { { 0xED, 0x71 }, "out (c),0", 2 },
        { { 0xED, 0x44 }, "neg", 2 },
        { { 0xED, 0x45 }, "retn", 2 },
        { { 0xED, 0x4D }, "reti", 2 },
        { { 0xED, 0x77 }, "undefined", 1 },
        { { 0xED, 0xA4 }, "undefined", 1 },
    };
    for (const Case& c : cases) {
        int next = 0;
        EXPECT_EQ(mnemonic(0x4000, c.bytes, &next), c.text);
        EXPECT_EQ(next - 0x4000, c.length) << c.text;
    }
    // These seven, the six returns below, and the three im and two ld forms with the same note
    // above make the 18 mirrors counted in the length comparison.
    for (int op : { 0x4C, 0x54, 0x5C, 0x64, 0x6C, 0x74, 0x7C })
        EXPECT_EQ(mnemonic(0x4000, { 0xED, static_cast<uint8_t>(op) }), "neg\t\t\t;undoc equiv") << op;
    for (int op : { 0x55, 0x5D, 0x65, 0x6D, 0x75, 0x7D })
        EXPECT_EQ(mnemonic(0x4000, { 0xED, static_cast<uint8_t>(op) }), "ret\t\t\t;undoc equiv") << op;
}

TEST_F(DisassemblerTest, EdOpcodesUpToThreeFCarryTheEmulatorServiceNames)
{
    // The 22 names here are the emulator services counted in the length comparison. A code that is
    // not listed must be undefined.
    const std::map<int, std::string> names { { 0x00, "emulator trap" }, { 0x28, "emt_system" },
        { 0x29, "emt_mouse" }, { 0x2A, "emt_getdir" }, { 0x2B, "emt_setdir" }, { 0x2F, "emt_debug" },
        { 0x30, "emt_open" }, { 0x31, "emt_close" }, { 0x32, "emt_read" }, { 0x33, "emt_write" },
        { 0x34, "emt_lseek" }, { 0x35, "emt_strerror" }, { 0x36, "emt_time" }, { 0x37, "emt_opendir" },
        { 0x38, "emt_closedir" }, { 0x39, "emt_readdir" }, { 0x3A, "emt_chdir" }, { 0x3B, "emt_getcwd" },
        { 0x3C, "emt_misc" }, { 0x3D, "emt_ftruncate" }, { 0x3E, "emt_opendisk" },
        { 0x3F, "emt_closedisk" } };
    for (int op = 0x00; op < 0x40; ++op) {
        int next = 0;
        std::string text = mnemonic(0x4000, { 0xED, static_cast<uint8_t>(op), 0x00, 0x00 }, &next);
        auto name = names.find(op);
        EXPECT_EQ(text, name == names.end() ? "undefined" : name->second) << op;
        // A service takes both bytes. For an undefined code only ED is consumed, so the byte after
        // it starts the next line.
        EXPECT_EQ(next - 0x4000, name == names.end() ? 1 : 2) << op;
    }
}

// The CB, DD CB and FD CB tables follow their rules for every opcode.
TEST_F(DisassemblerTest, BitOperationTablesFollowTheirRulesForEveryOpcode)
{
    const char* registers[] = { "b", "c", "d", "e", "h", "l", "(hl)", "a" };
    const char* rotations[] = { "rlc", "rrc", "rl", "rr", "sla", "sra", "slia", "srl" };
    const char* groups[] = { "", "bit", "res", "set" };
    for (int op = 0; op < 256; ++op) {
        // The opcode splits into two bits of group, three of bit number or rotation, and three of
        // register. 36 gives group 0, field 6 and register 6, so "slia (hl)"; FF gives group 3,
        // field 7 and register 7, so "set 7,a".
        int group = op >> 6, field = (op >> 3) & 7, reg = op & 7;
        auto operation = [&](const std::string& operand) {
            return group == 0 ? std::string(rotations[field]) + " " + operand
                              : std::string(groups[group]) + " " + std::to_string(field) + "," + operand;
        };
        int next = 0;
        EXPECT_EQ(mnemonic(0x4000, { 0xCB, static_cast<uint8_t>(op) }, &next), operation(registers[reg]));
        EXPECT_EQ(next, 0x4002);
        // Both index registers share one rule. The displacement A5 stands before the opcode in
        // memory, so the opcode is the fourth byte.
        for (auto [prefix, index] : { std::pair<uint8_t, const char*> { 0xDD, "ix" }, { 0xFD, "iy" } }) {
            std::string plain = operation(std::string("(") + index + "+a5h)");
            // Register 6 is the plain memory form. With another register, rotations, res and set
            // also put the result into it, shown as "ld b," before the operation. A bit test has
            // no result to store, so its register field changes nothing and the line is marked as
            // an equivalent.
            std::string expected = reg == 6 ? plain
                : group == 1                ? plain + "  ;undoc equiv"
                                            : std::string("ld ") + registers[reg] + "," + plain;
            EXPECT_EQ(mnemonic(0x4000, { prefix, 0xCB, 0xA5, static_cast<uint8_t>(op) }, &next), expected);
            EXPECT_EQ(next, 0x4004);
        }
    }
}

TEST_F(DisassemblerTest, RegisterLines)
{
    cpu.setReg16(AF, 0x1282);
    cpu.setReg16(BC, 0x3456);
    cpu.setReg16(DE, 0x789A);
    cpu.setReg16(HL, 0xBCDE);
    cpu.setPc(0xF00D);
    cpu.r = 0x7F;
    cpu.setReg16(IX, 0x0102);
    cpu.setReg16(IY, 0xA0B0);
    // The stack pointer is not padded to four digits: 00FE appears as FE below.
    cpu.setSp(0x00FE);
    cpu.i = 0x3F;
    cpu.nmiLine = 1;
    cpu.intLine = 0;
    std::string text;
    // The letters at the end of this line are a fixed legend. F is 82, with just the sign and N
    // bits set, yet all the letters appear; the actual bits, 10000010, come at the end of the
    // second line.
    cpu.dumpRegisters(text, 0);
    EXPECT_EQ(text, "AF:1282,BC:3456,DE:789A,HL:BCDE,IP:F00D,R:7F|SZ-H-PNC\n");
    cpu.dumpRegisters(text, 1);
    EXPECT_EQ(text, "IX:0102,IY:A0B0,SP:FE,I:3F,NMI:1,INT:0 |FL:10000010\n");

    // SP takes four digits from 0x1000 up; F = 0 still shows eight digits.
    cpu.setSp(0xFFF0);
    cpu.setReg16(AF, 0x0001);
    cpu.nmiLine = 0;
    cpu.intLine = 1;
    cpu.dumpRegisters(text, 1);
    EXPECT_EQ(text, "IX:0102,IY:A0B0,SP:FFF0,I:3F,NMI:0,INT:1 |FL:00000001\n");
    cpu.setReg16(AF, 0x0000);
    cpu.dumpRegisters(text, 1);
    EXPECT_NE(text.find("|FL:00000000\n"), std::string::npos);

    // Line numbers other than 0 and 1 leave the caller's text as it was; it is not even cleared.
    text = "unchanged";
    cpu.dumpRegisters(text, 2);
    cpu.dumpRegisters(text, -1);
    EXPECT_EQ(text, "unchanged");
}

} // namespace
} // namespace tumo
