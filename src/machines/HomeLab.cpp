// The HomeLab 4 machine: construction, memory setups, the I/O area, ROMs,
// reset and restart, the frame, and the tape devices.
#include "machines/HomeLab.h"

#include "core/FileInput.h"
#include "core/FileName.h"
#include "firmware/Firmware.h"
#include "machines/Keyboard.h"
#include "tape/Htp.h"
#include "tape/Tape.h"
#include "tape/TapeImage.h"
#include "video/Screen.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace tumo {

// ---------------------------------------------------------------- I/O area

HomeLabMemoryIo::HomeLabMemoryIo(KeyboardRecorder* input, SoundSource* sound)
    : MemoryRam(0x1000)
    , keyboard(input)
    , beeper(sound)
{
    // The blanking flag, the beeper and the tape go by the cycle count alone.
    processorUse = ProcessorUse::readsClock;
}

void HomeLabMemoryIo::addressLineChanged(int address, bool reading)
{
    int bit = (address >> 7) & 1;
    if (reading && tape)
        tape->writeBit(bit);
    if (beeper)
        beeper->write(0, bit);
    lastAddress = address;
}

int HomeLabMemoryIo::read(int address)
{
    followAddressLine(address, true);
    if (address == blankingAddress)
        return blankingRead(keys(shiftKeys, 3));
    switch (address) {
    case 0xE003:
    case 0xE083:
    case 0xE803:
    case 0xE883: {
        int bit = tape ? (tape->readBit() & 1) : 0;
        if (bit != lastTapeLevel) {
            if (beeper)
                beeper->write(0, bit);
            lastTapeLevel = bit;
        }
        return bit | 0xFE;
    }
    default: break;
    }
    int row = address & 0x1F;
    if (row >= 20)
        return 0xFF;
    return static_cast<int>(~keys(4 * row, 4) & 0xFF);
}

int HomeLabMemoryIo::blankingRead(uint32_t shifts)
{
    // The frame's start is worked out again only once a frame has passed.
    if (cycleCount - frameStart >= frameCycles)
        frameStart = cycleCount - cycleCount % frameCycles;
    const uint64_t inFrame = cycleCount - frameStart;
    const bool visible = inFrame < visibleCycles;
    return 0xF0 | (visible ? 1 : 0) | static_cast<int>(~shifts & 7) << 1;
}

void HomeLabMemoryIo::write(int address, int value)
{
    followAddressLine(address, false);
    cells[address & mask] = static_cast<uint8_t>(value);
}

void HomeLabMemoryIoOutFF::write(int port, int)
{
    // The selection is an offset into the banks, not a bank number: bank 1 starts one bank size
    // in.
    banks.current = (port & 0x80) ? banks.bankSize() : 0;
}

// ---------------------------------------------------------------- construction

HomeLab::HomeLab(int systemRomCells, std::span<const uint8_t> builtinSystem)
    : systemRom(systemRomCells)
    , characterRom(0x800)
    , ram(0x10000)
    , builtinSystemRom(builtinSystem)
    , romMirror(0x1000)
    , extensionRom(0x1000)
    , spareRam(0x10000)
    , banks(2, 0x10000)
    , bankSwitch(banks)
    , io(nullptr, nullptr)
{
}

void HomeLab::buildProcessor(uint32_t hz)
{
    // A new machine's clock starts afresh: what the last one left over in
    // the process-wide budget and tape level is not its own.
    cycleBudget = 0;
    HomeLabMemoryIo::lastTapeLevel = 0;
    cpuCore = std::make_unique<Z80>();
    cpuCore->setFrequency(hz);
    beeper = std::make_unique<Beeper>();
}

