// The Aircomp machine: memory map, I/O area, the display drawn by executing
// video RAM, and the frame with its optional NMI.
#include "machines/Aircomp.h"

#include "core/Log.h"
#include "firmware/Firmware.h"
#include "video/Screen.h"

#include <array>
#include <bit>

namespace tumo {

// ---------------------------------------------------------------- video RAM

namespace {

// The column each offset in the 1 KB of video RAM draws into: the columns
// count from cell 1, so cell 0 draws into the last column of the row above.
constexpr std::array<int8_t, 0x400> makeColumns()
{
    std::array<int8_t, 0x400> table {};
    for (int cell = 0; cell < 0x400; ++cell)
        table[static_cast<size_t>(cell)] = static_cast<int8_t>((cell - 1) % AircompVideoRam::columns);
    return table;
}

constexpr std::array<int8_t, 0x400> columnOf = makeColumns();

} // namespace

AircompVideoRam::AircompVideoRam(Z80& processor, MemoryRom& characterRom)
    : MemoryRam(0x400)
    , cpu(processor)
    , glyphs(characterRom.storage(0))
    , glyphMask(characterRom.size() - 1)
{
    // A fetch looks at PC and R and changes neither.
    processorUse = ProcessorUse::readsRegisters;
}

void AircompVideoRam::reset()
{
    // The next line fetched from video RAM then lands at the top of the picture.
    lineCounter = 0;
    MemoryRam::reset();
}

int AircompVideoRam::read(int address)
{
    if (address != cpu.pc())
        return cells[address & mask];
    return fetch(address);
}

int AircompVideoRam::fetch(int address)
{
    // The cells are 0x400, so that the mask is known here.
    const int code = cells[address & 0x3FF];
    const Z80& processor = cpu;
    if (lineCounter < lines) {
        if (Screen* screen = Screen::instance()) {
            // PC bits 10-12 choose the glyph line. An offset below 0 wraps
            // far past the buffer's end.
            std::span<uint8_t> buffer = screen->buffer();
            const auto offset
                = static_cast<size_t>(columnOf[static_cast<size_t>(address & 0x3FF)] + lineCounter * columns);
            if (offset < buffer.size())
                buffer[offset] = glyphs[(((address >> 10) & 7) * 256 + code) & glyphMask];
        }
    }
    if (processor.r == 2) {
        ++lineCounter;
        return 0xFF; // RST 38h
    }
    return 0x00; // NOP
}

// ---------------------------------------------------------------- I/O area

AircompMemoryIo::AircompMemoryIo(KeyboardRecorder* input)
    : MemoryRam(0x1000)
    , keyboard(input)
{
    // The keyboard's reads are recorded at the cycle count.
    processorUse = ProcessorUse::readsClock;
}

void AircompMemoryIo::reset()
{
    // After a restart the frames run without the NMI until the program touches page 3F.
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
        uint32_t pressed = keyboard ? keyboard->readRow(8 * row, 8) : 0;
        return static_cast<int>(~pressed & 0xFF);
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
    // The byte goes into the cells, but read() answers from the page decoding alone and does not
    // return it.
    default: cells[address & mask] = static_cast<uint8_t>(value); break;
    }
}

// ---------------------------------------------------------------- machine

// The region 2000-37FF has no chips and reads 0xFF; a ROM of 8 KB of 0xFF
// covers it (any mirror of it reads the same).
Aircomp::Aircomp(Input* keyboard)
    : HomeLab(0x2000, firmware::aircompSystemRom)
    , unpopulatedRom(0x2000)
    , aircompIo(&keyMatrix)
    , aircompVideoRam((buildProcessor(clock), processor()), characterRom)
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
    // The full range is mapped so that address bits 10-12 can carry the glyph line while the low
    // ten bits pick the cell.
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
    // At 4 MHz a frame is 80,000 cycles and this first part 80,000 * 125 / 200 = 50,000. The NMI
    // line, if enabled, is held for that part and released for the other 30,000.
    int first = frame * 125 / 200;
    if (aircompIo.nmiEnable)
        cpuCore->setNmi(true);
    aircompVideoRam.lineCounter = 0;
    cpuCore->run(first);
    cpuCore->setNmi(false);
    cpuCore->run(frame - first);
    if (render) {
        if (Screen* screen = Screen::instance()) {
            // At other depths the buffer is presented as the fetches left it.
            if (screen->depth() == 8)
                renderBytes();
            screen->present();
        }
    }
    beeper->flush();
    return frame;
}

// The video RAM's fetches write into the buffer's first bytes, the first
// character rows of the picture at depth 8: those rows are drawn whole every
// frame, the others, where the renderer keeps its buffer, only where a code
// changed since the picture last drawn into it. Blurring works on the buffer in
// place, so a blurred picture is drawn whole.
void Aircomp::renderBytes()
{
    constexpr int rows = 25;
    constexpr int rowBytes = 8 * pictureWidth;
    constexpr int fetchedRows = (AircompVideoRam::lines * AircompVideoRam::columns + rowBytes - 1) / rowBytes;
    static const std::vector<uint16_t> scanLines = glyphScanLines(pictureHeight);
    Screen* screen = Screen::instance();
    std::span<uint8_t> buffer = screenBuffer();
    // Both parts fit where the whole picture does.
    if (!screen || buffer.size() < static_cast<size_t>(pictureWidth) * pictureHeight)
        return;
    GlyphGrid top;
    top.codes = { aircompVideoRam.storage(0), static_cast<size_t>(aircompVideoRam.size()) };
    top.glyphs = { characterRom.storage(0), static_cast<size_t>(characterRom.size()) };
    top.scanLines = std::span(scanLines).first(fetchedRows * 8);
    top.columns = AircompVideoRam::columns;
    top.rows = fetchedRows;
    top.firstCode = 1;
    top.rowStride = AircompVideoRam::columns;
    GlyphGrid rest = top;
    rest.scanLines = std::span(scanLines).first((rows - fetchedRows) * 8);
    rest.rows = rows - fetchedRows;
    rest.firstCode += fetchedRows * AircompVideoRam::columns;
    const bool retained = screen->keepsBuffer() && screen->serial() == paintedScreen;
    paintedScreen = 0;
    if (!topPainter.paint(top, 8, buffer, pictureWidth, false)
        || !painter.paint(rest, 8, buffer.subspan(fetchedRows * rowBytes), pictureWidth, retained))
        return;
    if (compositeBlur)
        tumo::compositeBlur(buffer, pictureHeight, pictureWidth);
    else
        paintedScreen = screen->serial();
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
