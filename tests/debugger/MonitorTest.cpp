// The monitor's commands and texts, in scripted sessions on the test machine.
#include "MonitorFixture.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace tumo {
namespace {

using MonitorTest = MonitorFixture;

// Splits text at each newline and puts the newline back, so expectations can compare whole lines
// with their ends. Empty text gives an empty vector; a last line without a newline gains one.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        result.push_back(line + "\n");
    return result;
}

// Binary mode keeps the bytes unchanged. A file that cannot be opened reads as an empty string, so
// tests that must tell missing from empty check for the file itself.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the next command opens it.
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(MonitorTest, EnteringGreetsAndXLeavesWithTheMachineAsItWas)
{
    cpu().setPc(0x1234);
    bool activeInside = false;
    // The hook runs whenever the monitor asks for a line. That is the test's chance to look at the
    // monitor while a session is still going on.
    console->onRead = [&] { activeInside = monitor.active(); };
    EXPECT_EQ(session({ "x", "reg" }), welcome);
    EXPECT_TRUE(activeInside);
    EXPECT_FALSE(monitor.active());
    EXPECT_EQ(console->openCount, 1);
    EXPECT_EQ(console->closeCount, 1);
    EXPECT_EQ(console->pendingLines(), 1u) << "x leaves at once";
    EXPECT_EQ(cpu().pc(), 0x1234);
    // Entering puts both the dump and the listing address at PC, which is why m and d without an
    // address begin there.
    EXPECT_EQ(monitor.dumpAddress(), 0x1234);
    EXPECT_EQ(monitor.listAddress(), 0x1234);
}

TEST_F(MonitorTest, InputThatEndedLeavesAsIfXWasTyped)
{
    EXPECT_EQ(session({}), welcome);
    // Each session greets again, so the check skips the greeting and looks at the first three
    // characters of the register lines. This session ends by running out of input too, hence two
    // closes.
    EXPECT_EQ(session({ "reg" }).substr(std::string(welcome).size(), 3), "AF:");
    EXPECT_EQ(console->closeCount, 2);
    EXPECT_FALSE(monitor.active());
}

TEST_F(MonitorTest, CommandWordsAbbreviateInTableOrder)
{
    // A prefix shared by several commands goes to the first match in the table, not to the lowest
    // code: "l" is 18 although "loadr" is 15, and "res" is 13 while only "rest" reaches 14. Adding
    // a command ahead of others can therefore change what an abbreviation means. A tab does not
    // end a word, so "m\t1000" matches nothing.
    const std::map<std::string, int> codes {
        { "b", 8 },
        { "d", 4 },
        { "g", 7 },
        { "m", 2 },
        { "t", 3 },
        { "x", 1 },
        { "z", 5 },
        { "a", 11 },
        { "attach", 11 },
        { "de", 12 },
        { "detach", 12 },
        { "l", 18 },
        { "load", 18 },
        { "loadb", 18 },
        { "loadr", 15 },
        { "loadc", 16 },
        { "loadcharset", 16 },
        { "r", 17 },
        { "re", 17 },
        { "reg", 17 },
        { "res", 13 },
        { "reset", 13 },
        { "rest", 14 },
        { "restart", 14 },
        { "s", 19 },
        { "savebin", 19 },
        { "rm", 10 },
        { "rmb", 10 },
        { "sy", 20 },
        { "sys", 20 },
        { "w", 9 },
        { "?", 6 },
        // No command begins with these.
        { "regx", 0 },
        { "restarts", 0 },
        { "X", 0 },
        { "q", 0 },
        { "<", 0 },
        { "m\t1000", 0 },
        { "", 0 },
    };
    for (const auto& [word, code] : codes) {
        EXPECT_EQ(monitor.parseCommand(word + "\n"), code) << word;
        // Leading blanks, an argument and a CR LF ending must not change the result. For the empty
        // word the line's first word becomes 1000, which is no command either.
        EXPECT_EQ(monitor.parseCommand("   " + word + " 1000\r\n"), code) << word;
    }
    EXPECT_EQ(monitor.parseCommand("m"), 2);
    EXPECT_EQ(monitor.parseCommand("   \n"), 0);
}

