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

uint8_t* MemoryRom::pageCells(uint32_t pageStart) const
{
    if (static_cast<uint32_t>(cellCount) < memoryPageSize)
        return nullptr;
    return cells.get() + (pageStart & static_cast<uint32_t>(mask));
}

uint8_t* MemoryRom::directRead(uint32_t pageStart)
{
    const std::type_info& type = typeid(*this);
    return type == typeid(MemoryRom) || type == typeid(MemoryRam) ? pageCells(pageStart) : nullptr;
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

uint8_t* MemoryRam::directWrite(uint32_t pageStart)
{
    return typeid(*this) == typeid(MemoryRam) ? pageCells(pageStart) : nullptr;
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

// Pages that cover entries addresses, the last one perhaps in part.
uint32_t pagesFor(uint32_t entries)
{
    return (entries + memoryPageSize - 1) / memoryPageSize;
}

} // namespace

MemoryHandler::MemoryHandler(uint32_t entries)
    : readTable(std::make_unique<Memory*[]>(entries)), writeTable(std::make_unique<Memory*[]>(entries)),
      entryCount(entries), readPages(std::make_unique<MemoryPage[]>(pagesFor(entries))),
      writePages(std::make_unique<MemoryPage[]>(pagesFor(entries)))
{
    std::fill_n(readTable.get(), entries, &unmapped);
    std::fill_n(writeTable.get(), entries, &unmapped);
}

void MemoryHandler::map(Memory* handler, uint32_t first, uint32_t last)
{
    if (!handler)
        handler = &unmapped;
    for (uint32_t address = first; address <= last && address < entryCount; ++address) {
        readTable[address] = handler;
        writeTable[address] = handler;
    }
    refreshPages(first, last);
}

namespace {

// The first handler in the page's entries that serves it directly.
template <typename Direct>
MemoryPage plainPage(Memory* const* entries, uint32_t count, uint32_t pageStart, Direct direct)
{
    Memory* tried = nullptr;
    for (uint32_t k = 0; k < count; ++k) {
        Memory* handler = entries[k];
        if (handler == tried)
            continue;
        tried = handler;
        if (uint8_t* cells = direct(handler, pageStart))
            return { handler, cells };
    }
    return {};
}

} // namespace

// A page whose entries changed gets the first plain handler found in them;
// entries that hold any other handler keep taking the call.
void MemoryHandler::refreshPages(uint32_t first, uint32_t last)
{
    if (first >= entryCount || first > last)
        return;
    last = std::min(last, entryCount - 1);
    for (uint32_t page = first / memoryPageSize; page <= last / memoryPageSize; ++page) {
        uint32_t start = page * memoryPageSize;
        uint32_t count = std::min(memoryPageSize, entryCount - start);
        readPages[page] = plainPage(readTable.get() + start, count, start,
            [](Memory* handler, uint32_t at) { return handler->directRead(at); });
        writePages[page] = plainPage(writeTable.get() + start, count, start,
            [](Memory* handler, uint32_t at) { return handler->directWrite(at); });
    }
}

MemoryBanks::MemoryBanks(uint32_t bankCount, uint32_t bankSize)
    : banks(bankCount)
    , entriesPerBank(bankSize)
    , readHandlers(std::make_unique<Memory*[]>(bankCount * bankSize))
    , writeHandlers(std::make_unique<Memory*[]>(bankCount * bankSize))
{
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
