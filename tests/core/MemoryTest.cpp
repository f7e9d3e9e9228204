// Stock memory handlers, the per-address tables and the bank switch.
#include "core/Memory.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tumo {
namespace {

// A file in the temporary folder that is removed again when the test ends.
class TempFile {
public:
    // The process id keeps test processes running at the same time apart. Within one process only
    // the tag does, so two files alive together need different tags.
    TempFile(const std::string& tag, const std::vector<uint8_t>& bytes)
        : path(std::filesystem::temp_directory_path()
            / ("tumo-memory-" + tag + "-" + std::to_string(::getpid()) + ".bin"))
    {
        // The stream is local to the constructor, so its destructor has flushed and closed the
        // file before a test hands the name to load().
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() { std::filesystem::remove(path); }
    // A copy would remove the file while the other object still names it.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    std::string name() const { return path.string(); }

private:
    std::filesystem::path path;
};

// The page number is added because offset * 7 alone repeats every 256 bytes. Cell 0 holds 1 and
// cell 0x100 holds 2, so data shifted by a whole page is noticed.
uint8_t patternByte(int offset)
{
    return static_cast<uint8_t>(offset * 7 + (offset >> 8) + 1);
}

std::vector<uint8_t> pattern(int size)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    for (int offset = 0; offset < size; ++offset)
        bytes[static_cast<size_t>(offset)] = patternByte(offset);
    return bytes;
}

// Stands in for a debugger watchpoint: answers isWatchpoint() and forwards
// every access to the handler it wraps, counting them.
class CountingWatchpoint final : public MemoryWrapper {
public:
    // The tests pass handlers they hold themselves, so the wrapped handler has to outlive this
    // object.
    explicit CountingWatchpoint(Memory* handler)
        : MemoryWrapper(handler)
    {
    }
    bool isWatchpoint() const override { return true; }
    int read(int address) override
    {
        ++accesses;
        return inner->read(address);
    }
    void write(int address, int value) override
    {
        ++accesses;
        inner->write(address, value);
    }
    // peek() and poke() bypass the counter, so `accesses` grows only with read() and write() and a
    // test can inspect cells without disturbing it.
    int peek(int address) override { return inner->peek(address); }
    void poke(int address, int value) override { inner->poke(address, value); }