TEST_F(MonitorTest, EachBlankStartsAnArgument)
{
    struct Case {
        const char* line;
        std::vector<std::string> args;
    };
    // Each blank starts an argument that skips further blanks and runs to the end of the next
    // word. Two blanks before 1000 therefore give 1000 twice, and the three before 2000 fill the
    // remaining slots with it. A tab ends an argument without starting another, a trailing blank
    // adds none, and words past the fourth are dropped.
    const Case cases[] = {
        { "m\n", {} },
        { "m 1000\n", { "1000" } },
        { "   m 1000\r\n", { "1000" } },
        { "m  1000\n", { "1000", "1000" } },
        { "t 1000   2000\n", { "1000", "2000", "2000", "2000" } },
        { "t 1 2 3 4 5 6\n", { "1", "2", "3", "4" } },
        { "savebin a.bin 4000 400F\r\n", { "a.bin", "4000", "400F" } },
        { "m 1000\t2000\n", { "1000" } },
        { "m 1000 \n", { "1000" } },
        { "m 1000 ", { "1000" } },
        { "m \t \n", {} },
    };
    for (const Case& c : cases) {
        Monitor::Arguments args;
        // The old contents must go: slots beyond the returned count are expected to be empty, not
        // "stale".
        args.fill("stale");
        int count = monitor.splitArguments(c.line, args);
        // This has to stop the test on a mismatch, because the loop below uses count to index
        // c.args.
        ASSERT_EQ(count, static_cast<int>(c.args.size())) << c.line;
        for (int index = 0; index < Monitor::argumentCount; ++index)
            EXPECT_EQ(
                args[static_cast<size_t>(index)], index < count ? c.args[static_cast<size_t>(index)] : "")
                << c.line;
    }
}

TEST_F(MonitorTest, NumbersAreHexadecimalOfAtMostFourDigits)
{
    // Digits after the fourth are ignored rather than shifted in, so 12345 gives 1234 and 000012
    // gives 0. A sign, a prefix or a suffix such as 10h makes the whole word no number.
    const std::map<std::string, std::optional<int>> values { { "0", 0 }, { "1000", 0x1000 },
        { "ffff", 0xFFFF }, { "FfFe", 0xFFFE }, { "12345", 0x1234 }, { "000012", 0x0000 }, { "a", 0xA },
        { "", std::nullopt }, { "g", std::nullopt }, { "12g4", std::nullopt }, { "0x10", std::nullopt },
        { "-1", std::nullopt }, { "10h", std::nullopt }, { "file.bin", std::nullopt } };
    for (const auto& [word, value] : values)
        EXPECT_EQ(Monitor::hexValue(word), value) << word;
}

TEST_F(MonitorTest, CommandsWithAnArgumentThatIsNotHexadecimalDoNothing)
{
    cpu().setPc(0x0100);
    // Nonzero bytes at the source would show up at 3000 if the transfer ran in spite of its bad
    // end address.
    machine.load(0x2000, { 0x11, 0x22 });
    std::string text = reply({ "m zz", "d 12g4", "b here", "w there", "rmb 0x10", "t 2000 zz 3000", "g qq",
        "loadbin " + (scratch() / "none").string() + " zz",
        "savebin " + (scratch() / "out").string() + " 0 zz", "reg" });
    EXPECT_EQ(text.substr(0, 3), "AF:") << "g with a bad address stays in the monitor";
    // The two lines are the register dump alone, so none of the nine commands before it printed
    // anything.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    EXPECT_EQ(monitor.breakpoints().size(), 0u);
    EXPECT_EQ(cpu().pc(), 0x0100);
    EXPECT_EQ(machine.ram.peek(0x3000), 0x00);
    EXPECT_FALSE(std::filesystem::exists(scratch() / "out"));
}

