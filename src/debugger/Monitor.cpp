// The debug monitor: command words, arguments and the commands themselves.
#include "debugger/Monitor.h"

#include "core/FileInput.h"
#include "core/ReplaceFile.h"

#include "machines/Machine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tumo {

namespace {

// Command codes, as the command table assigns them.
enum Code : int {
    // Also the result for an empty or unknown word; dispatch then does nothing.
    none = 0,
    // The one value that ends the loop in enter; a successful go sets it too.
    exitMonitor = 1,
    memoryDump = 2,
    transfer = 3,
    disassembly = 4,
    traceStep = 5,
    help = 6,
    go = 7,
    breakpoint = 8,
    watchpoint = 9,
    removeBreakpoint = 10,
    attach = 11,
    detach = 12,
    reset = 13,
    restart = 14,
    loadRom = 15,
    loadCharset = 16,
    registers = 17,
    loadBin = 18,
    saveBin = 19,
    hostCommand = 20,
};

// Only the space separates words. A tab behind a command becomes part of the word, which then
// matches no command.
bool isBlank(char c)
{
    return c == ' ';
}

// Wider than isBlank: it ends an argument and keeps the line end out of it.
bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Returns line.size() when nothing but blanks is left, so callers must test before they index.
size_t skipBlanks(std::string_view line, size_t position)
{
    while (position < line.size() && isBlank(line[position]))
        ++position;
    return position;
}

} // namespace

// The order matters, since parseCommand takes the first entry that begins with the typed word. "d"
// is disassembly because it stands before detach, "de" reaches detach, "r" is reg, and "res" is
// reset rather than restart. A new entry can change what an abbreviation means. help prints the
// entries in this order as well.
const std::array<Monitor::Command, 20> Monitor::commands { {
    { "b [<address>]", breakpoint, "List all or set breakpoint to <address>." },
    { "d [<address>]", disassembly, "Disassemble (from <address>)." },
    { "g [<address>]", go, "Go (to [<address>])." },
    { "m [<address>]", memoryDump, "Memory dump (from [<address>])." },
    { "t <src_from> <src_to> <target>", transfer, "Memory copy transfer (from start address)." },
    { "x", exitMonitor, "Exit monitor." },
    { "z", traceStep, "Debug" },
    { "attach <filename>", attach, "Attach image." },
    { "detach", detach, "Detach current image." },
    { "loadbin <filename>", loadBin, "Load binary file." },
    { "loadrom [<filename>]", loadRom, "Load as ROM or restore default one." },
    { "loadcharset [<filename>]", loadCharset, "Load charset or restore default one." },
    { "reg", registers, "Register dump." },
    { "reset", reset, "Machine soft reset." },
    { "restart", restart, "Machine restart." },
    { "savebin <filename> <from> <to>", saveBin, "Save binary file from address." },
    { "rmb [<address>]", removeBreakpoint, "Remove breakpoint(s) from <address> or all." },
    { "sys <command>", hostCommand, "Do OS <command>." },
    { "w <address>", watchpoint, "Watchpoint to <address>." },
    { "?", help, "Help" },
} };

// With a machine, enter replaces processor by the machine's own at each entry; without one,
// processor is used throughout and may be null. The console must not be null, as enter uses it
// untested.
Monitor::Monitor(std::unique_ptr<Console> console, Machine* owner, Cpu* processor)
    : terminal(std::move(console))
    , cpu(processor)
    , machine(owner)
{
}

Monitor::~Monitor() = default;

// Runs one whole session and returns when the user leaves. hit is the entry that fired, or null
// when the monitor was opened without one. The loop runs inside the processor's memory access when
// an entry fired, so the emulated program stands still until this returns.
void Monitor::enter(Breakpoint* hit)
{
    if (machine) {
        cpu = machine->debugCpu();
        debuggable = machine;
    } else {
        debuggable = nullptr;
    }
    terminal->open();
    isActive = true;
    // The first bare m or d of a session starts at PC; later ones go on where the last output
    // stopped.
    if (cpu)
        dumpAt = listAt = cpu->pc();
    if (hit && terminal->inputEnded()) {
        // Stopping at every later hit would only repeat this; the run goes on
        // without its breakpoints.
        terminal->print("Breakpoint at %04X reached, but the monitor's input has ended: "
                        "every breakpoint and watchpoint is removed.\n",
            hit->address());
        // This destroys hit as well, so its address has to be printed before. No rearmAll is
        // needed on this path, as the table is empty.
        table.clear();
        terminal->close();
        isActive = false;
        return;
    }
    if (hit) {
        terminal->print("Breakpoint at %04X reached!\n", hit->address());
    } else {
        terminal->print("Welcome to the monitor!\n");
        terminal->print("Type ? for help!\n");
    }
    // hit may be gone from here on (rmb).
    std::string line;
    do {
        command = none;
        // Input that has ended stays ended: leave rather than wait for ever.
        if (!terminal->readLine(line))
            break;
        execute(line);
    } while (command != exitMonitor);
    // Comes after the last command because a fired watchpoint has left the tables, and commands
    // may have changed the memory map or put handlers in front. The entries go back in front
    // before the processor resumes.
    table.rearmAll();
    terminal->close();
    isActive = false;
}

