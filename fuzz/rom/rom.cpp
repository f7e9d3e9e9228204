// Fuzzes ROM loading: any file as a ROM image, loaded into cells of each size
// the machines use at a start offset taken from the input, and as the HomeLab 4's
// system and character ROM and the Aircomp's ROM, which then run a few frames.
//
// Input: byte 0 picks the cell size and start offset; the rest is the file.
// Checked: a loaded ROM holds exactly the file's bytes from the start offset on
// (the rest as before); a refused one leaves the cells as they were, and a
// machine's refused ROM is its built-in one. A machine keeps running with any
// ROM in place.
#include "../FuzzCheck.h"
#include "../FuzzFile.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "firmware/Firmware.h"
#include "machines/Aircomp.h"
#include "machines/HomeLab.h"
#include "machines/Keyboard.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

using namespace tumo;
using fuzz::check;

namespace {

constexpr int cellSizes[] = { 0x800, 0x1000, 0x4000 };
constexpr int frames = 2;

// The cells from start on hold image, the ones before it what before(offset) gives.
template <class Before>
void checkCells(MemoryRom& rom, int start, std::span<const uint8_t> image, Before before)
{
    for (int offset = 0; offset < rom.size(); ++offset) {
        const size_t index = static_cast<size_t>(offset - start);
        const int expected = offset >= start && index < image.size() ? image[index] : before(offset);
        check(rom.peek(offset) == expected);
    }
}

// A machine's ROM after a load of image over its built-in one: the image where
// it loaded, and the built-in bytes past its end or where it was refused.
void checkMachineRom(
    const Result& loaded, MemoryRom& rom, std::span<const uint8_t> image, std::span<const uint8_t> builtin)
{
    check(builtin.size() == static_cast<size_t>(rom.size()));
    checkCells(rom, 0, loaded ? image : std::span<const uint8_t>(),
        [&](int offset) { return builtin[static_cast<size_t>(offset)]; });
}

struct Machines {
    fuzz::FuzzFolder folder { "rom-folder" };
    Log log;
    Keyboard keys { keyboardSize };
    HomeLab homeLab { &keys };
    Aircomp aircomp { &keys };
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fuzz::FuzzFile file("rom");
    static Machines machines;
    if (size == 0)
        return 0;
    const int cells = cellSizes[data[0] % std::size(cellSizes)];
    const int start = (data[0] >> 2) * 0x40;
    const std::span<const uint8_t> image(data + 1, size - 1);
    if (!file.write(image.data(), image.size()))
        return 0;

    MemoryRom rom(cells);
    auto pattern = [](int offset) { return (offset * 7) & 0xFF; };
    for (int offset = 0; offset < cells; ++offset)
        rom.poke(offset, pattern(offset));
    if (rom.load(file.path(), start))
        checkCells(rom, start, image, pattern);
    else
        checkCells(rom, 0, {}, pattern);

    HomeLab& homeLab = machines.homeLab;
    Aircomp& aircomp = machines.aircomp;
    checkMachineRom(
        homeLab.loadSystemRom(file.path()), homeLab.systemMemory(), image, firmware::homeLabSystemRom);
    checkMachineRom(
        homeLab.loadCharacterRom(file.path()), homeLab.characterMemory(), image, firmware::characterRom);
    homeLab.runFrames(frames);
    checkMachineRom(
        aircomp.loadSystemRom(file.path()), aircomp.systemMemory(), image, firmware::aircompSystemRom);
    checkMachineRom(
        aircomp.loadCharacterRom(file.path()), aircomp.characterMemory(), image, firmware::characterRom);
    aircomp.runFrames(frames);

    // Back to the built-in images.
    check(!homeLab.loadSystemRom("") && !homeLab.loadCharacterRom(""));
    check(!aircomp.loadSystemRom("") && !aircomp.loadCharacterRom(""));
    return 0;
}
