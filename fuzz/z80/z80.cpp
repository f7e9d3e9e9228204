// Fuzzes the processor with arbitrary programs, register values and interrupts.
//
// Input: a header of headerSize bytes (missing bytes count as 0), then the
// program, copied to address 0 of 64 KB of RAM, where execution starts.
//   0..21  AF BC DE HL IX IY SP AF' BC' DE' HL', low byte first
//   22 I   23 R   24 bit 0 IFF1, bit 1 IFF2, bits 2-3 interrupt mode (mod 3),
//                    bit 4 drive the processor with run() instead of step()
//   25 the byte an interrupting device puts on the bus
//   26 the NMI line toggles before every n-th call of step() or run() (0: never)
//   27 the INT line toggles before every n-th call (0: never)
//   28 T-states per run() call, in units of 4, less one
// Port reads return the program's bytes in turn. A run ends after maxCalls
// calls or once maxTstates T-states have passed; one long CPIR may overshoot
// that by its own length (65,536 compares at most).
//
// Besides crashes and undefined behaviour the target checks the bookkeeping
// that every instruction cycle must keep.
#include "core/Z80.h"
#include "core/Memory.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

using namespace tumo;

namespace {

constexpr size_t headerSize = 29;
constexpr int maxCalls = 2000;
constexpr uint64_t maxTstates = 50'000;

constexpr std::array<int, 11> headerRegisters { AF, BC, DE, HL, IX, IY, SP, AF2, BC2, DE2, HL2 };

// Port input from the input's program bytes, in turn; output goes nowhere.
class FuzzPorts final : public MemoryUnmapped {
public:
    void start(std::span<const uint8_t> data)
    {
        bytes = data;
        next = 0;
    }
    int read(int port) override
    {
        if (bytes.empty())
            return port;
        uint8_t value = bytes[next];
        next = (next + 1) % bytes.size();
        return value;
    }

private:
    std::span<const uint8_t> bytes;
    size_t next = 0;
};

void require(bool condition)
{
    if (!condition)
        std::abort();
}

struct Rig {
    Rig()
        : ram(0x10000)
    {
        cpu.map(&ram, 0x0000, 0xFFFF);
        cpu.ports()->map(&ports, 0x00, 0xFF);
        std::memcpy(powerOn.data(), ram.storage(0), powerOn.size());
    }

    Z80 cpu;
    MemoryRam ram;
    std::array<uint8_t, 0x10000> powerOn;
    FuzzPorts ports;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Rig rig;
    Z80& cpu = rig.cpu;

    std::array<uint8_t, headerSize> header {};
    std::span<const uint8_t> input(data, size);
    std::copy_n(input.begin(), std::min(size, headerSize), header.begin());
    std::span<const uint8_t> program = input.subspan(std::min(size, headerSize));
    if (program.size() > 0x10000)
        program = program.first(0x10000);

    // A bulk copy over the cells: refilling them one by one would cost more than
    // the run itself.
    uint8_t* cells = rig.ram.storage(0);
    std::memcpy(cells, rig.powerOn.data(), rig.powerOn.size());
    if (!program.empty())
        std::memcpy(cells, program.data(), program.size());
    rig.ports.start(program);

    // Process-wide state left over from the previous input.
    cycleBudget = 0;
    Z80::lastLdirByte = 0;
    Z80::lastLddrByte = 0;

    cpu.reset();
    for (size_t n = 0; n < headerRegisters.size(); ++n)
        cpu.setReg16(headerRegisters[n], static_cast<uint16_t>(header[2 * n] | header[2 * n + 1] << 8));
    cpu.setPc(0);
    cpu.i = header[22];
    cpu.r = header[23];
    cpu.iff1 = header[24] & 1;
    cpu.iff2 = (header[24] >> 1) & 1;
    cpu.im = static_cast<uint8_t>(((header[24] >> 2) & 3) % 3);
    bool useRun = header[24] & 0x10;
    cpu.busByte = header[25];
    int nmiPeriod = header[26];
    int intPeriod = header[27];
    int32_t runBudget = 4 * (header[28] + 1);

    uint64_t start = cycleCount;
    for (int n = 1; n <= maxCalls && cycleCount - start < maxTstates; ++n) {
        if (nmiPeriod && n % nmiPeriod == 0)
            cpu.setNmi(!cpu.nmiLine);
        if (intPeriod && n % intPeriod == 0)
            cpu.intLine = !cpu.intLine;

        uint64_t before = cycleCount;
        int64_t budgetBefore = cycleBudget;
        int32_t added = 0;
        if (useRun) {
            added = runBudget;
            cpu.run(runBudget);
            require(cycleBudget <= 0);
        } else {
            cpu.step();
        }
        uint64_t spent = cycleCount - before;
        // No instruction is shorter than 4 T-states, and the budget pays for all of them.
        require(spent >= 4);
        require(cycleBudget == budgetBefore + added - static_cast<int64_t>(spent));
        require(cpu.im <= 2 && cpu.iff1 <= 1 && cpu.iff2 <= 1);
    }
    return 0;
}