void Monitor::execute(std::string_view line)
{
    // Cut to fit, such a line could do something else than was typed.
    if (line.size() > Console::maxLineLength) {
        command = none;
        terminal->print("Line too long: a command line holds at most %zu characters; nothing done.\n",
            Console::maxLineLength - 1);
        return;
    }
    command = parseCommand(line);
    Arguments args;
    int count = splitArguments(line, args);
    dispatch(command, args, count, line);
}

// Accepts any abbreviation of a command. The word holds no blank, so it cannot match beyond the
// command name into the argument part of the syntax text. Case counts: "M" is unknown.
int Monitor::parseCommand(std::string_view line) const
{
    size_t start = skipBlanks(line, 0);
    size_t end = start;
    while (end < line.size() && !isBlank(line[end]) && line[end] != '\r' && line[end] != '\n')
        ++end;
    std::string_view word = line.substr(start, end - start);
    if (word.empty())
        return none;
    for (const Command& entry : commands) {
        if (std::string_view(entry.syntax).starts_with(word))
            return entry.code;
    }
    return none;
}

// Returns the number of arguments stored, at most argumentCount; the unused ones stay empty. In "m
// 1000" the blank at position 1 starts an argument at 2, which gives "1000" and a count of 1. With
// two blanks, "m  1000" gives "1000" twice, so the count is 2.
int Monitor::splitArguments(std::string_view line, Arguments& args) const
{
    // Every blank after the leading ones starts an argument: the next word after
    // it. Repeated blanks therefore repeat a word; blanks with nothing but white
    // space behind them start none.
    for (std::string& arg : args)
        arg.clear();
    int count = 0;
    for (size_t position = skipBlanks(line, 0); position < line.size() && count < argumentCount; ++position) {
        if (!isBlank(line[position]))
            continue;
        size_t start = position + 1;
        while (start < line.size() && isWhiteSpace(line[start]))
            ++start;
        // Trailing blanks or the bare line end are no argument, so "m " followed by a line end
        // counts as a plain m.
        if (start >= line.size())
            break;
        size_t end = start;
        while (end < line.size() && !isWhiteSpace(line[end]))
            ++end;
        args[static_cast<size_t>(count++)] = line.substr(start, end - start);
    }
    return count;
}

// Takes digits of either case without a prefix and gives nothing for an empty word or any other
// character. "1F0" becomes 1, then 31, then 496.
std::optional<int> Monitor::hexValue(std::string_view word)
{
    if (word.empty())
        return std::nullopt;
    int value = 0;
    for (size_t position = 0; position < word.size(); ++position) {
        char c = word[position];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        // Digits after the fourth are checked but not added, so the result stays within 0 to
        // 0xFFFF: "12345" gives 0x1234. The tables indexed with it rely on that range.
        if (position < 4)
            value = value * 16 + digit;
    }
    return value;
}

