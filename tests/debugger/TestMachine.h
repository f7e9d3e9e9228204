// A small machine for the debugger tests: a Z80 over 64 KB of RAM (NOPs
// everywhere), recording the machine operations the monitor calls.
#pragma once

#include "debugger/Console.h"
#include "machines/Machine.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace tumo {

class TestMachine final : public Machine {
public:
    TestMachine()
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
    void restart() override
    {
        ++restarts;
        ram.reset();
        cpuCore->reset();
    }
    int runFrame(bool) override
    {
        int cycles = static_cast<int>(frequency() / 50);
        cpuCore->run(cycles);
        return cycles;
    }
    void setup(int word) override { modelWord = word; }
    void setSoundDriver(SoundDriver*) override { }
    bool attachTape(const std::string& path) override
    {
        tapes.push_back(path);
        return true;
    }
    void closeTape() override { ++tapeCloses; }
    bool loadSystemRom(const std::string& path) override
    {
        systemRoms.push_back(path);
        return romLoads;
    }
    bool loadCharacterRom(const std::string& path) override
    {
        characterRoms.push_back(path);
        return romLoads;
    }

    Z80& z80() { return static_cast<Z80&>(*cpuCore); }
    void load(int address, std::initializer_list<int> bytes)
    {
        for (int byte : bytes)
            ram.poke(address++ & 0xFFFF, byte);
    }

    MemoryRam ram { 0x10000 };
    int resets = 0;
    int restarts = 0;
    int tapeCloses = 0;
    bool romLoads = true;
    std::vector<std::string> tapes;
    std::vector<std::string> systemRoms;
    std::vector<std::string> characterRoms;
};

// A scripted console that also runs a check each time the monitor asks for a
// line, so tests can look at the machine while the monitor holds it.
class ConsoleProbe final : public ConsoleScripted {
public:
    bool readLine(std::string& line) override
    {
        if (onRead)
            onRead();
        return ConsoleScripted::readLine(line);
    }

    bool isUserConsole() const override { return userConsole; }

    std::function<void()> onRead;
    bool userConsole = false;
};

} // namespace tumo
