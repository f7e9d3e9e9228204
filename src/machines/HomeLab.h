// The HomeLab 4: a 3 MHz Z80 with 16 KB of system ROM, up to 64 KB of RAM, a
// banked upper area, 2 KB of character-mapped video RAM, a memory-mapped I/O
// area (keyboard rows, cassette and beeper bits, the blanking flag) and a bank
// switch on every I/O port.
#pragma once

#include "core/Digest.h"
#include "machines/HomeLabVideo.h"
#include "machines/Keyboard.h"
#include "machines/KeyboardRecorder.h"
#include "machines/Machine.h"
#include "machines/MachineInput.h"
#include "sound/SoundSource.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tumo {

class Tape;
class Htp;
enum class TapeControl : uint8_t;

// The I/O area E000-EFFF. The beeper and the cassette output follow address
// bit 7 of the accesses, not the data: an access whose bit 7 differs from the
// previous one's sets them (reads set both, writes only the beeper).
class HomeLabMemoryIo final : public MemoryRam, public Clock {
public:
    static constexpr int frameCycles = 60'000;
    static constexpr int visibleCycles = 48'000; // the blanking flag reads 0 after these

    HomeLabMemoryIo(KeyboardRecorder* keyboard, SoundSource* beeper);

    int read(int address) override;
    void write(int address, int value) override;
    void poke(int address, int value) override { cells[address & mask] = static_cast<uint8_t>(value); }

    KeyboardRecorder* keyboard;
    SoundSource* beeper;
    Tape* tape = nullptr;
    int lastAddress = 0;

    // The tape input level last passed on to the beeper; one for the process.
    static inline int lastTapeLevel = 0;

private:
    // E802 reads the blanking flag and keys 9-11 (the shift keys).
    static constexpr int blankingAddress = 0xE802;
    static constexpr int shiftKeys = 9;

    int blankingRead(uint32_t shifts);
    // The beeper and the tape follow address bit 7 when it changes.
    void followAddressLine(int address, bool reading)
    {
        if ((address ^ lastAddress) & 0x80)
            addressLineChanged(address, reading);
    }
    void addressLineChanged(int address, bool reading);
    // The keys first .. first + count - 1 as bits, set where one is down.
    uint32_t keys(int first, int count) const { return keyboard ? keyboard->readRow(first, count) : 0; }

    uint64_t frameStart = 0; // the cycle count where the frame of the last blanking read began
};

// The bank switch, on every I/O port: an output to a port with bit 7 set
// selects bank 1, to any other bank 0; the value does not matter.
class HomeLabMemoryIoOutFF final : public MemoryWriteOnly {
public:
    explicit HomeLabMemoryIoOutFF(MemoryBanks& switched)
        : MemoryWriteOnly(256)
        , banks(switched)
    {
        processorUse = ProcessorUse::readsRegisters;
    }

    void write(int port, int value) override;

private:
    MemoryBanks& banks;
};

// What a HomeLab 4 is built with, as values: the ROM images (empty for the
// built-in ones; a shorter image leaves the rest of the ROM at 0x4F, a longer
// one is cut), the memory setup and the screen mode.
struct HomeLabSetup {
    std::vector<uint8_t> systemRom;
    std::vector<uint8_t> characterRom;
    int memorySetup = 0;
    bool thirtyTwoColumns = false;
};

class HomeLab : public Machine {
public:
    // Memory setups: 64, 32, 16, 8, 6 and 4 KB; index 1 is a 64 KB variant
    // with no menu item, and every index from 6 up gives the 4 KB map.
    static constexpr int setup64k = 0, setup64kAlternate = 1, setup32k = 2, setup16k = 3, setup8k = 4,
                         setup6k = 5, setup4k = 6;
    static constexpr uint32_t clock = 3'000'000;
    static constexpr int snapshotSize = 117'295;

    static constexpr int systemRomSize = 0x4000;
    // Longest tape file whose digest is taken.
    static constexpr uint64_t tapeFileLimit = uint64_t { 1 } << 31;
    static constexpr int characterRomSize = 0x800;

    explicit HomeLab(Input* keyboard, const HomeLabSetup& setup = {});
    ~HomeLab() override;

    void reset() override;
    void resetCpu() override;
    void restart() override;
    int runFrame(bool render) override;
    void setup(int word) override { modelWord = word; }
    int kind() const override { return 1; }
    void setMemorySetup(int index) override;
    void setSoundDriver(SoundDriver* driver) override { beeper->setDriver(driver); }
    void setInputDevice(Input* input) override;
    Result autostart(const std::string& path, int flag) override;
    Result attachTape(const std::string& path) override;
    Result createTape(const std::string& path) override;
    void closeTape() override;
    // Takes the tape out whatever its kind: an HTP tape's file closes too
    // (closeTape leaves it open, reading on), leaving the recorder as at
    // power-on, whose tape has no file of its own.
    void ejectTape();
    // Writes the recording made on the tape so far: the image created for it,
    // or the HTP file's recording in progress. A failure when it could not be
    // written; the old file is then as it was.
    Result finishRecording();
    Result loadSnapshot(const std::string& path) override;
    Result saveSnapshot(const std::string& path) override;
    // A file that does not load leaves the built-in image in its place.
    Result loadCharacterRom(const std::string& path) override;
    Result loadSystemRom(const std::string& path) override;
    virtual void renderMono();
    virtual void renderBytes();
    // What a drawn frame ends with: the picture into the renderer, presented.
    void drawPicture();

