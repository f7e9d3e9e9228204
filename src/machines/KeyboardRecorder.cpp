// The recorder's reads: live from the keyboard with each change told, or from
// the list of changes of a replay.
#include "machines/KeyboardRecorder.h"

#include <bit>

namespace tumo {

void KeyboardRecorder::clear()
{
    if (source)
        source->clear();
}

int KeyboardRecorder::isPressed(int index)
{
    if (index < 0 || index >= keyboardSize)
        return 0;
    const uint16_t ordinal = takeReads(1);
    const auto key = static_cast<size_t>(index);
    if (changes) {
        replayRead(index, ordinal);
        return keys[key];
    }
    const uint8_t down = source && source->isPressed(index) ? 1 : 0;
    if (down != keys[key]) {
        setKey(index, down);
        tell({ cycleCount, ordinal, static_cast<uint8_t>(index), down });
    }
    return down;
}

uint32_t KeyboardRecorder::pressedKeys(int first, int count)
{
    // A row reaching outside the matrix, whose keys there are no reads, goes
    // key by key.
    if (first < 0 || count <= 0 || count > 32 || first + count > keyboardSize)
        return Input::pressedKeys(first, count);
    const uint16_t firstOrdinal = takeReads(static_cast<uint16_t>(count));
    const uint32_t was = rowBits(first, count);
    if (changes) {
        // Nothing to look for before the next change's cycle.
        if (next >= changes->size() || (*changes)[next].cycle != cycleCount)
            return was;
        uint32_t bits = 0;
        for (int k = 0; k < count; ++k) {
            const int index = first + k;
            replayRead(index, ordinalAfter(firstOrdinal, k));
            bits |= uint32_t { keys[static_cast<size_t>(index)] != 0 } << k;
        }
        return bits;
    }
    const uint32_t down = source ? source->pressedKeys(first, count) : 0;
    tellChanges(first, firstOrdinal, down, was);
    return down;
}

void KeyboardRecorder::tellChanges(int first, uint16_t firstOrdinal, uint32_t down, uint32_t was)
{
    for (uint32_t changed = down ^ was; changed != 0; changed &= changed - 1) {
        const int k = std::countr_zero(changed);
        const auto isDown = static_cast<uint8_t>((down >> k) & 1);
        setKey(first + k, isDown);
        tell({ cycleCount, ordinalAfter(firstOrdinal, k), static_cast<uint8_t>(first + k), isDown });
    }
}

void KeyboardRecorder::replayRead(int index, uint16_t ordinal)
{
    // A change belongs to one read: the same key, cycle and ordinal.
    if (next >= changes->size())
        return;
    const KeyChange& change = (*changes)[next];
    if (change.cycle == cycleCount && change.ordinal == ordinal && change.key == index) {
        setKey(index, change.down);
        ++next;
        tell(change);
    }
}

void KeyboardRecorder::tell(const KeyChange& change)
{
    if (told && !quiet)
        told->keyChanged(change);
}

void KeyboardRecorder::setKey(int index, uint8_t down)
{
    const auto key = static_cast<size_t>(index);
    keys[key] = down;
    uint8_t& bits = keyBits[key / 8];
    const auto bit = static_cast<uint8_t>(1 << (key % 8));
    bits = static_cast<uint8_t>(down ? bits | bit : bits & ~bit);
}

void KeyboardRecorder::replay(const std::vector<KeyChange>& list, size_t first)
{
    changes = &list;
    next = first;
}

void KeyboardRecorder::stopReplay()
{
    changes = nullptr;
    next = 0;
}

void KeyboardRecorder::setMatrix(
    const std::array<uint8_t, keyboardSize>& matrix, uint64_t lastRead, uint16_t reads)
{
    for (int index = 0; index < keyboardSize; ++index)
        setKey(index, matrix[static_cast<size_t>(index)]);
    readCycle = lastRead;
    readsThisCycle = reads;
}

} // namespace tumo
