// The recorder's reads: live from the keyboard with each change told, or from
// the list of changes of a replay.
#include "machines/KeyboardRecorder.h"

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
    if (cycleCount != readCycle) {
        readCycle = cycleCount;
        readsThisCycle = 0;
    }
    const uint16_t ordinal = readsThisCycle;
    if (readsThisCycle < UINT16_MAX)
        ++readsThisCycle;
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