    int accesses = 0;
};

// Going to the table entry directly, and not through MemoryHandler::read(), tests what map() put
// into the table. The handler receives the full address, not an offset into its range.
int readThrough(MemoryHandler& tables, uint32_t address)
{
    return tables.readTable[address]->read(static_cast<int>(address));
}

void writeThrough(MemoryHandler& tables, uint32_t address, int value)
{
    tables.writeTable[address]->write(static_cast<int>(address), value);
}

TEST(MemoryRomTest, FreshRomReads4FAtEveryAddress)
{
    MemoryRom rom(0x4000);
    // The loop covers four times the size of the ROM, so each cell is also read through its three
    // mirrors.
    for (int address = 0; address < 0x10000; ++address)
        ASSERT_EQ(rom.read(address), 0x4F) << "address " << address;
    EXPECT_EQ(rom.peek(0x3FFF), 0x4F);
}

TEST(MemoryRomTest, LoadFillsEveryCellFromAFileOfTheRomSize)
{
    TempFile file("exact", pattern(0x4000));
    MemoryRom rom(0x4000);
    ASSERT_TRUE(rom.load(file.name()));
    for (int offset = 0; offset < 0x4000; ++offset)
        ASSERT_EQ(rom.peek(offset), patternByte(offset)) << "cell " << offset;
    // The full processor address is masked: a ROM mapped at 0xC000 starts with cell 0 there.
    EXPECT_EQ(rom.read(0xC000), patternByte(0));
    // 0x7FFF masked with 0x3FFF is 0x3FFF, the last cell.
    EXPECT_EQ(rom.read(0x7FFF), patternByte(0x3FFF));
}

TEST(MemoryRomTest, LoadOfALongerFileKeepsOnlyTheCellsThatFit)
{
    // The tail differs from the head at every cell, so a wrap-around would show.
    std::vector<uint8_t> bytes = pattern(20000);
    // Byte 0x4000 + n becomes the complement of byte n, and a byte never equals its own
    // complement.
    for (size_t offset = 0x4000; offset < bytes.size(); ++offset)
        bytes[offset] = static_cast<uint8_t>(~patternByte(static_cast<int>(offset - 0x4000)));
    TempFile file("long", bytes);
    MemoryRom rom(0x4000);
    ASSERT_TRUE(rom.load(file.name()));
    for (int offset = 0; offset < 0x4000; ++offset)
        ASSERT_EQ(rom.peek(offset), patternByte(offset)) << "cell " << offset;
}

TEST(MemoryRomTest, LoadAtAStartOffsetLeavesTheCellsBelowAlone)
{
    TempFile file("offset", pattern(0x2000));
    MemoryRom rom(0x4000);
    // Only 0x1000 cells remain from 0x3000 on, so the first 0x1000 of the file's 0x2000 bytes are
    // kept and file byte 0xFFF lands in the last cell.
    ASSERT_TRUE(rom.load(file.name(), 0x3000));
    EXPECT_EQ(rom.peek(0x2FFF), 0x4F);
    EXPECT_EQ(rom.peek(0x3000), patternByte(0));
    EXPECT_EQ(rom.peek(0x3FFF), patternByte(0xFFF));
    // The second half of the file fell off the end instead of wrapping to cell 0.
    EXPECT_EQ(rom.peek(0), 0x4F);
}

TEST(MemoryRomTest, LoadOfAMissingFileFailsAndChangesNothing)
{
    TempFile file("before", pattern(0x4000));
    MemoryRom rom(0x4000);
    ASSERT_TRUE(rom.load(file.name()));
    std::string missing = file.name() + ".missing";
    EXPECT_FALSE(rom.load(missing));
    // Checking against the earlier image, and not against the 4Fh fill, shows that a failed load
    // neither clears nor partly overwrites the cells.
    for (int offset = 0; offset < 0x4000; ++offset)
        ASSERT_EQ(rom.peek(offset), patternByte(offset)) << "cell " << offset;
}

// Sources that are no ROM image fail and leave the cells alone; an endless
// device ends the load where the cells do, at once.
TEST(MemoryRomTest, LoadFromEachKindOfSource)
{
    const test::ScratchFolder scratch("memory-sources");
    const std::filesystem::path& folder = scratch.path();
    std::ofstream(folder / "empty").close();
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    struct Case {
        std::string source;
        bool loads;
        int cell0; // what cell 0 holds afterwards
    };
    const Case cases[] = {
        { (folder / "empty").string(), false, 0x4F },
        { folder.string(), false, 0x4F },
        { (folder / "missing").string(), false, 0x4F },
        { (folder / "fifo").string(), false, 0x4F }, // no writer: empty, and no wait for one
        { "/dev/zero", true, 0x00 },
    };
    for (const Case& c : cases) {
        MemoryRom rom(0x800);
        EXPECT_EQ(rom.load(c.source).ok(), c.loads) << c.source;
        EXPECT_EQ(rom.peek(0), c.cell0) << c.source;
        EXPECT_EQ(rom.peek(0x7FF), c.cell0) << c.source;
    }
}

TEST(MemoryRomTest, WriteIsIgnoredAndPokeStoresOnlyInsideTheCells)
{
    MemoryRom rom(0x4000);
    rom.write(5, 0x12);
    EXPECT_EQ(rom.read(5), 0x4F);
    rom.poke(5, 0x12);
    EXPECT_EQ(rom.read(5), 0x12);
    // Offsets outside the cells must not be masked into them.
    rom.poke(0x4000, 1);
    rom.poke(-1, 1);
    // With a 0x3FFF mask, 0x4000 would land in cell 0 and -1 in cell 0x3FFF, so these are the two
    // cells that would show it.
    EXPECT_EQ(rom.peek(0), 0x4F);
    EXPECT_EQ(rom.peek(0x3FFF), 0x4F);
}

TEST(MemoryRomTest, StorageReachesTheEndOfTheCellsButNotPast)
{
    MemoryRom rom(0x4000);
    rom.poke(5, 0x12);
    uint8_t* cells = rom.storage(0);
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells[5], 0x12);
    // The offset equal to the size yields the end pointer, which may bound a range but must not be
    // read. One further is refused with null.
    EXPECT_EQ(rom.storage(0x4000), cells + 0x4000);
    EXPECT_EQ(rom.storage(0x4001), nullptr);
    // The largest offset guards the range check against wrap-around: adding 1 to it in 32 bits
    // gives 0, which would look valid.
    EXPECT_EQ(rom.storage(0xFFFFFFFFu), nullptr);
}