TEST_F(MonitorTest, WordsThatNameNoCommandAndEmptyLinesDoNothing)
{
    EXPECT_EQ(reply({ "regx", "", "   ", "X 1000", "m\t1000", "restarts", "x" }), "");
    // The whole script was consumed up to x, so none of the unknown words or empty lines ended the
    // session early.
    EXPECT_EQ(console->pendingLines(), 0u);
}

TEST_F(MonitorTest, DumpShowsTwentyLinesOfSixteenPeekedBytes)
{
    cpu().setPc(0x1000);
    for (int offset = 0; offset < 16; ++offset)
        machine.ram.poke(0x1000 + offset, 'A' + offset);
    // These bytes sit around the edges of what the character column shows. 20 and 7A appear as
    // themselves, while 1F and everything from 7B up appear as dots.
    machine.load(0x1010, { 0x7A, 0x7B, 0x1F, 0x20, 0x7E, 0x7F, 0xFF, 0x30 });

    std::vector<std::string> first = lines(reply({ "   m", "m" }));
    ASSERT_EQ(first.size(), 40u);
    EXPECT_EQ(first[0], " 1000: 41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50 :ABCDEFGHIJKLMNOP\n");
    EXPECT_EQ(first[1], " 1010: 7A 7B 1F 20 7E 7F FF 30  00 00 00 00 00 00 00 00 :z.. ...0........\n");
    EXPECT_EQ(first[19].substr(0, 7), " 1130: ");
    // The next m goes on where this one stopped.
    EXPECT_EQ(first[20].substr(0, 7), " 1140: ");
    // A new session starts at PC.
    EXPECT_EQ(reply({ "m", "x" }).substr(0, 7), " 1000: ");
    std::vector<std::string> wrapped = lines(reply({ "m FFF0" }));
    ASSERT_EQ(wrapped.size(), 20u);
    EXPECT_EQ(wrapped[0].substr(0, 7), " FFF0: ");
    EXPECT_EQ(wrapped[1].substr(0, 7), " 0000: ");
    EXPECT_EQ(wrapped[19].substr(0, 7), " 0120: ");
    // Twenty lines cover 140h bytes, and FFF0 + 140h wraps to 0130.
    EXPECT_EQ(monitor.dumpAddress(), 0x0130);
}

// Reads of its cells have a side effect; peeks do not.
class CountingIo final : public MemoryUnmapped {
public:
    int read(int address) override
    {
        ++reads;
        return address & 0xFF;
    }
    // Peeks differ from reads in bit 7, so the dumped values themselves show which of the two the
    // monitor used: 80 for the first cell, where a read would give 00.
    int peek(int address) override { return (address & 0xFF) ^ 0x80; }
    int reads = 0;
};

TEST_F(MonitorTest, DumpPeeksAndNeverReads)
{
    CountingIo io;
    // Only the first dump line falls on these cells; the other nineteen come from RAM.
    cpu().map(&io, 0x2000, 0x200F);
    std::string text = reply({ "m 2000" });
    EXPECT_EQ(text.substr(0, 65), " 2000: 80 81 82 83 84 85 86 87  88 89 8A 8B 8C 8D 8E 8F :........");
    EXPECT_EQ(io.reads, 0);
}

TEST_F(MonitorTest, ListingShowsEighteenInstructionsAndGoesOn)
{
    cpu().setPc(0x0100);
    machine.load(0x4000, { 0x3E, 0x05, 0xDD, 0x36, 0x05, 0x10 });
    std::vector<std::string> listing = lines(reply({ "d 4000", "d" }));
    ASSERT_EQ(listing.size(), 36u);
    EXPECT_EQ(listing[0], " 4000 3E 05       ld a,05h\n");
    EXPECT_EQ(listing[1], " 4002 DD 36 05 10 ld (ix+05h),10h\n");
    EXPECT_EQ(listing[17], " 4015 00          nop\n");
    EXPECT_EQ(listing[18].substr(0, 6), " 4016 ");
    // The second listing starts at 4016 and holds 18 one-byte NOPs, which leaves the address at
    // 4028.
    EXPECT_EQ(monitor.listAddress(), 0x4028);

    // Without an address a new session lists from PC; the address wraps.
    EXPECT_EQ(reply({ "d" }).substr(0, 6), " 0100 ");
    std::vector<std::string> wrapped = lines(reply({ "d FFF8" }));
    EXPECT_EQ(wrapped[8], " 0000 00          nop\n");
    // Eighteen NOPs from FFF8 end at 1000Ah, kept to 16 bits.
    EXPECT_EQ(monitor.listAddress(), 0x000A);
}

