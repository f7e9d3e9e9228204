// The memory-handler family. Every address the processor can reach, in memory
// and in port space, is served by a handler found in a flat per-address table:
// one table lookup per access and one virtual call, except where the handler
// is a stock RAM or ROM, whose cells the processor loads and stores itself.
#pragma once

#include "core/Result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tumo {

// A handler. Addresses are 16-bit processor addresses (8-bit port numbers in
// port space); values are bytes. The processor masks both before calling.
class Memory {
public:
    virtual ~Memory() = default;
    // Processor access: opcode fetch, operand, data, port input. May have side effects.
    virtual int read(int address) = 0;
    virtual void write(int address, int value) = 0;
    // An opcode fetch, with PC on address: a read, for every handler that
    // does not tell the two apart by PC itself.
    virtual int fetch(int address) { return read(address); }
    // Side-effect-free access for the monitor, loaders and snapshots; poke stores into ROM too.
    virtual int peek(int address) = 0;
    virtual void poke(int address, int value) = 0;
    virtual bool isWatchpoint() const { return false; }
    virtual bool isTrap() const { return false; }
    // Restores the power-on contents.
    virtual void reset() = 0;
    // Direct access to the cells for bulk users (video generation, ROM copies).
    virtual uint8_t* storage(uint32_t) { return nullptr; }
    // Fills in the plain access below where this handler's processor accesses
    // are plain loads and stores; the tables call it for what they map.
    virtual void preparePlainAccess() { }

    // The processor's way round the call, valid whenever a table holds this
    // handler: where readCells is set, read(address) is readCells[address &
    // readMask] and nothing else, and where writeCells is set, write(address,
    // value) stores into writeCells[address & writeMask] and does nothing else.
    // Null (the call is made) for every handler that adds anything to an access.
    uint8_t* readCells = nullptr;
    uint8_t* writeCells = nullptr;
    size_t readMask = 0;
    size_t writeMask = 0;
    // How much of the processor a processor access of this handler looks at
    // besides the registers and R (which are always current during the
    // call), so that the processor brings only that up to date around it.
    // Each level but the first promises that the access changes none of the
    // cycle count, the budget, the interrupt lines and IFF1.
    enum class ProcessorUse : uint8_t {
        changesState, // may look at and change all of it: the default
        readsClock, // looks at the cycle count
        readsRegisters, // looks at no more than the registers and R
        // A MemoryBanks (set by itself), whose accesses the processor passes
        // straight to the selected bank's handler.
        bankSwitch,
    };
    ProcessorUse processorUse = ProcessorUse::changesState;
};

// What every table entry holds until something is mapped: reads 0, ignores stores.
class MemoryUnmapped : public Memory {
public:
    int read(int) override { return 0; }
    void write(int, int) override {}
    int peek(int) override { return 0; }
    void poke(int, int) override {}
    void reset() override {}
};

// A handler slid in front of another at one address (trap, breakpoint,
// watchpoint), forwarding to the one it wraps. A handler whose isWatchpoint()
// answers true is always one of these.
class MemoryWrapper : public MemoryUnmapped {
public:
    Memory* wrapped() const { return inner; }
    void setWrapped(Memory* handler) { inner = handler; }

    // Takes this wrapper out of the chain that starts at a table entry, putting
    // replacement in its place: in the entry itself, or in the wrapper in front
    // of it. Where the wrapper is no longer in the chain (the address was mapped
    // anew) nothing changes.
    void unlinkFrom(Memory*& entry, Memory* replacement);

protected:
    explicit MemoryWrapper(Memory* handler) : inner(handler) {}
    Memory* inner;
};

// Read-only cells. The size is a power of two; the handler masks the full
// processor address itself, so a ROM mapped over a larger range mirrors. A ROM
// that nothing was loaded into reads 0x4F everywhere.
class MemoryRom : public MemoryUnmapped {
public:
    explicit MemoryRom(int size);

    int read(int address) override { return cells[address & mask]; }
    int peek(int address) override { return cells[address & mask]; }
    // poke takes an offset into the cells, not a processor address.
    void poke(int offset, int value) override
    {
        if (offset >= 0 && offset < cellCount)
            cells[offset] = static_cast<uint8_t>(value);
    }
    // The cell at offset; offset == size() yields the end of the cells.
    uint8_t* storage(uint32_t offset) override
    {
        return offset <= static_cast<uint32_t>(cellCount) ? cells.get() + offset : nullptr;
    }

    // Plain reads for this class itself and MemoryRam, and stores that go
    // nowhere for this class itself: a subclass may add to its accesses.
    void preparePlainAccess() override;

    int size() const { return cellCount; }

    // Copies the file's bytes to the cells from offset start on; bytes past the
    // end fall away unread. A failure, with the cells unchanged, when the file
    // cannot be read, is empty or is a folder.
    Result load(const std::string& path, int start = 0);

protected:
    std::unique_ptr<uint8_t[]> cells;
    int cellCount;
    int mask;

private:
    uint8_t discarded = 0; // where the plain stores into a ROM go
};