HomeLab::HomeLab(Input* keyboard, const HomeLabSetup& setup)
    : HomeLab(systemRomSize, firmware::homeLabSystemRom)
{
    outputWidth = homeLabPictureWidth;
    outputHeight = homeLabScaledHeight;
    sourceWidth = homeLabPictureWidth;
    sourceHeight = homeLabPictureHeight;
    buildProcessor(clock);
    keyMatrix.setSource(keyboard);
    io.keyboard = &keyMatrix;
    io.beeper = beeper.get();

    for (size_t cell = 0; cell < firmware::homeLabExtensionRom.size(); ++cell)
        extensionRom.poke(static_cast<int>(cell), firmware::homeLabExtensionRom[cell]);

    const std::span<const uint8_t> system
        = setup.systemRom.empty() ? builtinSystemRom : std::span<const uint8_t>(setup.systemRom);
    for (size_t cell = 0; cell < system.size(); ++cell)
        systemRom.poke(static_cast<int>(cell), system[cell]);
    const std::span<const uint8_t> characters
        = setup.characterRom.empty() ? firmware::characterRom : std::span<const uint8_t>(setup.characterRom);
    for (size_t cell = 0; cell < characters.size(); ++cell)
        characterRom.poke(static_cast<int>(cell), characters[cell]);

    for (int cell = 0; cell < 0x1000; ++cell)
        romMirror.poke(cell, systemRom.peek(0x3000 + cell));
    setMemorySetup(setup.memorySetup);
    cpuCore->ports()->map(&bankSwitch, 0x00, 0xFF);
    setScreenMode(setup.thirtyTwoColumns ? 1 : 0);
}

HomeLab::~HomeLab()
{
    // The tape's traps put the ROM back into the processor's tables, which must still exist.
    tape.reset();
}

// ---------------------------------------------------------------- memory setups

void HomeLab::mapBanked(uint32_t first, uint32_t last, Memory* bank0, Memory* bank1)
{
    // Both banks get their handler for the range before the processor is pointed at the banks,
    // which then pass each access to the selected one.
    banks.mapBank(0, first, last, bank0);
    banks.mapBank(1, first, last, bank1);
    cpuCore->map(&banks, first, last);
}

void HomeLab::setMemorySetup(int index)
{
    tell(MachineInputKind::memorySetup, index);
    InputsQuiet inner(*this, false);
    Cpu& cpu = *cpuCore;
    // The old tape device goes before the new map: its traps put back the
    // handlers they replaced, which the new map then covers.
    closeTape();
    tape.reset();
    io.tape = nullptr;

    switch (index) {
    case setup64k:
        cpu.map(&systemRom, 0x0000, 0x1FFF);
        mapBanked(0x2000, 0x3FFF, &systemRom, &ram);
        cpu.map(&ram, 0x4000, 0xBFFF);
        banks.mapBank(0, 0xC000, 0xFFFF, &ram);
        banks.mapBank(1, 0xC000, 0xCFFF, &romMirror);
        banks.mapBank(1, 0xD000, 0xDFFF, &extensionRom);
        banks.mapBank(1, 0xE000, 0xEFFF, &io);
        banks.mapBank(1, 0xF000, 0xFFFF, &videoRam);
        cpu.map(&banks, 0xC000, 0xFFFF);
        break;
    case setup64kAlternate:
        mapBanked(0x0000, 0x3FFF, &systemRom, &ram);
        cpu.map(&ram, 0x4000, 0xBFFF);
        banks.mapBank(0, 0xC000, 0xCFFF, &romMirror);
        banks.mapBank(0, 0xD000, 0xDFFF, &extensionRom);
        banks.mapBank(1, 0xC000, 0xDFFF, &ram);
        cpu.map(&banks, 0xC000, 0xDFFF);
        cpu.map(&io, 0xE000, 0xEFFF);
        cpu.map(&videoRam, 0xF000, 0xFFFF);
        break;
    default: {
        // The setups without banking: ROM, RAM from 0x4000, and I/O and video at the top.
        uint32_t ramEnd;
        switch (index) {
        case setup32k: ramEnd = 0xBFFF; break;
        case setup16k: ramEnd = 0x7FFF; break;
        case setup8k: ramEnd = 0x5FFF; break;
        case setup6k: ramEnd = 0x57FF; break;
        default: ramEnd = 0x4FFF; break;
        }
        cpu.map(&systemRom, 0x0000, 0x3FFF);
        cpu.map(&ram, 0x4000, ramEnd);
        cpu.map(nullptr, ramEnd + 1, 0xDFFF);
        if (index == setup16k)
            cpu.map(&extensionRom, 0xD000, 0xDFFF);
        cpu.map(&io, 0xE000, 0xEFFF);
        cpu.map(&videoRam, 0xF000, 0xFFFF);
        break;
    }
    }

    replaceTape(std::make_unique<Htp>(cpu));
    Machine::setMemorySetup(index);
}