TEST(MemoryRamTest, PowerOnPatternIsRestoredByReset)
{
    MemoryRam ram(0x10000);
    // The power-on pattern alternates, with 00h at even and FFh at odd addresses. Later tests rely
    // on it to recognise cells that nobody has written.
    EXPECT_EQ(ram.read(0x1000), 0x00);
    EXPECT_EQ(ram.read(0x1001), 0xFF);
    ram.write(0x1000, 0x5A);
    ram.write(0x1001, 0x5A);
    EXPECT_EQ(ram.read(0x1000), 0x5A);
    ram.reset();
    EXPECT_EQ(ram.read(0x1000), 0x00);
    EXPECT_EQ(ram.read(0x1001), 0xFF);
}

TEST(MemoryRamTest, SmallRamMappedHighAnswersWithItsOwnCells)
{
    MemoryHandler tables(0x10000);
    MemoryRam ram(0x800);
    ram.poke(1, 0x5A);
    // The RAM masks the address with 0x7FF, so 0xF001 reaches cell 1 and 0xF7FF the last cell,
    // although the range starts far above its size.
    tables.map(&ram, 0xF000, 0xF7FF);
    EXPECT_EQ(readThrough(tables, 0xF001), 0x5A);
    writeThrough(tables, 0xF7FF, 0x33);
    EXPECT_EQ(ram.peek(0x7FF), 0x33);
    // Outside the mapped range the table still holds the unmapped handler.
    EXPECT_EQ(readThrough(tables, 0xF801), 0);

    // Mapped over a range twice its size, it mirrors.
    tables.map(&ram, 0xF000, 0xFFFF);
    // 0xF801 masked with 0x7FF is 1 again, the cell that 0xF001 shows.
    EXPECT_EQ(readThrough(tables, 0xF801), 0x5A);
}

TEST(MemoryRamTest, WriteOnlyBlockStoresButReadsZero)
{
    // What the processor stored stays visible to peek(), while read() answers 0 whatever the cell
    // holds.
    MemoryWriteOnly block(0x100);
    block.write(3, 0x12);
    EXPECT_EQ(block.read(3), 0);
    EXPECT_EQ(block.peek(3), 0x12);
}

TEST(MemoryHandlerTest, FreshTablesAreUnmapped)
{
    MemoryHandler tables(0x100);
    EXPECT_EQ(tables.entries(), 0x100u);
    for (uint32_t address = 0; address < 0x100; ++address) {
        // Unmapped entries point to one shared handler and are not null, so an access can call
        // through the table without a check.
        ASSERT_EQ(tables.readTable[address], tables.unmappedHandler());
        ASSERT_EQ(tables.writeTable[address], tables.unmappedHandler());
    }
    writeThrough(tables, 0x10, 0x12);
    EXPECT_EQ(readThrough(tables, 0x10), 0);
    // Null says that there are no cells behind this handler that could be addressed directly.
    EXPECT_EQ(tables.unmappedHandler()->storage(0), nullptr);
}

TEST(MemoryHandlerTest, MappingNullUnmapsTheRange)
{
    MemoryHandler tables(0x10000);
    MemoryRam ram(0x10000);
    tables.map(&ram, 0, 0xFFFF);
    tables.map(nullptr, 0x4000, 0x7FFF);

    writeThrough(tables, 0x4000, 0x12);
    writeThrough(tables, 0x7FFF, 0x12);
    // 00h and FFh are the power-on values of an even and an odd cell, so both stores were dropped
    // and did not reach the RAM underneath.
    EXPECT_EQ(ram.peek(0x4000), 0x00);
    EXPECT_EQ(ram.peek(0x7FFF), 0xFF);
    EXPECT_EQ(readThrough(tables, 0x4000), 0);
    EXPECT_EQ(readThrough(tables, 0x7FFF), 0);
    // The range includes both its ends and nothing more: the address just below it still gives the
    // RAM's FFh.
    EXPECT_EQ(readThrough(tables, 0x3FFF), 0xFF);
    EXPECT_EQ(readThrough(tables, 0x8000), 0x00);
}

TEST(MemoryHandlerTest, MapOverwritesSlidInHandlersAndIgnoresAnEmptyRange)
{
    MemoryHandler tables(0x10000);
    MemoryRam ram(0x10000);
    MemoryRam other(0x10000);
    tables.map(&ram, 0, 0xFFFF);
    CountingWatchpoint watch(tables.readTable[0x100]);
    tables.readTable[0x100] = &watch;

    // The start lies above the end, so the range is empty and the watchpoint stays in place.
    tables.map(&other, 0x200, 0x100);
    EXPECT_EQ(tables.readTable[0x100], &watch);

    // With start and end equal, exactly one address is mapped. map() replaces the watchpoint
    // outright, where MemoryBanks::mapBank() would keep it.
    tables.map(&other, 0x100, 0x100);
    EXPECT_EQ(tables.readTable[0x100], &other);
    EXPECT_EQ(tables.writeTable[0x100], &other);
    EXPECT_EQ(tables.readTable[0xFF], &ram);
    EXPECT_EQ(tables.readTable[0x101], &ram);
}

