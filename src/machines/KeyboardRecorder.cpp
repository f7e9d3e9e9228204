// The recorder's reads: live from the keyboard with each change told, or from
// the list of changes of a replay.
#include "machines/KeyboardRecorder.h"

#include <algorithm>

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
        // A change belongs to one read: the same key, cycle and ordinal.
        if (next < changes->size()) {
            const KeyChange& change = (*changes)[next];
            if (change.cycle == cycleCount && change.ordinal == ordinal && change.key == index) {
                keys[key] = change.down;
                ++next;
                if (told && !quiet)
                    told->keyChanged(change);
            }
        }
        return keys[key];
    }
    const uint8_t down = source && source->isPressed(index) ? 1 : 0;
    if (down != keys[key]) {
        keys[key] = down;
        if (told && !quiet)
            told->keyChanged({ cycleCount, ordinal, static_cast<uint8_t>(index), down });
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
    const auto ordinal = [firstOrdinal](int k) {
        return static_cast<uint16_t>(std::min(firstOrdinal + k, int { UINT16_MAX }));
    };
    uint32_t bits = 0;
    if (changes) {
        for (int k = 0; k < count; ++k) {
            const int index = first + k;
            const auto key = static_cast<size_t>(index);
            if (next < changes->size()) {
                const KeyChange& change = (*changes)[next];
                if (change.cycle == cycleCount && change.ordinal == ordinal(k) && change.key == index) {
                    keys[key] = change.down;
                    ++next;
                    if (told && !quiet)
                        told->keyChanged(change);
                }
            }
            bits |= uint32_t { keys[key] } << k;
        }
        return bits;
    }
    const uint32_t down = source ? source->pressedKeys(first, count) : 0;
    for (int k = 0; k < count; ++k) {
        const auto key = static_cast<size_t>(first + k);
        const auto isDown = static_cast<uint8_t>((down >> k) & 1);
        if (isDown != keys[key]) {
            keys[key] = isDown;
            if (told && !quiet)
                told->keyChanged({ cycleCount, ordinal(k), static_cast<uint8_t>(first + k), isDown });
        }
    }
    return down;
}

uint16_t KeyboardRecorder::takeReads(uint16_t count)
{
    if (cycleCount != readCycle) {
        readCycle = cycleCount;
        readsThisCycle = 0;
    }
    const uint16_t ordinal = readsThisCycle;
    readsThisCycle = static_cast<uint16_t>(std::min(readsThisCycle + count, int { UINT16_MAX }));
    return ordinal;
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
    keys = matrix;
    readCycle = lastRead;
    readsThisCycle = reads;
}

} // namespace tumo