// ---------------------------------------------------------------- inputs

HomeLab::InputsQuiet::InputsQuiet(HomeLab& owner, bool withKeys)
    : machine(owner)
    , keys(withKeys)
{
    ++machine.quietDepth;
    if (keys)
        machine.keyMatrix.setQuiet(true);
}

HomeLab::InputsQuiet::~InputsQuiet()
{
    --machine.quietDepth;
    if (keys)
        machine.keyMatrix.setQuiet(false);
}

void HomeLab::setInputListener(MachineInputListener* told)
{
    listener = told;
    keyMatrix.setListener(told);
}

void HomeLab::tell(MachineInputKind kind, int32_t value, std::string path, std::vector<uint8_t> data)
{
    if (!listener || quietDepth > 0)
        return;
    MachineInput input;
    input.cycle = cycleCount;
    input.kind = kind;
    input.value = value;
    input.path = std::move(path);
    input.data = std::move(data);
    if (kind == MachineInputKind::attachTape)
        input.digest = tapeFileDigest();
    listener->machineInput(input);
}

void HomeLab::noteStateChange(uint64_t at)
{
    if (!listener || quietDepth > 0)
        return;
    MachineInput input;
    input.cycle = at;
    input.kind = MachineInputKind::state;
    saveState(input.data);
    listener->machineInput(input);
}

void HomeLab::tellTapeControl(TapeControl control, int value)
{
    switch (control) {
    case TapeControl::motor: tell(MachineInputKind::tapeMotor, value); break;
    case TapeControl::rewind: tell(MachineInputKind::tapeRewind); break;
    case TapeControl::level: tell(MachineInputKind::tapeLevel, value); break;
    }
}

const FileDigest& HomeLab::tapeFileDigest()
{
    const uint64_t serial = tape ? tape->serial() : 0;
    if (serial == tapeDigestSerial)
        return tapeDigest;
    tapeDigest = {};
    tapeDigestSerial = serial;
    std::string path;
    if (auto* htp = dynamic_cast<Htp*>(tape.get()))
        path = htp->fileName();
    else if (tapeImage)
        path = tapeImage->path();
    // A tape made for recording is the run's output, not a file it reads.
    if (!tapeCreated && !path.empty() && !digestFile(path, tapeFileLimit, tapeDigest))
        tapeDigest = {};
    return tapeDigest;
}

// ---------------------------------------------------------------- machine operations

void HomeLab::reset()
{
    tell(MachineInputKind::reset);
    cpuCore->setNmi(true);
    runFrames(10);
    cpuCore->setNmi(false);
}

void HomeLab::resetCpu()
{
    tell(MachineInputKind::resetCpu);
    cpuCore->reset();
}

void HomeLab::restart()
{
    tell(MachineInputKind::restart);
    InputsQuiet inner(*this, false);
    ram.reset();
    spareRam.reset();
    resetCpu();
}

std::span<uint8_t> HomeLab::screenBuffer()
{
    Screen* screen = Screen::instance();
    return screen ? screen->buffer() : std::span<uint8_t>();
}

int HomeLab::runFrame(bool render)
{
    int frame = static_cast<int>(frequency() / 50);
    cpuCore->run(frame);
    if (render)
        drawPicture();
    beeper->flush();
    return frame;
}

