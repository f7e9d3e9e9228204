// The HomeLab 4 machine: construction, memory setups, the I/O area, ROMs,
// reset and restart, the frame, and the tape devices.
#include "machines/HomeLab.h"

#include "config/CmdLineParser.h"
#include "core/FileName.h"
#include "core/Log.h"
#include "firmware/Firmware.h"
#include "machines/Keyboard.h"
#include "tape/Htp.h"
#include "tape/Tape.h"
#include "tape/TapeImage.h"
#include "video/Screen.h"

#include <cstring>

namespace tumo {

// ---------------------------------------------------------------- I/O area

HomeLabMemoryIo::HomeLabMemoryIo(Input* input, SoundSource* sound)
    : MemoryRam(0x1000), keyboard(input), beeper(sound)
{
}

void HomeLabMemoryIo::followAddressLine(int address, bool reading)
{
    if (!((address ^ lastAddress) & 0x80))
        return;
    int bit = (address >> 7) & 1;
    if (reading && tape)
        tape->writeBit(bit);
    if (beeper)
        beeper->write(0, bit);
    lastAddress = address;
}

int HomeLabMemoryIo::key(int index) const
{
    return keyboard && keyboard->isPressed(index) ? 1 : 0;
}

int HomeLabMemoryIo::read(int address)
{
    followAddressLine(address, true);
    switch (address) {
    case 0xE802: {
        int visible = cycleCount % frameCycles < visibleCycles ? 1 : 0;
        return 0xF0 | visible | (key(9) ? 0 : 2) | (key(10) ? 0 : 4) | (key(11) ? 0 : 8);
    }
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
    int first = 4 * row;
    int pressed = key(first) | key(first + 1) << 1 | key(first + 2) << 2 | key(first + 3) << 3;
    return ~pressed & 0xFF;
}

void HomeLabMemoryIo::write(int address, int value)
{
    followAddressLine(address, false);
    cells[address & mask] = static_cast<uint8_t>(value);
}

void HomeLabMemoryIoOutFF::write(int port, int)
{
    banks.current = (port & 0x80) ? banks.bankSize() : 0;
}

// ---------------------------------------------------------------- construction

HomeLab::HomeLab(int systemRomSize, std::span<const uint8_t> builtinSystem)
    : systemRom(systemRomSize), characterRom(0x800), ram(0x10000), builtinSystemRom(builtinSystem),
      romMirror(0x1000), extensionRom(0x1000), spareRam(0x10000), banks(2, 0x10000), bankSwitch(banks),
      io(nullptr, nullptr)
{
}

void HomeLab::buildProcessor(uint32_t hz)
{
    cpuCore = std::make_unique<Z80>();
    cpuCore->setFrequency(hz);
    beeper = std::make_unique<Beeper>();
}

HomeLab::HomeLab(Input* keyboard) : HomeLab(0x4000, firmware::homeLabSystemRom)
{
    outputWidth = homeLabPictureWidth;
    outputHeight = homeLabScaledHeight;
    sourceWidth = homeLabPictureWidth;
    sourceHeight = homeLabPictureHeight;
    buildProcessor(clock);
    io.keyboard = keyboard;
    io.beeper = beeper.get();

    for (size_t cell = 0; cell < firmware::homeLabExtensionRom.size(); ++cell)
        extensionRom.poke(static_cast<int>(cell), firmware::homeLabExtensionRom[cell]);

    if (CmdLineParser* options = CmdLineParser::instance()) {
        // A path that cannot be stored must not leave the stored one in force.
        auto take = [&](const char* key, PropertiesString& property) {
            const char* value = nullptr;
            if (!options->getValue(key, value) && !options->has(key))
                return;
            if (!property.setText(value ? value : "")) {
                Log::write("The %s path is longer than %zu bytes; the built-in ROM is used", key, pathCapacity - 1);
                (void)property.setText("");
            }
        };
        take("systemrom", systemRomPath);
        take("charrom", characterRomPath);
    }
    if (!systemRom.load(systemRomPath.text()))
        loadSystemRom("");
    loadCharacterRom(characterRomPath.text());

    for (int cell = 0; cell < 0x1000; ++cell)
        romMirror.poke(cell, systemRom.peek(0x3000 + cell));
    setMemorySetup(memSetupProperty.value());
    cpuCore->ports()->map(&bankSwitch, 0x00, 0xFF);
    videoRam.columnOffset = screenModeProperty.value() ? 1 : 0;
}

HomeLab::~HomeLab()
{
    // The tape's traps put the ROM back into the processor's tables, which must still exist.
    tape.reset();
}

// ---------------------------------------------------------------- memory setups

void HomeLab::mapBanked(uint32_t first, uint32_t last, Memory* bank0, Memory* bank1)
{
    banks.mapBank(0, first, last, bank0);
    banks.mapBank(1, first, last, bank1);
    cpuCore->map(&banks, first, last);
}

void HomeLab::setMemorySetup(int index)
{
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
    memSetupProperty.setValue(index);
}

// ---------------------------------------------------------------- machine operations

void HomeLab::reset()
{
    cpuCore->setNmi(true);
    runFrames(10);
    cpuCore->setNmi(false);
}

void HomeLab::resetCpu()
{
    cpuCore->reset();
}

void HomeLab::restart()
{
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
    if (render) {
        if (Screen* screen = Screen::instance()) {
            if (screen->depth() == 1)
                renderMono();
            else if (screen->depth() == 8)
                renderBytes();
            screen->present();
        }
    }
    beeper->flush();
    return frame;
}

void HomeLab::setInputDevice(Input* input)
{
    io.keyboard = input;
}

void HomeLab::setScreenMode(int mode)
{
    screenModeProperty.setValue(mode);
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
    const GlyphGrid grid = homeLabGlyphGrid(cells, glyphs, videoRam.columnOffset != 0, !screen->scalesItself());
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

bool HomeLab::loadRom(MemoryRom& rom, const std::string& path, std::span<const uint8_t> builtin,
                      PropertiesString& property)
{
    if (!path.empty() && rom.load(path)) {
        (void)property.setText(path);
        return true;
    }
    for (size_t cell = 0; cell < builtin.size(); ++cell)
        rom.poke(static_cast<int>(cell), builtin[cell]);
    (void)property.setText("");
    return false;
}

bool HomeLab::loadSystemRom(const std::string& path)
{
    bool loaded = loadRom(systemRom, path, builtinSystemRom, systemRomPath);
    restart();
    return loaded;
}

bool HomeLab::loadCharacterRom(const std::string& path)
{
    return loadRom(characterRom, path, firmware::characterRom, characterRomPath);
}

// ---------------------------------------------------------------- tapes

void HomeLab::replaceTape(std::unique_ptr<Tape> device)
{
    tape.reset();
    tape = std::move(device);
    io.tape = tape.get();
}

bool HomeLab::autostart(const std::string& path, int)
{
    if (!hasExtension(path, ".htp"))
        return false;
    // The file is read and checked before the restart, so that one that does
    // not load leaves the machine running as it was.
    HtpProgram program;
    if (!readHtpProgram(path, program))
        return false;
    restart();
    runFrames(15);
    storeHtpProgram(program, *cpuCore);
    return true;
}

bool HomeLab::openTape(const std::string& path, bool forRecording)
{
    closeTape();
    if (hasExtension(path, ".htp")) {
        tape.reset();
        replaceTape(std::make_unique<Htp>(*cpuCore, path));
        return true;
    }
    std::unique_ptr<TapeImage> image;
    if (hasExtension(path, ".wav")) {
        auto wav = std::make_unique<TapeImageWav>();
        bool opened = forRecording ? wav->openForWriting(path) : wav->openForReading(path);
        if (opened)
            image = std::move(wav);
    } else {
        auto raw = std::make_unique<TapeImageRaw>(path, forRecording);
        if (raw->isOpen())
            image = std::move(raw);
    }
    // An image that did not open leaves the current device in place, closed.
    if (!image)
        return false;
    TapeImage* attached = image.get();
    replaceTape(std::make_unique<Tape>());
    bool ready = forRecording ? tape->attachForRecording(std::move(image)) : tape->attach(std::move(image));
    if (!ready)
        return false;
    tapeImage = attached;
    return true;
}

bool HomeLab::attachTape(const std::string& path)
{
    return openTape(path, false);
}

bool HomeLab::createTape(const std::string& path)
{
    return openTape(path, true);
}

bool HomeLab::finishRecording()
{
    if (tapeImage)
        return tapeImage->close();
    auto* htp = dynamic_cast<Htp*>(tape.get());
    return !htp || htp->finishRecording();
}

void HomeLab::closeTape()
{
    if (tape)
        tape->detach();
    tapeImage = nullptr;
}

} // namespace tumo
