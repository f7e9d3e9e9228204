// The emulated computer as the rest of the program sees it. Exactly one machine
// exists at a time, reached through Machine::instance(); the main loop, the menu
// commands and the monitor drive the emulation only through this interface.
#pragma once

#include "core/Clock.h"
#include "core/Result.h"
#include "core/Singleton.h"
#include "core/StaticList.h"
#include "core/Z80.h"

#include <memory>
#include <string>

namespace tumo {

class SoundDriver;
class Input;
class TapeImage;

// What the monitor inspects: something that can single-step a processor.
class Debuggable : public StaticList<Debuggable> {
public:
    explicit Debuggable(int id) : StaticList<Debuggable>(id) {}
    virtual ~Debuggable() = default;
    // Executes exactly one processor instruction.
    virtual void step() = 0;
    virtual Cpu* debugCpu() = 0;
};

class Machine : public Clock, public Debuggable, public Singleton<Machine> {
public:
    Machine();
    ~Machine() override;

    void step() override { cpuCore->step(); }
    Cpu* debugCpu() override { return cpuCore.get(); }

    virtual void reset() = 0;
    virtual void resetCpu() = 0;
    virtual void restart() = 0;
    // Runs one fiftieth of a second of machine time, drawing the picture when
    // render is set; returns the frame length in cycles.
    virtual int runFrame(bool render) = 0;
    void runFrames(int count);
    virtual void setup(int word) = 0;
    virtual int kind() const { return modelWord; }
    virtual void setMemorySetup(int index) { memorySetupIndex = index; }
    int memorySetup() const { return memorySetupIndex; }
    Cpu* cpu() const { return cpuCore.get(); }
    virtual void setSoundDriver(SoundDriver* driver) = 0;
    virtual void setInputDevice(Input*) {}
    // The operations on files: each says why when it fails. A machine without
    // the device refuses.
    virtual Result autostart(const std::string&, int)
    {
        return Result::failure("the machine cannot autostart");
    }
    virtual Result attachTape(const std::string&)
    {
        return Result::failure("the machine has no cassette interface");
    }
    virtual Result createTape(const std::string&)
    {
        return Result::failure("the machine has no cassette interface");
    }
    virtual void closeTape() {}
    virtual Result loadSnapshot(const std::string&)
    {
        return Result::failure("the machine has no snapshots");
    }
    virtual Result saveSnapshot(const std::string&)
    {
        return Result::failure("the machine has no snapshots");
    }
    // An empty path restores the built-in image.
    virtual Result loadCharacterRom(const std::string&)
    {
        return Result::failure("the machine has no character ROM");
    }
    virtual Result loadSystemRom(const std::string&)
    {
        return Result::failure("the machine has no system ROM");
    }

    int outputWidth = 100;   // picture handed to a renderer that does not scale itself
    int outputHeight = 100;
    int sourceWidth = 0;     // picture as generated, before any scaling
    int sourceHeight = 0;
    TapeImage* tapeImage = nullptr;  // the raw or WAV image last attached; owned by the tape device

protected:
    std::unique_ptr<Cpu> cpuCore;  // set by the derived constructor
    int modelWord = 0;
    int memorySetupIndex = 0;
};

} // namespace tumo
