// Stock memory handlers and the per-address tables.
#include "core/Memory.h"

#include "core/FileInput.h"
#include "core/Log.h"

#include <algorithm>
#include <cassert>
#include <string>
#include <typeinfo>
#include <vector>

namespace tumo {

MemoryRom::MemoryRom(int size)
    : cells(std::make_unique<uint8_t[]>(static_cast<size_t>(size)))
    , cellCount(size)
    , mask(size - 1)
{
    assert(size > 0 && (size & (size - 1)) == 0);
    std::fill_n(cells.get(), size, uint8_t { 0x4F });
}

Result MemoryRom::load(const std::string& path, int start)
{
    // Only the cells from start on are read, so an endless device ends the load
    // as a longer file does; an empty file or a folder is no image at all.
    const size_t room = start >= 0 && start < cellCount ? static_cast<size_t>(cellCount - start) : 0;
    std::vector<uint8_t> bytes;
    Result read = readImage(path, room, bytes);
    if (!read) {
        Log::write("Cannot load the ROM file %s: %s", path.c_str(), read.reason().c_str());
        return read;
    }
    std::copy_n(bytes.begin(), bytes.size(), cells.get() + start);
    return read;
}

void MemoryRom::preparePlainAccess()
{
    const std::type_info& type = typeid(*this);
    if (type != typeid(MemoryRom) && type != typeid(MemoryRam))
        return;
    readCells = cells.get();
    readMask = static_cast<size_t>(mask);
    if (type == typeid(MemoryRom)) {
        writeCells = &discarded;
        writeMask = 0;
    }
}

MemoryRam::MemoryRam(int size) : MemoryRom(size)
{
    reset();
}

void MemoryRam::reset()
{
    for (int offset = 0; offset < cellCount; ++offset)
        cells[offset] = (offset & 1) ? 0xFF : 0x00;
}

void MemoryRam::preparePlainAccess()
{
    MemoryRom::preparePlainAccess();
    if (typeid(*this) == typeid(MemoryRam)) {
        writeCells = cells.get();
        writeMask = static_cast<size_t>(mask);
    }
}

void MemoryWrapper::unlinkFrom(Memory*& entry, Memory* replacement)
{
    if (entry == this) {
        entry = replacement;
        return;
    }
    for (auto* wrapper = dynamic_cast<MemoryWrapper*>(entry); wrapper;
         wrapper = dynamic_cast<MemoryWrapper*>(wrapper->wrapped())) {
        if (wrapper->wrapped() == this) {
            wrapper->setWrapped(replacement);
            return;
        }
    }
}

namespace {

// The stock unmapped handler of a table reads 0 and drops stores: plain
// accesses of a zero cell and of a cell nothing reads.
void prepareUnmapped(MemoryUnmapped& unmapped, uint8_t (&cells)[2])
{
    unmapped.readCells = &cells[0];
    unmapped.writeCells = &cells[1];
}

} // namespace

MemoryHandler::MemoryHandler(uint32_t entries)
    : MemoryHandler(entries, nullptr)
{
    clearTables();
}

MemoryHandler::MemoryHandler(uint32_t entries, Memory** storage)
    : ownedStorage(storage ? nullptr : std::make_unique<Memory*[]>(2 * size_t { entries }))
    , readTable(storage ? storage : ownedStorage.get())
    , writeTable(readTable + entries)
    , entryCount(entries)
{
    prepareUnmapped(unmapped, unmappedCells);
}

void MemoryHandler::clearTables()
{
    std::fill_n(readTable, 2 * size_t { entryCount }, &unmapped);
}

void MemoryHandler::map(Memory* handler, uint32_t first, uint32_t last)
{
    if (!handler)
        handler = &unmapped;
    handler->preparePlainAccess();
    for (uint32_t address = first; address <= last && address < entryCount; ++address) {
        readTable[address] = handler;
        writeTable[address] = handler;
    }
}

MemoryBanks::MemoryBanks(uint32_t bankCount, uint32_t bankSize)
    : banks(bankCount)
    , entriesPerBank(bankSize)
    , readHandlers(std::make_unique<Memory*[]>(bankCount * bankSize))
    , writeHandlers(std::make_unique<Memory*[]>(bankCount * bankSize))
{
    processorUse = ProcessorUse::bankSwitch;
    prepareUnmapped(unmapped, unmappedCells);
    std::fill_n(readHandlers.get(), bankCount * bankSize, &unmapped);
    std::fill_n(writeHandlers.get(), bankCount * bankSize, &unmapped);
}

void MemoryBanks::reset()
{
    for (uint32_t bank = 0; bank < banks; ++bank) {
        readHandlers[bank * entriesPerBank]->reset();
        writeHandlers[bank * entriesPerBank]->reset();
    }
}

namespace {

void installUnder(Memory*& entry, Memory* handler)
{
    if (entry->isWatchpoint())
        static_cast<MemoryWrapper*>(entry)->setWrapped(handler);
    else
        entry = handler;
}

} // namespace

void MemoryBanks::mapBank(uint32_t bank, uint32_t first, uint32_t last, Memory* handler)
{
    if (bank >= banks)
        return;
    if (!handler)
        handler = &unmapped;
    handler->preparePlainAccess();
    for (uint32_t address = first; address <= last && address < entriesPerBank; ++address) {
        installUnder(readHandlers[bank * entriesPerBank + address], handler);
        installUnder(writeHandlers[bank * entriesPerBank + address], handler);
    }
}

void MemoryBanks::unmapBank(uint32_t bank, uint32_t first, uint32_t last)
{
    if (bank >= banks)
        return;
    for (uint32_t address = first; address <= last && address < entriesPerBank; ++address) {
        readHandlers[bank * entriesPerBank + address] = &unmapped;
        writeHandlers[bank * entriesPerBank + address] = &unmapped;
    }
}

} // namespace tumo
