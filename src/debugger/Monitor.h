// The debug monitor: a line-oriented debugger on a Console. It runs on the
// emulation thread, either between frames (from the menu) or inside the memory
// access that hit a breakpoint; the machine stands still until it is left.
#pragma once

#include "core/Result.h"
#include "debugger/Breakpoint.h"
#include "debugger/Console.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tumo {

class Cpu;
class Debuggable;
class Machine;

class Monitor {
public:
    struct Command {
        const char* syntax;
        int code;
        const char* help;
    };
    // In the order command words are matched against, so an abbreviation means
    // the first command it begins.
    static const std::array<Command, 20> commands;

    static constexpr int argumentCount = 4;
    using Arguments = std::array<std::string, argumentCount>;

    // machine may be null; cpu serves when there is no machine.
    Monitor(std::unique_ptr<Console> console, Machine* machine, Cpu* cpu);
    virtual ~Monitor();
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    // Runs the monitor until the user leaves it. hit is the breakpoint or
    // watchpoint that fired, or null.
    virtual void enter(Breakpoint* hit);
    // Runs one command line; a line longer than Console::maxLineLength is
    // refused whole, with a message.
    virtual void execute(std::string_view line);
    // Code of the command the line's first word names; 0 for none.
    virtual int parseCommand(std::string_view line) const;
    virtual int splitArguments(std::string_view line, Arguments& args) const;
    virtual void dispatch(int code, const Arguments& args, int count, std::string_view line);
    virtual void dumpFrom(int address);
    // Memory dump of one screen from dumpAddress on.
    virtual void dump();

    // Pokes the file's bytes from address upward, through the read table, until
    // the file or the address space ends.
    virtual Result loadBinary(const std::string& path, int address);
    // Writes the peeked bytes from..to (none when from > to); a success only
    // when the whole file was written. An existing file is replaced only then.
    virtual Result saveBinary(const std::string& path, int from, int to);

    // Hexadecimal, at most four digits counted (more are ignored); nothing for a
    // word that is empty or holds anything but hexadecimal digits.
    static std::optional<int> hexValue(std::string_view word);

    bool active() const { return isActive; }
    // "sys" hands a command to the host's shell, and only when typed into the
    // user's own console; it can be switched off altogether (fuzzing).
    void setHostCommandsEnabled(bool enabled) { hostCommands = enabled; }
    bool hostCommandsEnabled() const { return hostCommands; }

    Console& console() { return *terminal; }
    BreakpointTable& breakpoints() { return table; }
    Cpu* processor() const { return cpu; }
    int dumpAddress() const { return dumpAt; }
    int listAddress() const { return listAt; }

private:
    void list();
    void showRegisters();
    void trace();
    void copy(int from, int to, int target);
    void listBreakpoints();
    void setBreakpoint(int address, bool watch);
    void removeBreakpoints(int count, int address);
    void runHostCommand(std::string_view line);
    void attachTape(const std::string& path);

    std::unique_ptr<Console> terminal;
    int command = 0;
    Cpu* cpu;
    Machine* machine;
    Debuggable* debuggable = nullptr;
    bool isActive = false;
    bool hostCommands = true;
    int dumpAt = 0;
    int listAt = 0;
    // Last: its entries point at this monitor and leave before it does.
    BreakpointTable table;
};

} // namespace tumo