// RAM whose every processor access is counted, as a machine's video RAM adds to its stores.
class CountingRam final : public MemoryRam {
public:
    using MemoryRam::MemoryRam;
    int read(int address) override
    {
        ++accesses;
        return MemoryRam::read(address);
    }
    void write(int address, int value) override
    {
        ++accesses;
        MemoryRam::write(address, value);
    }
    int accesses = 0;
};

TEST(MemoryHandlerTest, ProcessorAccessesSeeEveryHandlerThatIsNotPlainCells)
{
    // read() and write() may serve plain cells without calling the handler. The blocks below each
    // map a handler for which such a shortcut could give a wrong result, and check that its own
    // behaviour still shows.
    MemoryHandler tables(0x10000);
    MemoryRam ram(0x10000);
    tables.map(&ram, 0, 0xFFFF);
    tables.write(0x1234, 0x56);
    EXPECT_EQ(ram.peek(0x1234), 0x56);
    EXPECT_EQ(tables.read(0x1234), 0x56);

    // A wrapper slid into the tables by hand, as traps and watchpoints are.
    CountingWatchpoint watch(&ram);
    // Only the table entries change here, with no call to map(), so the processor access has to
    // notice the new handler by itself.
    tables.readTable[0x1234] = &watch;
    tables.writeTable[0x1234] = &watch;
    EXPECT_EQ(tables.read(0x1234), 0x56);
    tables.write(0x1234, 0x78);
    EXPECT_EQ(tables.read(0x1235), 0xFF);
    // The store and the first read went through the wrapper. The read of 0x1235 did not, since
    // only one address is wrapped.
    EXPECT_EQ(watch.accesses, 2);
    EXPECT_EQ(ram.peek(0x1234), 0x78);
    tables.readTable[0x1234] = &ram;
    tables.writeTable[0x1234] = &ram;
    EXPECT_EQ(tables.read(0x1234), 0x78);
    EXPECT_EQ(watch.accesses, 2);

    // This handler inherits the cells of MemoryRam but overrides its accesses, so having storage
    // is not enough to count as plain cells.
    CountingRam counted(0x1000);
    tables.map(&counted, 0x2000, 0x2FFF);
    tables.write(0x2001, 0x9A);
    EXPECT_EQ(tables.read(0x2001), 0x9A);
    EXPECT_EQ(counted.accesses, 2);

    // A ROM smaller than a page mirrors within it; stores leave it alone.
    MemoryRom small(0x10);
    small.poke(1, 0x42);
    tables.map(&small, 0x3000, 0x30FF);
    // 0x3011 masked with 0x0F is cell 1.
    EXPECT_EQ(tables.read(0x3011), 0x42);
    MemoryRom rom(0x1000);
    rom.poke(0, 0x24);
    tables.map(&rom, 0x4000, 0x4FFF);
    tables.write(0x4000, 0x99);
    EXPECT_EQ(tables.read(0x4000), 0x24);
    EXPECT_EQ(tables.read(0x4100), 0x4F);

    MemoryWriteOnly registers(0x100);
    tables.map(&registers, 0x5000, 0x50FF);
    tables.write(0x5000, 0x33);
    EXPECT_EQ(registers.peek(0), 0x33);
    // The cell holds 33h, so a read served straight from storage would show it. The 0 proves that
    // the handler was asked.
    EXPECT_EQ(tables.read(0x5000), 0);

    // Mapping anew replaces the cells served directly.
    MemoryRam other(0x10000);
    tables.map(&other, 0x1200, 0x12FF);
    // The old RAM holds 78h at this address, so 00h can only come from the newly mapped one.
    EXPECT_EQ(tables.read(0x1234), 0x00);
    EXPECT_EQ(tables.read(0x1300), 0x00);
    tables.write(0x1300, 0x11);
    EXPECT_EQ(ram.peek(0x1300), 0x11);
}

// Two full address spaces behind a bank object mapped over 0xC000-0xFFFF.
class MemoryBanksTest : public ::testing::Test {
protected:
    MemoryBanksTest()
    {
        // The bank object is filled first and then mapped into the processor's tables like any
        // other handler. Both RAMs get a different byte at 0xC005, which tells the tests which
        // bank answered.
        banks.mapBank(0, 0xC000, 0xFFFF, &low);
        banks.mapBank(1, 0xC000, 0xFFFF, &high);
        tables.map(&banks, 0xC000, 0xFFFF);
        low.poke(0xC005, 0x11);
        high.poke(0xC005, 0x22);
    }

