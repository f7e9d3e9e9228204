// Fuzzes snapshot loading: any file as a HomeLab 4 snapshot must load or be
// refused, and the machine must run on from whatever it loaded.
//
// Checked: a refused file leaves the machine's state (registers, both RAMs,
// video RAM, bank) as it was; a loaded one puts every field of the file into
// the machine, and saving it again gives the file back (with the reserved
// fields cleared and the bank byte as 0 or 1). The Aircomp refuses every file.
#include "../FuzzCheck.h"
#include "../FuzzFile.h"
#include "core/Log.h"
#include "core/Z80.h"
#include "machines/Aircomp.h"
#include "machines/HomeLab.h"
#include "machines/Keyboard.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

using namespace tumo;
using fuzz::check;

namespace {

constexpr int frames = 2;
// Where the fields lie in a snapshot file.
constexpr size_t reservedSlot = 4 + 2 * 10;
constexpr size_t unusedSlots = 4 + 2 * 13; // up to the memory
constexpr size_t memoryOffset = 46;
constexpr size_t memoryBytes = 0xC000 + 0x10000 + 0x800;
constexpr size_t bankOffset = HomeLab::snapshotSize - 1;
constexpr size_t padOffset = bankOffset - 512;

struct Machines {
    fuzz::FuzzFolder folder { "snapshot-folder" };
    Log log;
    Keyboard keys { keyboardSize };
    HomeLab homeLab { &keys };
    Aircomp aircomp { &keys };
};

// The machine's state in the layout of a snapshot file.
std::vector<uint8_t> state(HomeLab& machine)
{
    std::vector<uint8_t> image(HomeLab::snapshotSize, 0);
    const int slots[] = { BC, DE, HL, AF, BC2, DE2, HL2, AF2, PC, SP, -1, IX, IY };
    for (size_t slot = 0; slot < std::size(slots); ++slot) {
        if (slots[slot] < 0)
            continue;
        const uint16_t value = machine.processor().reg16(slots[slot]);
        image[4 + 2 * slot] = static_cast<uint8_t>(value);
        image[5 + 2 * slot] = static_cast<uint8_t>(value >> 8);
    }
    size_t at = memoryOffset;
    for (int cell = 0; cell < 0xC000; ++cell)
        image[at++] = static_cast<uint8_t>(machine.mainRam().peek(cell));
    for (int cell = 0; cell < 0x10000; ++cell)
        image[at++] = static_cast<uint8_t>(machine.secondRam().peek(cell));
    for (int cell = 0; cell < 0x800; ++cell)
        image[at++] = static_cast<uint8_t>(machine.video().peek(cell));
    image[bankOffset]
        = static_cast<uint8_t>(machine.memoryBanks().current / machine.memoryBanks().bankSize());
    return image;
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fuzz::FuzzFile file("snapshot");
    static const fuzz::FuzzFile saved("snapshot-saved");
    static Machines machines;
    if (!file.write(data, size))
        return 0;
    HomeLab& machine = machines.homeLab;
    machine.restart();

    const std::vector<uint8_t> before = state(machine);
    if (!machine.loadSnapshot(file.path())) {
        check(state(machine) == before);
    } else {
        check(size >= bankOffset);
        // The file as the machine should hold it.
        std::vector<uint8_t> expected(data, data + std::min<size_t>(size, HomeLab::snapshotSize));
        expected.resize(HomeLab::snapshotSize, 0);
        std::fill_n(expected.begin(), 4, 0);
        std::fill_n(expected.begin() + reservedSlot, 2, 0);
        std::fill(expected.begin() + unusedSlots, expected.begin() + memoryOffset, 0);
        std::fill_n(expected.begin() + memoryOffset + memoryBytes, bankOffset - padOffset, 0);
        expected[bankOffset] = size > bankOffset && data[bankOffset] == 1 ? 1 : 0;
        check(state(machine) == expected);

        check(machine.saveSnapshot(saved.path()).ok());
        std::vector<uint8_t> written = readFile(saved.path());
        check(written.size() == HomeLab::snapshotSize);
        check(std::equal(written.begin() + 4, written.end(), expected.begin() + 4));
        check(std::equal(written.begin(), written.begin() + 4, "HL01"));
    }
    machine.runFrames(frames);

    check(!machines.aircomp.loadSnapshot(file.path()));
    return 0;
}
