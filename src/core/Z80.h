// The Z80 processor: registers, the instruction cycle driven by a T-state
// budget, interrupts, and every opcode. Each memory and port access goes to the
// handler the tables hold for that address: plain RAM and ROM cells are loaded
// and stored directly, every other handler is called and sees the processor as
// the instruction has brought it there.
#pragma once

#include "core/Clock.h"
#include "core/Memory.h"

#include <bit>
#include <cstdint>
#include <string>

namespace tumo {

static_assert(std::endian::native == std::endian::little, "register pairs are addressed as little-endian bytes");

// Interrupt inputs. The NMI is edge-triggered through nmiTaken: a held line
// gives one NMI; dropping the line re-arms it.
class Irq {
public:
    virtual ~Irq() = default;
    virtual void setNmi(bool level)
    {
        nmiLine = level;
        if (!level)
            nmiTaken = 0;
    }

    uint8_t nmiLine = 0;
    uint8_t nmiTaken = 0;
    uint8_t intLine = 0;
};

// R: seven bits that count opcode fetches and a bit 7 that only a load sets.
// The two are kept apart, so that counting a fetch is a single increment
// (the count's own bit 7 is ignored) and R is exact whenever anyone reads it.
class RefreshRegister {
public:
    RefreshRegister& operator=(uint8_t value)
    {
        count = value;
        top = static_cast<uint8_t>(value & 0x80);
        return *this;
    }
    operator uint8_t() const { return static_cast<uint8_t>(top | (count & 0x7F)); }
    // One opcode fetch.
    void advance() { ++count; }

private:
    uint8_t count = 0;
    uint8_t top = 0;
};

// Indices of the 16-bit registers, as reg16 and setReg16 take them.
enum Reg16 : int { AF = 0, BC, DE, HL, IX, IY, PC, SP, AF2, BC2, DE2, HL2, reg16Count };

// A processor. Its memory space is the MemoryHandler it derives from; its port
// space is a second MemoryHandler of 256 entries.
class Cpu : public Clock, public MemoryHandler, public Irq {
public:
    Cpu()
        : MemoryHandler(memoryEntries, tableStorage)
    {
        clearTables();
    }

    // Executes whole instructions for a budget of cycles T-states; at least one runs.
    virtual int run(int32_t cycles) = 0;
    // Executes exactly one instruction.
    virtual void step() = 0;
    // Replaces text with the listing line of the instruction at address and
    // returns the address after it (not wrapped to 16 bits).
    virtual int disassemble(int address, std::string& text) = 0;
    // Writes register line 0 or 1 into text; other lines leave text unchanged.
    virtual void dumpRegisters(std::string& text, int line) const = 0;

    virtual void setPc(uint16_t value) = 0;
    virtual uint16_t pc() const = 0;
    virtual void setSp(uint16_t value) = 0;
    virtual uint16_t sp() const = 0;
    virtual void setFlags(uint8_t value) = 0;
    virtual Cpu* self() { return this; }
    virtual MemoryHandler* ports() = 0;
    // Called by a watchpoint when it fires.
    virtual void onBreak() {}
    virtual uint8_t regC() const = 0;
    virtual uint16_t reg16(int index) const = 0;
    virtual uint16_t* reg16(uint16_t* out, int index) const = 0;
    virtual void setReg16(int index, uint16_t value) = 0;

protected:
    // The memory space's tables, inside the processor, so that its loop reaches
    // an entry at a fixed offset from the processor rather than through a
    // pointer. They come after the bases, which thereby stay near the start.
    static constexpr uint32_t memoryEntries = 0x10000;
    Memory* tableStorage[2 * memoryEntries];
};

class Z80 final : public Cpu {
public:
    // Flag bits of F.
    static constexpr uint8_t flagS = 0x80, flagZ = 0x40, flagY = 0x20, flagH = 0x10, flagX = 0x08, flagP = 0x04,
                             flagN = 0x02, flagC = 0x01;

    // The last byte moved by LDIR and by LDDR, for the flags of their closing pass.
    static inline uint8_t lastLdirByte = 0;
    static inline uint8_t lastLddrByte = 0;

    Z80();

    // PC = 0, SP = AF = 0xFFFF, I = R = 0, interrupts off, IM 0, lines low;
    // the other registers keep their values.
    void reset() override;

    int run(int32_t cycles) override;
    void step() override;
    int disassemble(int address, std::string& text) override;
    void dumpRegisters(std::string& text, int line) const override;
    // Executes opcode as if it had just been fetched (no fetch, no PC or R change
    // for it), then checks interrupts. Serves the mode-0 interrupt response.
    void execute(uint8_t opcode);
    // Low byte at address, high byte at address + 1, through the write table.
    void writeWord(uint16_t address, uint16_t value);

    void setPc(uint16_t value) override { regs[PC] = value; }
    uint16_t pc() const override { return regs[PC]; }
    void setSp(uint16_t value) override { regs[SP] = value; }
    uint16_t sp() const override { return regs[SP]; }
    void setFlags(uint8_t value) override { byte(0) = value; }
    MemoryHandler* ports() override { return &portSpace; }
    uint8_t regC() const override { return static_cast<uint8_t>(regs[BC]); }
    uint16_t reg16(int index) const override { return regs[index]; }
    uint16_t* reg16(uint16_t* out, int index) const override
    {
        *out = regs[index];
        return out;
    }
    void setReg16(int index, uint16_t value) override { regs[index] = value; }

    uint8_t i = 0;
    RefreshRegister r;
    uint8_t iff1 = 0;
    uint8_t iff2 = 0;
    uint8_t im = 0;
    uint8_t busByte = 0xFF;  // what an interrupting device puts on the data bus

private:
    // The instruction loop and every opcode (Z80.cpp).
    class Engine;
    // How the loop is entered: run while the budget lasts, one fetched
    // instruction with its interrupt check and its T-states off the budget, or
    // one given opcode with neither.
    enum class Entry : uint8_t { run, step, execute };
    void runEngine(Entry entry, uint8_t opcode);

    // Byte n of the register file: 2k is the low and 2k + 1 the high byte of register k.
    uint8_t& byte(int n) { return reinterpret_cast<uint8_t*>(regs)[n]; }
    uint8_t byte(int n) const { return reinterpret_cast<const uint8_t*>(regs)[n]; }

    uint8_t readByte(uint16_t address) { return static_cast<uint8_t>(read(address)); }
    uint16_t readWord(uint16_t address);
    void push(uint16_t value);
    // An NMI not yet taken, or an enabled maskable interrupt.
    [[gnu::always_inline]] bool interruptPending() const
    {
        return ((nmiLine != 0) & (nmiTaken == 0)) | ((intLine != 0) & (iff1 != 0));
    }
    void checkInterrupts(uint8_t firstByte);

    uint16_t regs[reg16Count] = {};
    MemoryHandler portSpace;
};

} // namespace tumo
