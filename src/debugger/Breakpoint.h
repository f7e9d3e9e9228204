// Breakpoints and watchpoints. Neither patches the program or costs the
// processor loop anything: each is a handler slid in front of the one serving
// its address, in the processor's read and write tables, forwarding to it.
// A breakpoint opens the monitor when the processor fetches an opcode from its
// address; a watchpoint on any processor access, after which it steps out of
// the tables until the monitor is left. peek and poke never fire.
#pragma once

#include "core/Memory.h"
#include "core/Z80.h"

#include <cstdint>
#include <map>
#include <memory>

namespace tumo {

class Monitor;

class Breakpoint : public MemoryWrapper {
public:
    // Slides in front of the handler now serving address in both tables.
    Breakpoint(uint16_t address, Monitor& monitor, Cpu& cpu);
    // Steps out of the tables, where it still is, and leaves the wrapped handler.
    ~Breakpoint() override;
    Breakpoint(const Breakpoint&) = delete;
    Breakpoint& operator=(const Breakpoint&) = delete;

    int read(int address) override;
    void write(int address, int value) override { writeTarget()->write(address, value); }
    int peek(int address) override { return inner->peek(address); }
    void poke(int address, int value) override { inner->poke(address, value); }
    // The wrapped handler is not reset through its wrapper.
    void reset() override { }

    uint16_t address() const { return guarded; }
    // Back in front: after a watchpoint fired, or after a new memory map covered
    // the address, in which case the handler serving it now is the one wrapped.
    void rearm();

protected:
    // Out of both tables, wherever it sits in a chain of wrappers.
    void disarm();
    // Where writes go: traps sit in the read table only, so writes pass them by.
    Memory* writeTarget() const;
    // The opcode a firing fetch hands back to the processor once the monitor is
    // left: the one read before, unless the monitor moved PC (g with an address,
    // a trace step); then the one at the new PC, so execution goes on there.
    static int resumeFetch(Cpu& processor, uint16_t pcBefore, int opcode);

    Cpu& cpu;
    Monitor& monitor;
    uint16_t guarded;
    bool fired = false;
};

class Watchpoint final : public Breakpoint {
public:
    using Breakpoint::Breakpoint;

    int read(int address) override;
    void write(int address, int value) override;
    bool isWatchpoint() const override { return true; }

private:
    void fire();
};

// The breakpoints and watchpoints of a monitor, one per address at most, in
// address order. The table owns them.
class BreakpointTable {
public:
    using Entries = std::map<int32_t, std::unique_ptr<Breakpoint>>;

    BreakpointTable() = default;
    BreakpointTable(const BreakpointTable&) = delete;
    BreakpointTable& operator=(const BreakpointTable&) = delete;
    ~BreakpointTable() { clear(); }

    Breakpoint* find(int address) const;
    // Null, and nothing changes, when the address has an entry already.
    Breakpoint* addBreakpoint(uint16_t address, Monitor& monitor, Cpu& cpu);
    Watchpoint* addWatchpoint(uint16_t address, Monitor& monitor, Cpu& cpu);
    // False when there is no entry at address.
    bool remove(int address);
    void clear();
    void rearmAll();

    const Entries& entries() const { return table; }
    size_t size() const { return table.size(); }

private:
    Entries table;
};

} // namespace tumo
