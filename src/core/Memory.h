// The memory-handler family. Every address the processor can reach, in memory
// and in port space, is served by a handler found in a flat per-address table:
// one table lookup and one virtual call per access, nothing else. Beside each
// table sits a page table that lets the processor load and store plain RAM and
// ROM cells without the call; every other handler is called as before.
#pragma once

#include "core/Result.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tumo {

// Addresses per entry of a MemoryHandler's page table.
inline constexpr uint32_t memoryPageSize = 0x100;

// A handler. Addresses are 16-bit processor addresses (8-bit port numbers in
// port space); values are bytes. The processor masks both before calling.
class Memory {
public:
    virtual ~Memory() = default;
    // Processor access: opcode fetch, operand, data, port input. May have side effects.
    virtual int read(int address) = 0;
    virtual void write(int address, int value) = 0;
    // Side-effect-free access for the monitor, loaders and snapshots; poke stores into ROM too.
    virtual int peek(int address) = 0;
    virtual void poke(int address, int value) = 0;
    virtual bool isWatchpoint() const { return false; }
    virtual bool isTrap() const { return false; }
    // Restores the power-on contents.
    virtual void reset() = 0;
    // Direct access to the cells for bulk users (video generation, ROM copies).
    virtual uint8_t* storage(uint32_t) { return nullptr; }
    // The cells behind the memoryPageSize addresses from pageStart, in address
    // order, when a processor read (write) of any of them is a plain load (store)
    // of its cell and nothing else; null for every other handler.
    virtual uint8_t* directRead(uint32_t) { return nullptr; }
    virtual uint8_t* directWrite(uint32_t) { return nullptr; }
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

    // Only for this class itself and MemoryRam: a subclass may add to its reads.
    uint8_t* directRead(uint32_t pageStart) override;

    int size() const { return cellCount; }

    // Copies the file's bytes to the cells from offset start on; bytes past the
    // end fall away unread. A failure, with the cells unchanged, when the file
    // cannot be read, is empty or is a folder.
    Result load(const std::string& path, int start = 0);

protected:
    // The cells of the page from pageStart, or null when they mirror within it.
    uint8_t* pageCells(uint32_t pageStart) const;

    std::unique_ptr<uint8_t[]> cells;
    int cellCount;
    int mask;
};

// Read-write cells, 0x00 at even and 0xFF at odd offsets after power-on.
class MemoryRam : public MemoryRom {
public:
    explicit MemoryRam(int size);

    void write(int address, int value) override { cells[address & mask] = static_cast<uint8_t>(value); }
    void reset() override;
    // Only for this class itself: a subclass may add to its stores.
    uint8_t* directWrite(uint32_t pageStart) override;
};

// A register block that the processor can write but not read back.
class MemoryWriteOnly : public MemoryRam {
public:
    using MemoryRam::MemoryRam;
    int read(int) override { return 0; }
};

// One page of an address space that a plain handler serves: its cells, valid
// for the addresses of the page whose table entry is that handler.
struct MemoryPage {
    Memory* handler = nullptr;
    uint8_t* cells = nullptr;
};

// Per-address dispatch tables of one address space: 0x10000 entries for
// memory, 256 for ports. The tables hold plain pointers; handlers belong to
// whoever created them.
//
// read() and write() check the address's table entry against its page: where
// the entry is the page's plain handler the cell is used directly, anywhere
// else the entry's handler is called. An entry changed by hand (a trap, a
// breakpoint, a watchpoint slid in front) therefore never misses a call; map()
// brings the pages up to date, so that newly mapped RAM and ROM go direct too.
class MemoryHandler {
public:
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
    // jumps out and back for the cell, on every opcode fetch.
    int read(uint32_t address)
    {
        Memory* handler = readTable[address];
        const MemoryPage& page = readPages[address / memoryPageSize];
        if (handler == page.handler) [[likely]]
            return page.cells[address % memoryPageSize];
        return handler->read(static_cast<int>(address));
    }
    void write(uint32_t address, int value)
    {
        Memory* handler = writeTable[address];
        const MemoryPage& page = writePages[address / memoryPageSize];
        if (handler == page.handler) [[likely]]
            page.cells[address % memoryPageSize] = static_cast<uint8_t>(value);
        else
            handler->write(static_cast<int>(address), value);
    }

    std::unique_ptr<Memory*[]> readTable;
    std::unique_ptr<Memory*[]> writeTable;

private:
    void refreshPages(uint32_t first, uint32_t last);

    uint32_t entryCount;
    std::unique_ptr<MemoryPage[]> readPages;
    std::unique_ptr<MemoryPage[]> writePages;
    MemoryUnmapped unmapped;
};

// A handler mapped over a switched range, behind which several complete
// address spaces (banks) live; one is selected. Entry (bank b, address a) is at
// b * bankSize + a. The bank port sets `current`; snapshots store current / bankSize.
class MemoryBanks : public Memory {
public:
    MemoryBanks(uint32_t bankCount, uint32_t bankSize);

    int read(int address) override { return readHandlers[current + address]->read(address); }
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
};

} // namespace tumo