TEST_F(MonitorTest, TraceShowsTheStateBeforeEachInstructionAndStepsIt)
{
    machine.load(0x0100, { 0x3E, 0x42, 0x3C });
    cpu().setPc(0x0100);
    cpu().setReg16(AF, 0x0000);
    // Each z prints three lines, two of registers and one of the instruction about to run, and
    // only then steps. The effect of the first step therefore shows in the second group, as
    // AF:4200.
    std::vector<std::string> trace = lines(reply({ "z", "z" }));
    ASSERT_EQ(trace.size(), 6u);
    EXPECT_NE(trace[0].find(",IP:0100,"), std::string::npos) << trace[0];
    EXPECT_EQ(trace[0].substr(0, 8), "AF:0000,");
    EXPECT_EQ(trace[1].substr(0, 3), "IX:");
    EXPECT_EQ(trace[2], " 0100 3E 42       ld a,42h\n");
    EXPECT_EQ(trace[3].substr(0, 8), "AF:4200,");
    EXPECT_NE(trace[3].find(",IP:0102,"), std::string::npos);
    EXPECT_EQ(trace[5], " 0102 3C          inc a\n");
    EXPECT_EQ(cpu().pc(), 0x0103);
    // Only A is compared, since inc a changes the flags in the low byte as well.
    EXPECT_EQ(cpu().reg16(AF) >> 8, 0x43);
    // The listing address follows PC after a step, so a d typed next lists from the instruction to
    // come.
    EXPECT_EQ(monitor.listAddress(), 0x0103);
}

TEST_F(MonitorTest, HelpListsTheCommandTable)
{
    // The order matters beyond the text. loadbin stands before loadrom, reg before reset and
    // savebin before sys, which agrees with what "l", "r" and "s" select when abbreviated.
    EXPECT_EQ(reply({ "?" }),
        "b [<address>] : List all or set breakpoint to <address>.\n"
        "d [<address>] : Disassemble (from <address>).\n"
        "g [<address>] : Go (to [<address>]).\n"
        "m [<address>] : Memory dump (from [<address>]).\n"
        "t <src_from> <src_to> <target> : Memory copy transfer (from start address).\n"
        "x : Exit monitor.\n"
        "z : Debug\n"
        "attach <filename> : Attach image.\n"
        "detach : Detach current image.\n"
        "loadbin <filename> : Load binary file.\n"
        "loadrom [<filename>] : Load as ROM or restore default one.\n"
        "loadcharset [<filename>] : Load charset or restore default one.\n"
        "reg : Register dump.\n"
        "reset : Machine soft reset.\n"
        "restart : Machine restart.\n"
        "savebin <filename> <from> <to> : Save binary file from address.\n"
        "rmb [<address>] : Remove breakpoint(s) from <address> or all.\n"
        "sys <command> : Do OS <command>.\n"
        "w <address> : Watchpoint to <address>.\n"
        "? : Help\n");
}

TEST_F(MonitorTest, GoSetsPcAndLeaves)
{
    cpu().setPc(0x0100);
    // g ends the session at once, so reg stays in the console's queue and is the first line the
    // next session reads.
    EXPECT_EQ(reply({ "g 8000", "reg" }), "");
    EXPECT_EQ(cpu().pc(), 0x8000);
    EXPECT_EQ(console->pendingLines(), 1u);
    // The pending reg shows PC where g left it; g alone leaves it there.
    std::string registers = reply({ "g" });
    EXPECT_NE(registers.find(",IP:8000,"), std::string::npos) << registers;
    EXPECT_EQ(reply({ "g", "reg" }), "");
    EXPECT_EQ(cpu().pc(), 0x8000);
}

