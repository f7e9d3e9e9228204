// Emulator traps.
#include "core/Trap.h"

namespace tumo {

Trap::Trap(Cpu& processor, const char*, uint16_t address, uint16_t continueAddress, const DispBase& operation)
    : MemoryWrapper(processor.readTable[address])
    , cpu(processor)
    , trapAddress(address)
    , continueAt(continueAddress)
    , dispatcher(operation.clone())
{
    cpu.readTable[trapAddress] = this;
}

Trap::~Trap()
{
    // Put back what the trap replaced, but only where the trap still is: when the
    // address was mapped anew since, writing the old handler back would undo that
    // mapping; when another wrapper (a breakpoint) was slid in front of the trap,
    // that wrapper is linked to the trap's handler instead of keeping a pointer
    // to a trap that no longer exists.
    unlinkFrom(cpu.readTable[trapAddress], inner);
}

int Trap::read(int)
{
    // The opcode fetch happens while PC still holds the fetch address; any other
    // read of this address (operands, data, the disassembler) has PC elsewhere.
    if (cpu.pc() == trapAddress) {
        dispatcher->invoke();
        cpu.setPc(continueAt);
    }
    return inner->peek(continueAt);
}

} // namespace tumo
