// The Aircomp machine: memory map, I/O area, the display drawn by executing
// video RAM, and the frame with its optional NMI.
#include "machines/Aircomp.h"

#include "core/Log.h"
#include "firmware/Firmware.h"
#include "video/Screen.h"

#include <bit>

namespace tumo {

// ---------------------------------------------------------------- video RAM

AircompVideoRam::AircompVideoRam(Z80& processor, MemoryRom& characterRom)
    : MemoryRam(0x400), cpu(processor), characters(characterRom)
{
}

void AircompVideoRam::reset()
{
    lineCounter = 0;
    MemoryRam::reset();
}

int AircompVideoRam::read(int address)
{
    if (address != cpu.pc())
        return cells[address & mask];
    if (lineCounter < lines) {
        // PC bits 10-12 choose the glyph line; the column counts from cell 1, so
        // a fetch at a 1 KB boundary falls into the last column of the row above.
        int code = cells[address & mask];
        int glyph = characters.peek(((address >> 10) & 7) * 256 + code);
        int column = ((address & 0x3FF) - 1) % columns;
        int offset = column + lineCounter * columns;
        if (Screen* screen = Screen::instance()) {
            std::span<uint8_t> buffer = screen->buffer();
            if (offset >= 0 && static_cast<size_t>(offset) < buffer.size())
                buffer[static_cast<size_t>(offset)] = static_cast<uint8_t>(glyph);
        }
    }
    if (cpu.r == 2) {
        ++lineCounter;
        return 0xFF;  // RST 38h
    }
    return 0x00;  // NOP
}

// ---------------------------------------------------------------- I/O area

AircompMemoryIo::AircompMemoryIo(Input* input) : MemoryRam(0x1000), keyboard(input) {}

void AircompMemoryIo::reset()
{
    nmiEnable = 0;
    MemoryRam::reset();
}

int AircompMemoryIo::read(int address)
{
    switch (address & 0xFF00) {
    case 0x3800: return nmiEnable ? 0 : 1;
    case 0x3900: return 0;
    case 0x3A00: {
        // The lowest 0 bit of the low address byte selects the row.
        int select = address & 0xFF;
        if (select == 0xFF)
            return 0xFF;
        int row = std::countr_zero(static_cast<unsigned>(~select & 0xFF));
        int pressed = 0;
        for (int bit = 0; bit < 8; ++bit)
            pressed |= key(8 * row + bit) << bit;
        return ~pressed & 0xFF;
    }
    case 0x3C00: return address & 0xFF;
    case 0x3E00: nmiEnable = 0; return 0xFF;
    case 0x3F00: nmiEnable = 1; return 0xFF;
    default: return 0xFF;
    }
}

void AircompMemoryIo::write(int address, int value)
{
    switch (address & 0xFF00) {
    case 0x3900: break;
    case 0x3E00: nmiEnable = 0; break;
    case 0x3F00: nmiEnable = 1; break;
    default: cells[address & mask] = static_cast<uint8_t>(value); break;
    }
}

// ---------------------------------------------------------------- machine

// The region 2000-37FF has no chips and reads 0xFF; a ROM of 8 KB of 0xFF
// covers it (any mirror of it reads the same).
Aircomp::Aircomp(Input* keyboard)
    : HomeLab(0x2000, firmware::aircompSystemRom), unpopulatedRom(0x2000), aircompIo(&keyMatrix),
      aircompVideoRam((buildProcessor(clock), processor()), characterRom)
{
    keyMatrix.setSource(keyboard);
    outputWidth = sourceWidth = pictureWidth;
    outputHeight = sourceHeight = pictureHeight;
    for (int cell = 0; cell < unpopulatedRom.size(); ++cell)
        unpopulatedRom.poke(cell, 0xFF);
    for (size_t cell = 0; cell < builtinSystemRom.size(); ++cell)
        systemRom.poke(static_cast<int>(cell), builtinSystemRom[cell]);
    static_cast<void>(loadCharacterRom({})); // the built-in character set
    setup(0);
    aircompVideoRam.reset();
    aircompIo.reset();
    ram.reset();
    reset();
}

void Aircomp::setup(int)
{
    Cpu& cpu = *cpuCore;
    cpu.map(&systemRom, 0x0000, 0x1FFF);
    cpu.map(&unpopulatedRom, 0x2000, 0x37FF);
    cpu.map(&aircompIo, 0x3800, 0x3FFF);
    cpu.map(&ram, 0x4000, 0x7FFF);
    cpu.map(nullptr, 0x8000, 0xBFFF);
    cpu.map(&aircompVideoRam, 0xC000, 0xFFFF);
    cpu.ports()->map(nullptr, 0x00, 0xFF);
}

void Aircomp::reset()
{
    tell(MachineInputKind::reset);
    cpuCore->reset();
}

void Aircomp::resetCpu()
{
    tell(MachineInputKind::resetCpu);
    cpuCore->reset();
}

void Aircomp::restart()
{
    tell(MachineInputKind::restart);
    InputsQuiet inner(*this, false);
    aircompVideoRam.reset();
    aircompIo.reset();
    ram.reset();
    reset();
}

int Aircomp::runFrame(bool render)
{
    int frame = static_cast<int>(frequency() / 50);
    int first = frame * 125 / 200;
    if (aircompIo.nmiEnable)
        cpuCore->setNmi(true);
    aircompVideoRam.lineCounter = 0;
    cpuCore->run(first);
    cpuCore->setNmi(false);
    cpuCore->run(frame - first);
    if (render) {
        if (Screen* screen = Screen::instance()) {
            if (screen->depth() == 8)
                renderBytes();
            screen->present();
        }
    }
    beeper->flush();
    return frame;
}

// Drawn whole every frame: the video RAM's fetches write into the same buffer.
void Aircomp::renderBytes()
{
    static const std::vector<uint16_t> scanLines = glyphScanLines(pictureHeight);
    std::span<uint8_t> buffer = screenBuffer();
    GlyphGrid grid;
    grid.codes = { aircompVideoRam.storage(0), static_cast<size_t>(aircompVideoRam.size()) };
    grid.glyphs = { characterRom.storage(0), static_cast<size_t>(characterRom.size()) };
    grid.scanLines = scanLines;
    grid.columns = AircompVideoRam::columns;
    grid.rows = 25;
    grid.firstCode = 1;
    grid.rowStride = AircompVideoRam::columns;
    if (!paintGlyphs(grid, 8, buffer, pictureWidth))
        return;
    if (compositeBlur)
        tumo::compositeBlur(buffer, pictureHeight, pictureWidth);
}

Result Aircomp::attachTape(const std::string& path)
{
    Log::write("Aircomp: no cassette interface, tape '%s' not attached", path.c_str());
    return Result::failure("the Aircomp has no cassette interface");
}

Result Aircomp::createTape(const std::string& path)
{
    Log::write("Aircomp: no cassette interface, tape '%s' not created", path.c_str());
    return Result::failure("the Aircomp has no cassette interface");
}

Result Aircomp::loadSnapshot(const std::string& path)
{
    Log::write("Aircomp: snapshots are not supported, '%s' not loaded", path.c_str());
    return Result::failure("the Aircomp has no snapshots");
}

Result Aircomp::saveSnapshot(const std::string& path)
{
    Log::write("Aircomp: snapshots are not supported, '%s' not saved", path.c_str());
    return Result::failure("the Aircomp has no snapshots");
}

} // namespace tumo