    // Members are destroyed in reverse order, so the tables and the bank object go before the RAMs
    // they point to.
    MemoryRam low { 0x10000 };
    MemoryRam high { 0x10000 };
    MemoryBanks banks { 2, 0x10000 };
    MemoryHandler tables { 0x10000 };
};

TEST_F(MemoryBanksTest, SelectedBankServesEveryAccess)
{
    EXPECT_EQ(readThrough(tables, 0xC005), 0x11);
    writeThrough(tables, 0xC006, 0x33);
    EXPECT_EQ(low.peek(0xC006), 0x33);
    EXPECT_EQ(high.peek(0xC006), 0x00);

    // `current` is an offset and not a bank number: bank n is selected by n times the bank size.
    // The processor's tables need no remapping, as they keep pointing to the bank object.
    banks.current = 1 * banks.bankSize();
    EXPECT_EQ(readThrough(tables, 0xC005), 0x22);
    EXPECT_EQ(banks.peek(0xC005), 0x22);
    writeThrough(tables, 0xC006, 0x44);
    banks.poke(0xC007, 0x55);
    EXPECT_EQ(high.peek(0xC006), 0x44);
    EXPECT_EQ(high.peek(0xC007), 0x55);
    EXPECT_EQ(low.peek(0xC006), 0x33);
    EXPECT_EQ(low.peek(0xC007), 0xFF);
}

TEST_F(MemoryBanksTest, UnmapBankLeavesTheRestAlone)
{
    banks.unmapBank(0, 0xC000, 0xC00F);
    // 0xC005 lies in the 16 unmapped addresses, so it reads 0 and drops stores, while the RAM
    // behind it keeps its 11h.
    EXPECT_EQ(banks.read(0xC005), 0);
    banks.write(0xC005, 0x12);
    EXPECT_EQ(low.peek(0xC005), 0x11);
    banks.write(0xC010, 0x12);
    EXPECT_EQ(low.peek(0xC010), 0x12);

    banks.current = banks.bankSize();
    EXPECT_EQ(banks.read(0xC005), 0x22);
}

TEST_F(MemoryBanksTest, BanksOutOfRangeAreIgnored)
{
    MemoryRam stray(0x10000);
    // Two banks exist, numbered 0 and 1. Bank 2 would begin at offset 0x20000, just past the
    // entries of both.
    banks.mapBank(2, 0, 0xFFFF, &stray);
    banks.unmapBank(7, 0, 0xFFFF);
    EXPECT_EQ(banks.read(0xC005), 0x11);
}

TEST_F(MemoryBanksTest, ResetRestoresTheHandlerAtAddressZeroOfEachBank)
{
    MemoryRam whole(0x10000);
    // Bank 1 now has a handler at address 0, which is where reset() looks for the one to reset.
    // Its upper quarter still belongs to `high`.
    banks.mapBank(1, 0, 0xBFFF, &whole);
    whole.poke(0, 0x12);
    banks.reset();
    EXPECT_EQ(whole.peek(0), 0x00);
    // Bank 0 has nothing at address 0, so its RAM higher up is untouched.
    EXPECT_EQ(low.peek(0xC005), 0x11);
}

TEST_F(MemoryBanksTest, MapBankUnderAWatchpointKeepsTheWatchpoint)
{
    CountingWatchpoint watch(&low);
    // The entry here is plain RAM, so the watchpoint itself is installed as the handler of this
    // one address.
    banks.mapBank(0, 0xC005, 0xC005, &watch);
    EXPECT_EQ(banks.read(0xC005), 0x11);
    EXPECT_EQ(watch.accesses, 1);

    banks.mapBank(0, 0xC000, 0xFFFF, &high);
    // mapBank() finds a watchpoint in the entry and exchanges the handler inside it, so the watch
    // survives a remapping of its address.
    EXPECT_EQ(watch.wrapped(), &high);
    EXPECT_EQ(banks.read(0xC005), 0x22);
    banks.write(0xC005, 0x66);
    // One read before the remapping, then a read and a store after it, make three.
    EXPECT_EQ(watch.accesses, 3);
    EXPECT_EQ(high.peek(0xC005), 0x66);
    EXPECT_EQ(low.peek(0xC005), 0x11);
    // Its neighbours were replaced as usual.
    banks.write(0xC004, 0x77);
    EXPECT_EQ(high.peek(0xC004), 0x77);
    EXPECT_EQ(watch.accesses, 3);
}

} // namespace
} // namespace tumo
