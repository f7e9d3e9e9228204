// HomeLab 4 snapshots (.hls): the registers, RAM 0000-BFFF, the second RAM,
// video RAM and the current bank, in a fixed layout of 117,295 bytes.
#include "machines/HomeLab.h"

#include "core/FileInput.h"
#include "core/Log.h"
#include "core/ReplaceFile.h"

#include <array>
#include <string>
#include <vector>

namespace tumo {

namespace {

constexpr size_t registersOffset = 4;
constexpr size_t ramOffset = 46;
constexpr size_t ramBytes = 0xC000;
constexpr size_t spareOffset = ramOffset + ramBytes;
constexpr size_t spareBytes = 0x10000;
constexpr size_t videoOffset = spareOffset + spareBytes;
constexpr size_t videoBytes = HomeLabVideoRam::cellCount;
constexpr size_t imageBytes = videoOffset + videoBytes + 512;  // the block before the bank byte
static_assert(imageBytes + 1 == HomeLab::snapshotSize);

// Register words at offset 4 + 2 * slot; slot 10 is reserved.
struct RegisterSlot {
    int slot;
    int reg;
};
constexpr std::array<RegisterSlot, 12> registerSlots { {
    { 0, BC }, { 1, DE }, { 2, HL }, { 3, AF }, { 4, BC2 }, { 5, DE2 }, { 6, HL2 }, { 7, AF2 }, { 8, PC },
    { 9, SP }, { 11, IX }, { 12, IY },
} };

} // namespace

Result HomeLab::saveSnapshot(const std::string& path)
{
    std::vector<uint8_t> image(imageBytes + 1, 0);
    image[0] = 'H';
    image[1] = 'L';
    image[2] = '0';
    image[3] = '1';
    for (const RegisterSlot& entry : registerSlots) {
        uint16_t value = cpuCore->reg16(entry.reg);
        size_t offset = registersOffset + 2 * static_cast<size_t>(entry.slot);
        image[offset] = static_cast<uint8_t>(value);
        image[offset + 1] = static_cast<uint8_t>(value >> 8);
    }
    for (size_t cell = 0; cell < ramBytes; ++cell)
        image[ramOffset + cell] = static_cast<uint8_t>(ram.peek(static_cast<int>(cell)));
    for (size_t cell = 0; cell < spareBytes; ++cell)
        image[spareOffset + cell] = static_cast<uint8_t>(spareRam.peek(static_cast<int>(cell)));
    for (size_t cell = 0; cell < videoBytes; ++cell)
        image[videoOffset + cell] = static_cast<uint8_t>(videoRam.peek(static_cast<int>(cell)));
    image[imageBytes] = static_cast<uint8_t>(banks.current / banks.bankSize());
    return replaceFile(path, { std::span<const uint8_t>(image) });
}

Result HomeLab::loadSnapshot(const std::string& path)
{
    // A file longer than a snapshot is none, and an endless device stops there.
    std::vector<uint8_t> image;
    if (Result read = readInput(path, snapshotSize, image); !read) {
        Log::write("Cannot load snapshot %s: %s", path.c_str(), read.reason().c_str());
        return read;
    }
    const size_t got = image.size();
    image.resize(imageBytes + 1, 0);
    // A short file changes nothing. A file without the bank byte, or with one
    // that is neither 0 nor 1, selects bank 0.
    if (got < imageBytes) {
        Log::write("Cannot load snapshot %s: too short for a HomeLab 4 snapshot", path.c_str());
        return Result::failure("too short for a HomeLab 4 snapshot");
    }
    int bank = got > imageBytes && image[imageBytes] == 1 ? 1 : 0;

    for (const RegisterSlot& entry : registerSlots) {
        size_t offset = registersOffset + 2 * static_cast<size_t>(entry.slot);
        cpuCore->setReg16(entry.reg, static_cast<uint16_t>(image[offset] | image[offset + 1] << 8));
    }
    for (size_t cell = 0; cell < ramBytes; ++cell)
        ram.poke(static_cast<int>(cell), image[ramOffset + cell]);
    for (size_t cell = 0; cell < spareBytes; ++cell)
        spareRam.poke(static_cast<int>(cell), image[spareOffset + cell]);
    for (size_t cell = 0; cell < videoBytes; ++cell)
        videoRam.poke(static_cast<int>(cell), image[videoOffset + cell]);
    banks.current = static_cast<uint32_t>(bank) * banks.bankSize();
    noteStateChange();
    return {};
}

} // namespace tumo