void HomeLab::drawPicture()
{
    if (Screen* screen = Screen::instance()) {
        if (screen->depth() == 1)
            renderMono();
        else if (screen->depth() == 8)
            renderBytes();
        screen->present();
    }
}

void HomeLab::setInputDevice(Input* input)
{
    keyMatrix.setSource(input);
}

void HomeLab::setScreenMode(int mode)
{
    tell(MachineInputKind::screenMode, mode);
    screenModeValue = mode;
    videoRam.columnOffset = mode ? 1 : 0;
}

// ---------------------------------------------------------------- pictures

// The picture goes straight into the renderer's buffer, scaled or not. A
// renderer that keeps its buffer gets only the cells that changed since the
// last frame drawn into it; the blur works on the buffer in place, so a blurred
// picture is drawn whole every frame.
void HomeLab::renderInto(int depth, bool blur)
{
    Screen* screen = Screen::instance();
    if (!screen)
        return;
    std::span<uint8_t> buffer = screen->buffer();
    const int rowBytes = depth == 1 ? homeLabPictureWidth / 8 : homeLabPictureWidth;
    std::span<const uint8_t> cells(videoRam.storage(0), HomeLabVideoRam::cellCount);
    std::span<const uint8_t> glyphs(characterRom.storage(0), static_cast<size_t>(characterRom.size()));
    const GlyphGrid grid
        = homeLabGlyphGrid(cells, glyphs, videoRam.columnOffset != 0, !screen->scalesItself());
    const bool retained = screen->keepsBuffer() && screen->serial() == paintedScreen;
    paintedScreen = 0;
    if (!painter.paint(grid, depth, buffer, rowBytes, retained))
        return;
    if (depth == 8 && blur && buffer.size() >= static_cast<size_t>(rowBytes) * homeLabScaledHeight)
        tumo::compositeBlur(buffer, homeLabScaledHeight, homeLabPictureWidth);
    else
        paintedScreen = screen->serial();
}

void HomeLab::renderMono()
{
    renderInto(1, false);
}

void HomeLab::renderBytes()
{
    renderInto(8, compositeBlur);
}

// ---------------------------------------------------------------- ROMs

Result HomeLab::loadRom(MemoryRom& rom, const std::string& path, std::span<const uint8_t> builtin)
{
    Result loaded = path.empty() ? Result::failure("no file name") : rom.load(path);
    if (loaded)
        return loaded;
    for (size_t cell = 0; cell < builtin.size(); ++cell)
        rom.poke(static_cast<int>(cell), builtin[cell]);
    return loaded;
}

Result HomeLab::loadSystemRom(const std::string& path)
{
    Result loaded;
    {
        InputsQuiet inner(*this, false);
        loaded = loadRom(systemRom, path, builtinSystemRom);
        restart();
    }
    tell(MachineInputKind::systemRom, 0, {},
        std::vector<uint8_t>(
            systemRom.storage(0), systemRom.storage(static_cast<uint32_t>(systemRom.size()))));
    return loaded;
}

Result HomeLab::loadCharacterRom(const std::string& path)
{
    Result loaded = loadRom(characterRom, path, firmware::characterRom);
    tell(MachineInputKind::characterRom, 0, {},
        std::vector<uint8_t>(
            characterRom.storage(0), characterRom.storage(static_cast<uint32_t>(characterRom.size()))));
    return loaded;
}

void HomeLab::setSystemRomCells(std::span<const uint8_t> cells)
{
    {
        InputsQuiet inner(*this, false);
        for (size_t cell = 0; cell < cells.size(); ++cell)
            systemRom.poke(static_cast<int>(cell), cells[cell]);
        restart();
    }
    tell(MachineInputKind::systemRom, 0, {}, std::vector<uint8_t>(cells.begin(), cells.end()));
}

