// Breakpoints, watchpoints and their table.
//
// A firing handler runs the whole monitor inside the processor's memory access.
// The user may remove the very entry that fired (rmb) before the monitor
// returns, so nothing after monitor.enter() touches the object's members.
#include "debugger/Breakpoint.h"

#include "debugger/Monitor.h"

namespace tumo {

Breakpoint::Breakpoint(uint16_t address, Monitor& owner, Cpu& processor)
    : MemoryWrapper(processor.readTable[address])
    , cpu(processor)
    , monitor(owner)
    , guarded(address)
{
    cpu.readTable[guarded] = this;
    cpu.writeTable[guarded] = this;
}

Breakpoint::~Breakpoint()
{
    disarm();
}

int Breakpoint::read(int address)
{
    // Only an opcode fetch reads the address while PC is on it. The test comes
    // before the wrapped read, since a trap underneath moves PC while it serves.
    bool fetch = address == cpu.pc();
    int value = inner->read(address);
    if (!fetch || monitor.active())
        return value;
    Cpu& processor = cpu;
    uint16_t pcBefore = processor.pc();
    monitor.enter(this);
    return resumeFetch(processor, pcBefore, value);
}

int Breakpoint::resumeFetch(Cpu& processor, uint16_t pcBefore, int opcode)
{
    uint16_t pc = processor.pc();
    if (pc == pcBefore)
        return opcode;
    return processor.readTable[pc]->read(pc);
}

Memory* Breakpoint::writeTarget() const
{
    Memory* target = inner;
    while (target->isTrap())
        target = static_cast<MemoryWrapper*>(target)->wrapped();
    return target;
}

void Breakpoint::disarm()
{
    // Only wrappers chain in the read table; in the write table this handler is
    // the entry or absent. Once a new map covered it, the wrapped handler may be
    // gone, so it is looked at only while this one is still in place.
    Memory*& writeEntry = cpu.writeTable[guarded];
    if (writeEntry == this)
        writeEntry = writeTarget();
    unlinkFrom(cpu.readTable[guarded], inner);
}

void Breakpoint::rearm()
{
    fired = false;
    // Back at the front of the read chain, wrapping whatever serves the address
    // now: a handler mapped since, or a trap installed in front of this one.
    Memory*& entry = cpu.readTable[guarded];
    if (entry != this) {
        unlinkFrom(entry, inner);
        inner = entry;
        entry = this;
    }
    cpu.writeTable[guarded] = this;
}

void Watchpoint::fire()
{
    disarm();
    fired = true;
    cpu.onBreak();
}

int Watchpoint::read(int address)
{
    if (fired || monitor.active())
        return inner->read(address);
    bool fetch = address == cpu.pc();
    fire();
    Cpu& processor = cpu;
    int value = inner->read(address);
    uint16_t pcBefore = processor.pc();
    monitor.enter(this);
    return fetch ? resumeFetch(processor, pcBefore, value) : value;
}

void Watchpoint::write(int address, int value)
{
    if (fired || monitor.active()) {
        writeTarget()->write(address, value);
        return;
    }
    fire();
    Memory* target = writeTarget();
    monitor.enter(this);
    target->write(address, value);
}

Breakpoint* BreakpointTable::find(int address) const
{
    auto found = table.find(address);
    return found == table.end() ? nullptr : found->second.get();
}

Breakpoint* BreakpointTable::addBreakpoint(uint16_t address, Monitor& monitor, Cpu& cpu)
{
    if (table.contains(address))
        return nullptr;
    return (table[address] = std::make_unique<Breakpoint>(address, monitor, cpu)).get();
}

Watchpoint* BreakpointTable::addWatchpoint(uint16_t address, Monitor& monitor, Cpu& cpu)
{
    if (table.contains(address))
        return nullptr;
    auto watchpoint = std::make_unique<Watchpoint>(address, monitor, cpu);
    Watchpoint* created = watchpoint.get();
    table[address] = std::move(watchpoint);
    return created;
}

bool BreakpointTable::remove(int address)
{
    return table.erase(address) > 0;
}

void BreakpointTable::clear()
{
    while (!table.empty())
        table.erase(table.begin());
}

void BreakpointTable::rearmAll()
{
    for (auto& [address, entry] : table)
        entry->rearm();
}

} // namespace tumo