    // The inputs (MachineInput.h): the listener told of each as the machine
    // takes it (null: nobody), and the key matrix the machine reads.
    void setInputListener(MachineInputListener* listener);
    MachineInputListener* inputListener() const { return listener; }
    KeyboardRecorder& keyRecorder() { return keyMatrix; }
    // The whole state of the machine as bytes: processor, clock, every memory
    // and ROM, the memory setup and screen mode, the key matrix and the tape
    // (its file by name and digest, and where it stands). MachineState.cpp.
    void saveState(std::vector<uint8_t>& state);
    // Puts a saved state in place. A state taken in this process puts the
    // tape device it names back in place where it still is; any other opens
    // the tape's file anew. A failure, with the machine unchanged, for a state
    // that is broken, is of the other machine, or names a tape file that is
    // missing or not the file it was taken with.
    Result loadState(std::span<const uint8_t> state, bool sameProcess);
    // The tape file a state reads (not one made for recording): false when it names none.
    static bool stateTapeFile(std::span<const uint8_t> state, std::string& path, FileDigest& digest);
    // The machine changed in a way no input describes (the monitor, a memory
    // load): the listener is told the whole state.
    void noteStateChange() { noteStateChange(cycleCount); }
    // As the state put in place at cycle at, before the machine's clock was set anew.
    void noteStateChange(uint64_t at);
    // The ROM images as inputs put them: every cell given, then as a load does.
    void setSystemRomCells(std::span<const uint8_t> cells);
    void setCharacterRomCells(std::span<const uint8_t> cells);
    // Tapes that record into memory only, never writing a file: a replay's,
    // whose recording names the files. Holds for the device now and every one after.
    void keepTapesInMemory(bool on);
    // The digest of the attached tape's file, read once per device (all zero
    // for a tape without a file, or one made for recording).
    const FileDigest& tapeFileDigest();

    void setScreenMode(int mode);
    int screenMode() const { return screenModeValue; }
    // The composite blur of 8-bit pictures; its setting belongs to the application.
    void setCompositeBlur(bool on) { compositeBlur = on; }
    bool blurs() const { return compositeBlur; }

    Z80& processor() { return *static_cast<Z80*>(cpuCore.get()); }
    Beeper& sound() { return *beeper; }
    Tape* tapeDevice() const { return tape.get(); }
    HomeLabVideoRam& video() { return videoRam; }
    MemoryRam& mainRam() { return ram; }
    MemoryRam& secondRam() { return spareRam; }
    MemoryBanks& memoryBanks() { return banks; }
    MemoryRom& characterMemory() { return characterRom; }
    MemoryRom& systemMemory() { return systemRom; }
    HomeLabMemoryIo& ioArea() { return io; }
    MemoryRom& mirrorRom() { return romMirror; }
    MemoryRom& extensionMemory() { return extensionRom; }
    HomeLabMemoryIoOutFF& bankPort() { return bankSwitch; }

protected:
    // The Aircomp's base: the Machine part and the ROM and RAM sizes it
    // chooses, with nothing mapped.
    HomeLab(int systemRomCells, std::span<const uint8_t> builtinSystem);
    // Builds the processor at the given clock, then the beeper on that clock.
    void buildProcessor(uint32_t hz);

    // Loads path into rom, or the built-in image when it is empty or does not load.
    static Result loadRom(MemoryRom& rom, const std::string& path, std::span<const uint8_t> builtin);

    // Tells the listener of an input, unless the machine is inside an
    // operation that tells its own.
    void tell(
        MachineInputKind kind, int32_t value = 0, std::string path = {}, std::vector<uint8_t> data = {});
    // While one lives, the operations inside the one being done tell nothing;
    // with keys, the key matrix tells nothing either (the operation ends by
    // telling the whole state instead).
    class InputsQuiet {
    public:
        InputsQuiet(HomeLab& machine, bool keys);
        ~InputsQuiet();
        InputsQuiet(const InputsQuiet&) = delete;
        InputsQuiet& operator=(const InputsQuiet&) = delete;

    private:
        HomeLab& machine;
        bool keys;
    };
    KeyboardRecorder keyMatrix { nullptr };
    // The renderer's buffer, or none when there is no renderer.
    static std::span<uint8_t> screenBuffer();

    int screenModeValue = 0; // 1 in the 32-column mode

    // Built after the processor, so that it starts at the processor's clock and cycle 0.
    std::unique_ptr<Beeper> beeper;
    MemoryRom systemRom;
    MemoryRom characterRom;
    MemoryRam ram;
    std::span<const uint8_t> builtinSystemRom;
    bool compositeBlur = false;

private:
    void mapBanked(uint32_t first, uint32_t last, Memory* bank0, Memory* bank1);
    void renderInto(int depth, bool blur);
    void replaceTape(std::unique_ptr<Tape> device);
    Result openTape(const std::string& path, bool forRecording);
    void tellTapeControl(TapeControl control, int value);

    MemoryRom romMirror;
    MemoryRom extensionRom;
    HomeLabVideoRam videoRam;
    MemoryRam spareRam;
    MemoryBanks banks;
    HomeLabMemoryIoOutFF bankSwitch;
    HomeLabMemoryIo io;
    std::unique_ptr<Tape> tape;

    GlyphPainter painter;
    uint64_t paintedScreen = 0; // the renderer whose buffer holds the picture painter drew last, or 0

    MachineInputListener* listener = nullptr;
    int quietDepth = 0;
    bool tapeCreated = false; // the device was made for recording
    bool tapesInMemory = false;
    void keepInMemory(Tape* device);
    FileDigest tapeDigest;
    uint64_t tapeDigestSerial = 0; // the device tapeDigest is of; 0 for none
};

} // namespace tumo