void HomeLab::setCharacterRomCells(std::span<const uint8_t> cells)
{
    for (size_t cell = 0; cell < cells.size(); ++cell)
        characterRom.poke(static_cast<int>(cell), cells[cell]);
    tell(MachineInputKind::characterRom, 0, {}, std::vector<uint8_t>(cells.begin(), cells.end()));
}

// ---------------------------------------------------------------- tapes

void HomeLab::keepTapesInMemory(bool on)
{
    tapesInMemory = on;
    keepInMemory(tape.get());
}

void HomeLab::keepInMemory(Tape* device)
{
    if (!tapesInMemory || !device)
        return;
    if (auto* htp = dynamic_cast<Htp*>(device))
        htp->keepInMemory();
    if (device->image())
        device->image()->keepInMemory();
}

void HomeLab::replaceTape(std::unique_ptr<Tape> device)
{
    tape.reset();
    tape = std::move(device);
    io.tape = tape.get();
    keepInMemory(tape.get());
    tapeCreated = false;
    if (tape)
        tape->onControl = [this](TapeControl control, int value) { tellTapeControl(control, value); };
}

Result HomeLab::autostart(const std::string& path, int)
{
    if (!hasExtension(path, ".htp"))
        return Result::failure("it is not an .htp file");
    // The file is read and checked before the restart, so that one that does
    // not load leaves the machine running as it was.
    HtpProgram program;
    if (Result read = readHtpProgram(path, program); !read)
        return read;
    {
        InputsQuiet inner(*this, true);
        restart();
        runFrames(15);
        storeHtpProgram(program, *cpuCore);
    }
    noteStateChange();
    return {};
}

Result HomeLab::openTape(const std::string& path, bool forRecording)
{
    closeTape();
    if (hasExtension(path, ".htp")) {
        // A missing file is a tape to record on; one that is there but cannot
        // be read is no tape, and the current device stays, closed.
        std::error_code error;
        if (!forRecording
            && std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found)
            if (auto problem = inputProblem(path))
                return Result::failure(*problem);
        tape.reset();
        replaceTape(std::make_unique<Htp>(*cpuCore, path));
        return {};
    }
    std::unique_ptr<TapeImage> image;
    if (hasExtension(path, ".wav"))
        image = std::make_unique<TapeImageWav>();
    else
        image = std::make_unique<TapeImageRaw>();
    // An image that did not open leaves the current device in place, closed.
    if (Result opened = forRecording ? image->openForWriting(path) : image->openForReading(path); !opened)
        return opened;
    TapeImage* attached = image.get();
    replaceTape(std::make_unique<Tape>());
    const bool ready
        = forRecording ? tape->attachForRecording(std::move(image)) : tape->attach(std::move(image));
    if (!ready)
        return Result::failure("the tape device did not take it");
    tapeImage = attached;
    keepInMemory(tape.get());
    return {};
}

Result HomeLab::attachTape(const std::string& path)
{
    Result opened;
    {
        InputsQuiet inner(*this, false);
        opened = openTape(path, false);
    }
    // One that did not open has closed the tape before it.
    if (opened)
        tell(MachineInputKind::attachTape, 0, path);
    else
        tell(MachineInputKind::closeTape);
    return opened;
}

Result HomeLab::createTape(const std::string& path)
{
    Result opened;
    {
        InputsQuiet inner(*this, false);
        opened = openTape(path, true);
    }
    if (opened) {
        tapeCreated = true;
        tell(MachineInputKind::createTape, 0, path);
    } else {
        tell(MachineInputKind::closeTape);
    }
    return opened;
}

Result HomeLab::finishRecording()
{
    return tape ? tape->finishRecording() : Result();
}

void HomeLab::closeTape()
{
    tell(MachineInputKind::closeTape);
    if (tape)
        tape->detach();
    tapeImage = nullptr;
}

void HomeLab::ejectTape()
{
    closeTape();
    if (auto* htp = dynamic_cast<Htp*>(tape.get()); htp && !htp->fileName().empty())
        replaceTape(std::make_unique<Htp>(*cpuCore));
}

} // namespace tumo