// Read-write cells, 0x00 at even and 0xFF at odd offsets after power-on.
class MemoryRam : public MemoryRom {
public:
    explicit MemoryRam(int size);

    void write(int address, int value) override { cells[address & mask] = static_cast<uint8_t>(value); }
    void reset() override;
    void preparePlainAccess() override;
};

// A register block that the processor can write but not read back.
class MemoryWriteOnly : public MemoryRam {
public:
    using MemoryRam::MemoryRam;
    int read(int) override { return 0; }
};

// Per-address dispatch tables of one address space: 0x10000 entries for
// memory, 256 for ports. The tables hold plain pointers; handlers belong to
// whoever created them.
//
// read() and write() look at the entry's plain access: a stock RAM or ROM
// cell is loaded or stored directly, every other handler is called. An entry
// changed by hand (a trap, a breakpoint, a watchpoint slid in front) is such
// another handler, so it never misses a call; map() prepares what it maps, so
// that newly mapped RAM and ROM go direct too.
class MemoryHandler {
public:
    // Tables of entries handlers each, kept on the heap.
    explicit MemoryHandler(uint32_t entries);
    virtual ~MemoryHandler() = default;
    MemoryHandler(const MemoryHandler&) = delete;
    MemoryHandler& operator=(const MemoryHandler&) = delete;

    virtual void reset() {}

    // Puts handler (null: unmapped) into both tables over first..last
    // inclusive, overwriting whatever is there, breakpoints included.
    void map(Memory* handler, uint32_t first, uint32_t last);

    uint32_t entries() const { return entryCount; }
    Memory* unmappedHandler() { return &unmapped; }

    // A processor access through the tables, as handler->read(address) and
    // handler->write(address, value) of the entry would make it. The plain cell
    // is marked the likely case: left to itself, GCC puts the call in line and
    // jumps out and back for the cell.
    int read(uint32_t address)
    {
        Memory* handler = readTable[address];
        if (const uint8_t* cells = handler->readCells) [[likely]]
            return cells[address & handler->readMask];
        return handler->read(static_cast<int>(address));
    }
    void write(uint32_t address, int value)
    {
        Memory* handler = writeTable[address];
        if (uint8_t* cells = handler->writeCells) [[likely]]
            cells[address & handler->writeMask] = static_cast<uint8_t>(value);
        else
            handler->write(static_cast<int>(address), value);
    }

protected:
    // Tables in storage for 2 * entries handlers that the derived class keeps
    // and fills with clearTables() once it is constructed.
    MemoryHandler(uint32_t entries, Memory** storage);
    // Every entry unmapped.
    void clearTables();

private:
    std::unique_ptr<Memory*[]> ownedStorage; // before the tables, which may point into it

public:
    Memory** const readTable;
    Memory** const writeTable;

private:
    uint32_t entryCount;
    MemoryUnmapped unmapped;
    uint8_t unmappedCells[2] = {}; // what an unmapped read gives, and where a store goes
};

// A handler mapped over a switched range, behind which several complete
// address spaces (banks) live; one is selected. Entry (bank b, address a) is at
// b * bankSize + a. The bank port sets `current`; snapshots store current / bankSize.
class MemoryBanks final : public Memory {
public:
    MemoryBanks(uint32_t bankCount, uint32_t bankSize);

    int read(int address) override { return readHandlers[current + address]->read(address); }
    int fetch(int address) override { return readHandlers[current + address]->fetch(address); }
    void write(int address, int value) override { writeHandlers[current + address]->write(address, value); }
    int peek(int address) override { return readHandlers[current + address]->peek(address); }
    void poke(int address, int value) override { writeHandlers[current + address]->poke(address, value); }
    bool isWatchpoint() const override { return readHandlers[current]->isWatchpoint(); }
    bool isTrap() const override { return readHandlers[current]->isTrap(); }
    void reset() override;

    // Installs handler for bank over first..last in both tables; under a
    // watchpoint already there, the handler becomes the one it wraps.
    void mapBank(uint32_t bank, uint32_t first, uint32_t last, Memory* handler);
    void unmapBank(uint32_t bank, uint32_t first, uint32_t last);

    uint32_t bankCount() const { return banks; }
    uint32_t bankSize() const { return entriesPerBank; }
    // The handlers the selected bank has for address.
    Memory* readHandler(uint32_t address) const { return readHandlers[current + address]; }
    Memory* writeHandler(uint32_t address) const { return writeHandlers[current + address]; }

    uint32_t current = 0;

private:
    uint32_t banks;
    uint32_t entriesPerBank;
    std::unique_ptr<Memory*[]> readHandlers;
    std::unique_ptr<Memory*[]> writeHandlers;
    MemoryUnmapped unmapped;
    uint8_t unmappedCells[2] = {};
};

} // namespace tumo