void Monitor::dispatch(int code, const Arguments& args, int count, std::string_view line)
{
    // Numeric arguments; a command with one that is not hexadecimal does nothing.
    std::array<int, argumentCount> value {};
    for (int index = 0; index < count; ++index) {
        if (auto parsed = hexValue(args[static_cast<size_t>(index)]))
            value[static_cast<size_t>(index)] = *parsed;
        else
            value[static_cast<size_t>(index)] = -1;
    }
    auto numeric = [&](int index) { return value[static_cast<size_t>(index)] >= 0; };
    const std::string& path = args[0];

    switch (code) {
    case exitMonitor: break;
    case memoryDump:
        if (!cpu || (count >= 1 && !numeric(0)))
            return;
        if (count >= 1)
            dumpAt = value[0];
        dump();
        break;
    case transfer:
        if (cpu && count == 3 && numeric(0) && numeric(1) && numeric(2))
            copy(value[0], value[1], value[2]);
        break;
    case disassembly:
        if (!cpu || (count >= 1 && !numeric(0)))
            return;
        if (count >= 1)
            listAt = value[0];
        list();
        break;
    case traceStep:
        if (cpu)
            trace();
        break;
    case help:
        for (const Command& entry : commands) {
            std::string text = std::string(entry.syntax) + " : " + entry.help + "\n";
            terminal->writeLine(0, text);
        }
        break;
    case go:
        if (!cpu || (count >= 1 && !numeric(0))) {
            command = none;
            return;
        }
        if (count >= 1)
            cpu->setPc(static_cast<uint16_t>(value[0]));
        command = exitMonitor;
        break;
    case breakpoint:
        if (!cpu)
            return;
        if (count == 0)
            listBreakpoints();
        else if (numeric(0))
            setBreakpoint(value[0], false);
        break;
    case watchpoint:
        if (cpu && count >= 1 && numeric(0))
            setBreakpoint(value[0], true);
        break;
    case removeBreakpoint:
        if (count == 0 || numeric(0))
            removeBreakpoints(count, value[0]);
        break;
    case attach:
        if (machine && count >= 1)
            attachTape(path);
        break;
    case detach:
        if (machine)
            machine->closeTape();
        break;
    case reset:
        if (machine) {
            machine->reset();
            terminal->print("Machine soft reset.\n");
        }
        break;
    case restart:
        if (machine) {
            machine->restart();
            terminal->print("Machine restart.\n");
        }
        break;
    case loadRom:
        if (!machine)
            return;
        if (count >= 1)
            terminal->print(
                machine->loadSystemRom(path) ? "ROM loaded successfully.\n" : "Error loading ROM.\n");
        else {
            // Restoring the built-in image always succeeds; the machine reports
            // false because no file was loaded.
            (void)machine->loadSystemRom({});
            terminal->print("System ROM restored.\n");
        }
        break;
    case loadCharset:
        if (!machine)
            return;
        if (count >= 1)
            terminal->print(machine->loadCharacterRom(path) ? "Character ROM loaded.\n"
                                                            : "Error loading character ROM.\n");
        else {
            (void)machine->loadCharacterRom({});
            terminal->print("Character ROM restored.\n");
        }
        break;
    case registers:
        if (cpu)
            showRegisters();
        break;
    case loadBin:
        if (cpu && count >= 2 && numeric(1))
            if (const Result loaded = loadBinary(path, value[1]); !loaded)
                terminal->print("Cannot load %s: %s.\n", path.c_str(), loaded.reason().c_str());
        break;
    case saveBin:
        if (cpu && count >= 3 && numeric(1) && numeric(2))
            if (const Result saved = saveBinary(path, value[1], value[2]); !saved)
                terminal->print("Cannot save %s: %s.\n", path.c_str(), saved.reason().c_str());
        break;
    case hostCommand:
        if (hostCommands && terminal->isUserConsole() && count >= 1)
            runHostCommand(line);
        break;
    default: break;
    }
}

// Sets the start address, wrapped to 16 bits, and dumps from there. There must be a processor, as
// dump does not test for one.
void Monitor::dumpFrom(int address)
{
    dumpAt = address & 0xFFFF;
    dump();
}

// Fills the console's height with rows of 16 bytes and leaves dumpAt behind the last one. With 20
// rows, a dump from 0x1000 ends with dumpAt at 0x1140. Addresses wrap from 0xFFFF to 0.
void Monitor::dump()
{
    int columns, rows;
    terminal->size(columns, rows);
    for (int row = 0; row < rows; ++row) {
        uint8_t bytes[16];
        for (int offset = 0; offset < 16; ++offset) {
            int address = (dumpAt + offset) & 0xFFFF;
            // peek rather than read, so looking at memory fires no watchpoint.
            bytes[offset] = static_cast<uint8_t>(cpu->readTable[address]->peek(address));
        }
        // A row needs 74 characters: 7 for the address, 49 for the bytes with the extra gap before
        // the ninth, a colon, 16 characters and the line end. Widening the row must keep it within
        // the buffer.
        char line[96];
        int used = std::snprintf(line, sizeof line, " %04X: ", dumpAt);
        for (int offset = 0; offset < 16; ++offset)
            used += std::snprintf(
                line + used, sizeof line - used, offset == 8 ? " %02X " : "%02X ", bytes[offset]);
        line[used++] = ':';
        // Bytes outside 0x20 to 0x7A show as a dot, so control codes do not reach the console.
        for (uint8_t byte : bytes)
            line[used++] = byte >= 0x20 && byte <= 0x7A ? static_cast<char>(byte) : '.';
        line[used++] = '\n';
        terminal->writeLine(row, std::string_view(line, static_cast<size_t>(used)));
        dumpAt = (dumpAt + 16) & 0xFFFF;
    }
}

// Lists two instructions fewer than the console has rows, 18 on a console of 20. disassemble
// returns an unwrapped address, hence the mask before it is used again.
void Monitor::list()
{
    int columns, rows;
    terminal->size(columns, rows);
    std::string text;
    for (int row = 0; row < rows - 2; ++row) {
        listAt = cpu->disassemble(listAt, text) & 0xFFFF;
        terminal->writeLine(row, text);
    }
}

void Monitor::showRegisters()
{
    std::string text;
    cpu->dumpRegisters(text, 0);
    terminal->writeLine(0, text);
    cpu->dumpRegisters(text, 1);
    terminal->writeLine(1, text);
}

