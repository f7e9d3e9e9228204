// The smallest machine there is, for the tests of the core, the debugger and
// the fuzz targets: a Z80 at 3 MHz over 64 KB of RAM, NOPs everywhere at the
// start, no ports, and a record of the machine operations called on it.
#pragma once

#include "machines/Machine.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace tumo::test {

class FlatRamMachine : public Machine {
public:
    FlatRamMachine()
    {
        setFrequency(3000000);
        cpuCore = std::make_unique<Z80>();
        cpuCore->map(&ram, 0, 0xFFFF);
        for (int address = 0; address < 0x10000; ++address)
            ram.poke(address, 0x00);
        cpuCore->reset();
    }

    void reset() override
    {
        ++resets;
        cpuCore->reset();
    }
    void resetCpu() override { cpuCore->reset(); }
    // The RAM takes its power-on pattern.
    void restart() override
    {
        ++restarts;
        ram.reset();
        cpuCore->reset();
    }
    int runFrame(bool render) override
    {
        ++frames;
        if (render)
            ++renderedFrames;
        int cycles = static_cast<int>(frequency() / 50);
        cpuCore->run(cycles);
        return cycles;
    }
    void setup(int word) override { modelWord = word; }
    void setSoundDriver(SoundDriver*) override { }
    Result attachTape(const std::string& path) override
    {
        tapes.push_back(path);
        return {};
    }
    void closeTape() override { ++tapeCloses; }
    Result loadSystemRom(const std::string& path) override
    {
        systemRoms.push_back(path);
        return romLoaded();
    }
    Result loadCharacterRom(const std::string& path) override
    {
        characterRoms.push_back(path);
        return romLoaded();
    }

    Z80& z80() { return static_cast<Z80&>(*cpuCore); }
    void load(int address, std::initializer_list<int> bytes)
    {
        for (int byte : bytes)
            ram.poke(address++ & 0xFFFF, byte);
    }

    Result romLoaded() const { return romLoads ? Result() : Result::failure("the test refuses it"); }

    MemoryRam ram { 0x10000 };
    int frames = 0;
    int renderedFrames = 0;
    int resets = 0;
    int restarts = 0;
    int tapeCloses = 0;
    bool romLoads = true; // what the ROM loads answer
    std::vector<std::string> tapes;
    std::vector<std::string> systemRoms;
    std::vector<std::string> characterRoms;
};

} // namespace tumo::test
