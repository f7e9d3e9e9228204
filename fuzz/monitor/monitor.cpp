// Fuzzes the monitor with arbitrary input lines while the machine runs.
//
// Input: text, split into lines at '\n' (at most maxLines). The lines are
// typed into a monitor opened from the menu; whatever it leaves unread answers
// the breakpoints and watchpoints that fire during the following frames, and
// once the lines are used up every opening of the monitor leaves at once. The
// machine is the tests' flat-RAM machine running a loop that reads and writes its
// way through memory, with a trap in its path that "restart" rebuilds after
// mapping the RAM anew, as a change of memory setup does. "sys" is off; the
// binary file commands work on one scratch file whatever name they are given.
#include "debugger/Monitor.h"
#include "core/Trap.h"
#include "debugger/Console.h"
#include "machines/Machine.h"
#include "support/FlatRamMachine.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using namespace tumo;

namespace {

constexpr size_t maxLines = 64;
constexpr int frames = 2;

class NoOperation {
public:
    void run() { ++runs; }
    int runs = 0;
};

// The test machine with a trap in the loop's path, which a restart rebuilds
// over the RAM mapped anew, as a change of memory setup does.
class FuzzMachine final : public test::FlatRamMachine {
public:
    FuzzMachine() { restart(); }

    void restart() override
    {
        // A new memory map drops whatever was slid over the old one; the trap
        // is rebuilt on top of it.
        trap.reset();
        cpuCore->map(&ram, 0, 0xFFFF);
        FlatRamMachine::restart();
        // LD HL,4000h; loop: LD A,(HL); INC A; LD (HL),A; INC HL; CALL 0010h; JR loop
        // 0010h: the trapped routine, continuing at its RET.
        const uint8_t program[] = { 0x21, 0x00, 0x40, 0x7E, 0x3C, 0x77, 0x23, 0xCD, 0x10, 0x00, 0x18, 0xF7 };
        for (size_t offset = 0; offset < sizeof program; ++offset)
            ram.poke(static_cast<int>(offset), program[offset]);
        ram.poke(0x0010, 0x00);
        ram.poke(0x0011, 0xC9);
        trap = std::make_unique<Trap>(
            *cpuCore, "Routine", 0x0010, 0x0011, DispMethod<NoOperation>(&routine, &NoOperation::run));
        cpuCore->setSp(0xF000);
    }

private:
    NoOperation routine;
    std::unique_ptr<Trap> trap;
};

// Every file the fuzzed commands name is the same scratch file.
class FuzzMonitor final : public Monitor {
public:
    FuzzMonitor(std::unique_ptr<Console> console, Machine* owner, const std::string& file)
        : Monitor(std::move(console), owner, owner->cpu())
        , scratch(file)
    {
        setHostCommandsEnabled(false);
    }
    Result loadBinary(const std::string&, int address) override
    {
        return Monitor::loadBinary(scratch, address);
    }
    Result saveBinary(const std::string&, int from, int to) override
    {
        return Monitor::saveBinary(scratch, from, to);
    }

private:
    std::string scratch;
};

const std::string& scratchFile()
{
    static const std::string path = (std::filesystem::temp_directory_path()
        / ("tumo-fuzz-monitor-" + std::to_string(::getpid()) + ".bin"))
                                        .string();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> lines;
    std::string line;
    for (size_t index = 0; index < size && lines.size() < maxLines; ++index) {
        line.push_back(static_cast<char>(data[index]));
        if (data[index] == '\n') {
            lines.push_back(std::move(line));
            line.clear();
        }
    }
    if (!line.empty() && lines.size() < maxLines)
        lines.push_back(std::move(line));

    cycleCount = 0;
    cycleBudget = 0;
    {
        FuzzMachine machine;
        auto console = std::make_unique<ConsoleScripted>(lines);
        ConsoleScripted* script = console.get();
        FuzzMonitor monitor(std::move(console), &machine, scratchFile());
        monitor.enter(nullptr);
        for (int frame = 0; frame < frames; ++frame) {
            machine.runFrame(true);
            script->takeOutput();
        }
    }
    std::remove(scratchFile().c_str());
    return 0;
}