TEST_F(MonitorTest, BreakpointAndWatchpointCommandsKeepOneEntryPerAddressInOrder)
{
    // The message names the kind the command asked for, but the existing entry keeps its own kind.
    // The address 12345 is cut to 1234 and so meets the same entry.
    EXPECT_EQ(reply({ "b 1234", "b 1234", "w 1234", "w 12345" }),
        "Breakpoint at 1234 now set.\n"
        "Breakpoint at 1234 already set.\n"
        "Watchpoint at 1234 already set.\n"
        "Watchpoint at 1234 already set.\n");
    // The list holds both kinds, sorted by address and numbered from 1. Unlike b, w without an
    // address prints nothing.
    EXPECT_EQ(reply({ "b 2000", "b 0100", "w 300", "b", "w" }),
        "Breakpoint at 2000 now set.\n"
        "Breakpoint at 0100 now set.\n"
        "Watchpoint at 0300 now set.\n"
        "Breakpoints:\n"
        "1 : 0100\n"
        "2 : 0300\n"
        "3 : 1234\n"
        "4 : 2000\n");
    EXPECT_FALSE(monitor.breakpoints().find(0x2000)->isWatchpoint());
    EXPECT_TRUE(monitor.breakpoints().find(0x0300)->isWatchpoint());
    EXPECT_EQ(cpu().readTable[0x0300], monitor.breakpoints().find(0x0300));
    // Entries stand in the processor's tables in place of the RAM. 1234 was set with b, so a plain
    // breakpoint takes over the write table too.
    EXPECT_EQ(cpu().writeTable[0x1234], monitor.breakpoints().find(0x1234));

    // Removal reports a breakpoint for either kind; 0300 was a watchpoint.
    EXPECT_EQ(reply({ "rmb 4000", "rmb 1234", "rmb 1234", "rmb 300" }),
        "No breakpoint at 4000.\n"
        "Breakpoint at 1234 removed.\n"
        "No breakpoint at 1234.\n"
        "Breakpoint at 0300 removed.\n");
    // Removing an entry must put the RAM back in both tables, or the processor would go on using
    // the removed entry.
    EXPECT_EQ(cpu().readTable[0x1234], &machine.ram);
    EXPECT_EQ(cpu().writeTable[0x0300], &machine.ram);
    EXPECT_EQ(
        reply({ "rmb", "rmb", "b" }), "All breakpoints removed.\nAll breakpoints removed.\nBreakpoints:\n");
    EXPECT_EQ(monitor.breakpoints().size(), 0u);
    EXPECT_EQ(cpu().readTable[0x2000], &machine.ram);
    EXPECT_EQ(cpu().readTable[0x0100], &machine.ram);
}

TEST_F(MonitorTest, MachineCommandsCallTheMachineAndReport)
{
    cpu().setPc(0x4000);
    EXPECT_EQ(reply({ "reset" }), "Machine soft reset.\n");
    EXPECT_EQ(machine.resets, 1);
    EXPECT_EQ(cpu().pc(), 0x0000);
    EXPECT_EQ(reply({ "restart" }), "Machine restart.\n");
    EXPECT_EQ(machine.restarts, 1);

    // attach without a filename never reaches the machine, and words after the filename are
    // ignored. None of these commands prints anything.
    EXPECT_EQ(reply({ "attach", "attach tape.htp", "a other.wav ignored", "detach", "de" }), "");
    EXPECT_EQ(machine.tapes, (std::vector<std::string> { "tape.htp", "other.wav" }));
    EXPECT_EQ(machine.tapeCloses, 2);

    EXPECT_EQ(reply({ "loadrom my.rom", "loadrom", "loadcharset chars.bin", "loadc" }),
        "ROM loaded successfully.\n"
        "System ROM restored.\n"
        "Character ROM loaded.\n"
        "Character ROM restored.\n");
    // From here both ROM loaders of the test machine still record the path but answer false.
    machine.romLoads = false;
    // Restoring the built-in images is announced whatever the machine answers.
    EXPECT_EQ(reply({ "loadr bad.rom", "loadrom", "loadcharset bad.bin", "loadcharset" }),
        "Error loading ROM.\n"
        "System ROM restored.\n"
        "Error loading character ROM.\n"
        "Character ROM restored.\n");
    EXPECT_EQ(machine.systemRoms, (std::vector<std::string> { "my.rom", "", "bad.rom", "" }));
    EXPECT_EQ(machine.characterRoms, (std::vector<std::string> { "chars.bin", "", "bad.bin", "" }));
}

