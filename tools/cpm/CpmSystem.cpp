// The CP/M system's two traps: the BDOS entry at 0x0005 and the warm boot at 0x0000.
#include "CpmSystem.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace tumo {

namespace {

constexpr uint16_t programStart = 0x0100;
constexpr uint16_t bdosEntry = 0x0005;
constexpr uint16_t bdosReturn = 0xFE00;  // top of the program's memory, as the word at 0x0006 says
constexpr uint8_t opRet = 0xC9;
constexpr uint8_t opJp = 0xC3;
constexpr uint8_t opHalt = 0x76;

} // namespace

namespace {

// A handler in front of the RAM at one address that acts on opcode fetches there.
class CpmTrap : public MemoryWrapper {
public:
    explicit CpmTrap(Memory* ram) : MemoryWrapper(ram) {}

    void write(int address, int value) override { inner->write(address, value); }
    int peek(int address) override { return inner->peek(address); }
    void poke(int address, int value) override { inner->poke(address, value); }
    bool isTrap() const override { return true; }
};

} // namespace

// Serves a BDOS call on the opcode fetch at 0x0005; the stub's JP to the RET at
// the top of memory then takes the program's CALL 5 straight back.
class CpmSystem::Bdos final : public CpmTrap {
public:
    Bdos(CpmSystem& system, Memory* ram) : CpmTrap(ram), owner(system) {}

    int read(int address) override
    {
        if (owner.processor.pc() == address)
            serve();
        return inner->read(address);
    }

private:
    void serve()
    {
        Z80& cpu = owner.processor;
        uint8_t function = cpu.regC();
        uint16_t de = cpu.reg16(DE);
        if (function == 2) {
            char text = static_cast<char>(de & 0xFF);
            owner.print(std::string_view(&text, 1));
        } else if (function == 9) {
            std::string text;
            // A text without its terminator is cut at the end of memory.
            for (uint32_t address = de; address <= 0xFFFF; ++address) {
                int value = inner->peek(static_cast<int>(address));
                if (value == '$')
                    break;
                text.push_back(static_cast<char>(value));
            }
            owner.print(text);
        }
    }

    CpmSystem& owner;
};

// Ends the run on the opcode fetch at 0x0000, the program's warm boot.
class CpmSystem::WarmBoot final : public CpmTrap {
public:
    WarmBoot(CpmSystem& system, Memory* ram) : CpmTrap(ram), owner(system) {}

    int read(int address) override
    {
        if (owner.processor.pc() == address) {
            owner.ended = true;
            // Drop the rest of the slice: the run ends after this fetch's HALT.
            cycleBudget = 0;
            return opHalt;
        }
        return inner->read(address);
    }

private:
    CpmSystem& owner;
};

CpmSystem::CpmSystem(Output output) : ram(0x10000), print(std::move(output))
{
    processor.map(&ram, 0x0000, 0xFFFF);
    bdos = new Bdos(*this, &ram);
    warmBoot = new WarmBoot(*this, &ram);
    processor.readTable[bdosEntry] = bdos;
    processor.readTable[0x0000] = warmBoot;
}

CpmSystem::~CpmSystem()
{
    processor.readTable[bdosEntry] = &ram;
    processor.readTable[0x0000] = &ram;
    delete bdos;
    delete warmBoot;
}

bool CpmSystem::load(std::span<const uint8_t> program)
{
    if (program.size() > bdosReturn - programStart)
        return false;
    ram.reset();
    // JP to a RET at the top of memory: the program reads its memory size from 0x0006.
    ram.poke(0x0000, opHalt);
    ram.poke(bdosEntry, opJp);
    ram.poke(bdosEntry + 1, bdosReturn & 0xFF);
    ram.poke(bdosEntry + 2, bdosReturn >> 8);
    ram.poke(bdosReturn, opRet);
    for (size_t offset = 0; offset < program.size(); ++offset)
        ram.poke(static_cast<int>(programStart + offset), program[offset]);
    processor.reset();
    processor.setPc(programStart);
    processor.setSp(bdosReturn);
    ended = false;
    return true;
}

bool CpmSystem::loadFile(const std::string& path, std::string& error)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<uint8_t> bytes;
    for (int value; (value = std::fgetc(file.get())) != EOF;)
        bytes.push_back(static_cast<uint8_t>(value));
    if (std::ferror(file.get())) {
        error = "cannot read " + path;
        return false;
    }
    if (bytes.empty()) {
        error = path + " is empty";
        return false;
    }
    if (!load(bytes)) {
        error = path + " does not fit below 0xFE00";
        return false;
    }
    return true;
}

bool CpmSystem::run(uint64_t maxCycles)
{
    constexpr int32_t slice = 1'000'000;
    uint64_t start = cycleCount;
    while (!ended && (maxCycles == 0 || cycleCount - start < maxCycles))
        processor.run(slice);
    return ended;
}

} // namespace tumo