void Monitor::trace()
{
    // Shows the state before the instruction; the next trace shows its result.
    showRegisters();
    std::string text;
    // A following d without an address goes on behind the traced instruction.
    listAt = cpu->disassemble(cpu->pc(), text) & 0xFFFF;
    terminal->writeLine(2, text);
    // debuggable is the machine when there is one, so the step goes through it rather than
    // straight to the processor.
    if (debuggable)
        debuggable->step();
    else
        cpu->step();
}

// to is included, and nothing is copied when from lies above it. Copying 0x1000 to 0x1002 onto
// 0x1001 puts the byte of 0x1000 into 0x1001, 0x1002 and 0x1003.
void Monitor::copy(int from, int to, int target)
{
    // Ascending, byte by byte: an overlapping target above the source repeats
    // the first bytes.
    for (int source = from; source <= to; ++source) {
        // The target wraps: with target 0xFFFF the second byte lands at 0. The source needs no
        // mask, as to is at most 0xFFFF.
        int destination = (target + source - from) & 0xFFFF;
        int byte = cpu->readTable[source]->peek(source);
        cpu->writeTable[destination]->poke(destination, byte);
    }
}

// Prints breakpoints and watchpoints alike in address order. The number is just the position in
// this listing; rmb takes the address.
void Monitor::listBreakpoints()
{
    terminal->print("Breakpoints:\n");
    unsigned position = 0;
    for (const auto& [address, entry] : table.entries())
        terminal->print("%u : %04X\n", ++position, static_cast<unsigned>(address));
}

// An address holds one entry of either kind, so a breakpoint must be removed before a watchpoint
// can take its place. Creating the entry is enough to activate it, as its constructor puts it into
// the processor's tables.
void Monitor::setBreakpoint(int address, bool watch)
{
    if (table.find(address)) {
        terminal->print(
            watch ? "Watchpoint at %04X already set.\n" : "Breakpoint at %04X already set.\n", address);
        return;
    }
    if (watch)
        table.addWatchpoint(static_cast<uint16_t>(address), *this, *cpu);
    else
        table.addBreakpoint(static_cast<uint16_t>(address), *this, *cpu);
    terminal->print(watch ? "Watchpoint at %04X now set.\n" : "Breakpoint at %04X now set.\n", address);
}

// With a count of 0 address is ignored and the whole table goes. Destroying an entry also takes it
// out of the processor's tables, which may include the one that opened this session.
void Monitor::removeBreakpoints(int count, int address)
{
    if (count == 0) {
        table.clear();
        terminal->print("All breakpoints removed.\n");
    } else if (table.remove(address)) {
        terminal->print("Breakpoint at %04X removed.\n", address);
    } else {
        terminal->print("No breakpoint at %04X.\n", address);
    }
}

void Monitor::runHostCommand(std::string_view line)
{
    // The rest of the line behind the command word and its blank, without the
    // line end.
    size_t position = skipBlanks(line, 0);
    while (position < line.size() && !isBlank(line[position]))
        ++position;
    // The min keeps the start within the line, since substr throws when it lies beyond the end.
    // Unlike the split arguments, the rest keeps its inner blanks.
    std::string rest(line.substr(std::min(position + 1, line.size())));
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r'))
        rest.pop_back();
    // Flushes every output stream, so text still buffered here appears before the output of the
    // command.
    std::fflush(nullptr);
    static_cast<void>(std::system(rest.c_str()));
}

void Monitor::attachTape(const std::string& path)
{
    if (const Result attached = machine->attachTape(path); !attached)
        terminal->print("Cannot attach %s: %s.\n", path.c_str(), attached.reason().c_str());
}

Result Monitor::loadBinary(const std::string& path, int address)
{
    std::string reason;
    std::FILE* file = openInput(path, reason);
    if (!file)
        return Result::failure(reason);
    // Reading stops where the address space does, so an endless source (a
    // device) cannot hold the monitor.
    int byte;
    errno = 0;
    for (int target = address & 0xFFFF; target < 0x10000 && (byte = std::fgetc(file)) != EOF; ++target)
        cpu->readTable[target]->poke(target, byte);
    const bool failed = std::ferror(file);
    const int error = errno ? errno : EIO;
    std::fclose(file);
    return failed ? Result::failure(std::strerror(error)) : Result();
}

Result Monitor::saveBinary(const std::string& path, int from, int to)
{
    std::vector<uint8_t> bytes;
    for (int address = std::max(from, 0); address <= to && address < 0x10000; ++address)
        bytes.push_back(static_cast<uint8_t>(cpu->readTable[address]->peek(address)));
    return replaceFile(path, { std::span<const uint8_t>(bytes) });
}

} // namespace tumo