TEST_F(MonitorTest, RegisterLinesUnderEveryAbbreviation)
{
    // The low byte 82h is the flags, expected again bit by bit as FL:10000010.
    cpu().setReg16(AF, 0x1282);
    cpu().setSp(0x00FE);
    std::string registers = reply({ "reg" });
    EXPECT_EQ(reply({ "re" }), registers);
    EXPECT_EQ(reply({ "r" }), registers);
    std::vector<std::string> two = lines(registers);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].substr(0, 8), "AF:1282,");
    EXPECT_NE(two[1].find(",SP:FE,"), std::string::npos);
    EXPECT_EQ(two[1].substr(two[1].size() - 12), "FL:10000010\n");
}

TEST_F(MonitorTest, TransferCopiesForwardByteByByte)
{
    // The block fills 1000 to 1011. Copying 1000-100F one byte up, lowest address first, reads
    // each byte just after it was overwritten, so 5A spreads through 1010. The 17 at 1011 lies
    // beyond the target and stays.
    machine.load(0x1000, { 0x5A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17 });
    machine.load(0x0010, { 0xA1, 0xA2, 0xA3, 0xA4 });
    // A transfer needs exactly three arguments and an end not below its start; otherwise nothing
    // is copied. The target wraps, so four bytes sent to FFFE end at 0001.
    EXPECT_EQ(reply({ "t 1000 100F 1001", "t 2000 1000 3000", "t 0010 0013", "t 0010 0013 5000 6000",
                  "t 0010 0013 FFFE" }),
        "");
    for (int address = 0x1000; address <= 0x1010; ++address)
        EXPECT_EQ(machine.ram.peek(address), 0x5A) << address;
    EXPECT_EQ(machine.ram.peek(0x1011), 17);
    EXPECT_EQ(machine.ram.peek(0x3000), 0x00);
    EXPECT_EQ(machine.ram.peek(0x5000), 0x00);
    EXPECT_EQ(machine.ram.peek(0xFFFE), 0xA1);
    EXPECT_EQ(machine.ram.peek(0xFFFF), 0xA2);
    EXPECT_EQ(machine.ram.peek(0x0000), 0xA3);
    EXPECT_EQ(machine.ram.peek(0x0001), 0xA4);
}

TEST_F(MonitorTest, LoadbinNeedsAnAddressAndStopsAtTheTopOfMemory)
{
    std::filesystem::path file = scratch() / "four.bin";
    writeFile(file, "\x11\x22\x33\x44");
    EXPECT_EQ(reply({ "loadbin " + file.string(), "l " + file.string() + " 4000",
                  "loadbin " + file.string() + " FFFE" }),
        "");
    EXPECT_EQ(machine.ram.peek(0x0000), 0x00) << "nothing without an address, no wrap";
    EXPECT_EQ(machine.ram.peek(0x4000), 0x11);
    EXPECT_EQ(machine.ram.peek(0x4003), 0x44);
    EXPECT_EQ(machine.ram.peek(0x4004), 0x00);
    EXPECT_EQ(machine.ram.peek(0xFFFE), 0x11);
    EXPECT_EQ(machine.ram.peek(0xFFFF), 0x22);
    EXPECT_EQ(machine.ram.peek(0x0001), 0x00);

    machine.ram.poke(0x6000, 0x99);
    EXPECT_TRUE(monitor.loadBinary(file.string(), 0x6001));
    EXPECT_FALSE(monitor.loadBinary((scratch() / "missing").string(), 0x6000));
    // A folder is no file; a FIFO with no writer is an empty one, not a wait.
    EXPECT_FALSE(monitor.loadBinary(scratch().string(), 0x6000));
    ASSERT_EQ(::mkfifo((scratch() / "fifo").c_str(), 0600), 0);
    EXPECT_TRUE(monitor.loadBinary((scratch() / "fifo").string(), 0x6000));
    EXPECT_EQ(machine.ram.peek(0x6000), 0x99);
    EXPECT_EQ(machine.ram.peek(0x6001), 0x11);
}

TEST_F(MonitorTest, SavebinWritesTheRangeWholeOrNotAtAll)
{
    for (int offset = 0; offset < 16; ++offset)
        machine.ram.poke(0x4000 + offset, 0xC0 + offset);
    std::filesystem::path file = scratch() / "range.bin";
    std::filesystem::path empty = scratch() / "empty.bin";
    // Both ends belong to the range, so 4000 to 400F is 16 bytes. An end just below the start
    // gives an empty file, while a missing end address gives no file.
    EXPECT_EQ(reply({ "savebin " + file.string() + " 4000 400F", "s " + empty.string() + " 4010 400F",
                  "savebin " + (scratch() / "two-args.bin").string() + " 4000" }),
        "");
    EXPECT_EQ(readFile(file), "\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF");
    ASSERT_TRUE(std::filesystem::exists(empty));
    EXPECT_EQ(std::filesystem::file_size(empty), 0u);
    EXPECT_FALSE(std::filesystem::exists(scratch() / "two-args.bin"));

    // Saving over a file replaces it; a save that cannot be completed leaves
    // what was there, and no stray files.
    EXPECT_TRUE(monitor.saveBinary(file.string(), 0x4000, 0x4001));
    // The earlier file had 16 bytes; two now means its tail is gone, not just its start
    // overwritten.
    EXPECT_EQ(readFile(file), "\xC0\xC1");
    std::filesystem::create_directory(scratch() / "folder");
    EXPECT_FALSE(monitor.saveBinary((scratch() / "folder").string(), 0x4000, 0x400F));
    EXPECT_TRUE(std::filesystem::is_directory(scratch() / "folder"));
    EXPECT_FALSE(monitor.saveBinary((scratch() / "no" / "such.bin").string(), 0x4000, 0x400F));
    // The range ends on the last address, so counting up to and including FFFF must stop there
    // instead of wrapping to 0000.
    EXPECT_TRUE(monitor.saveBinary((scratch() / "top.bin").string(), 0xFFF0, 0xFFFF));
    EXPECT_EQ(std::filesystem::file_size(scratch() / "top.bin"), 16u);
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(scratch()))
        ++files;
    // A partly written file left behind by one of the refused saves would raise this count.
    EXPECT_EQ(files, 4) << "range.bin, empty.bin, folder, top.bin";
}

// Two conditions must both hold: host commands are enabled and the console is the user's own. The
// first two steps each meet just one of them, and the marker file shows whether the command ran.
TEST_F(MonitorTest, SysRunsTheRestOfTheLineOnlyWhenEnabledAndTypedByTheUser)
{
    std::filesystem::path marker = scratch() / "marker";
    console->userConsole = true;
    EXPECT_EQ(reply({ "sys echo off > " + marker.string() }), "");
    EXPECT_FALSE(std::filesystem::exists(marker)) << "switched off";
    monitor.setHostCommandsEnabled(true);
    console->userConsole = false;
    EXPECT_EQ(reply({ "sys echo script > " + marker.string() }), "");
    EXPECT_FALSE(std::filesystem::exists(marker)) << "not the user's console";

    console->userConsole = true;
    // sys alone does nothing. Otherwise the text after it goes to the shell as one piece, not
    // split into arguments, and the shell reduces the double blank. The carriage return has to be
    // removed first, or it would become part of the file name and marker would not exist.
    EXPECT_EQ(reply({ "sys", "  sys echo  on > " + marker.string() + "\r" }), "");
    EXPECT_EQ(readFile(marker), "on\n");
}

} // namespace
} // namespace tumo
