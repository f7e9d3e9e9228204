// The key matrix as the machine sees it, between the machine's I/O handler and
// the keyboard: each read asks the keyboard (the host's keys, the typist) and
// tells a listener of every change at the cycle it became visible, or, during
// a replay, answers from a list of such changes instead. Every change reaches
// the machine at a read, so it is exact to the read, and the processor loop
// does no work for it.
#pragma once

#include "core/Clock.h"
#include "machines/Keyboard.h"
#include "machines/MachineInput.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tumo {

class KeyboardRecorder final : public Input {
public:
    explicit KeyboardRecorder(Input* keyboard)
        : Input(keyboardSize)
        , source(keyboard)
    {
    }

    void setSource(Input* keyboard) { source = keyboard; }
    Input* sourceKeyboard() const { return source; }
    // Null: changes are told to nobody. quiet: kept from the listener for now.
    void setListener(MachineInputListener* listener) { told = listener; }
    void setQuiet(bool on) { quiet = on; }

    void clear() override;
    void setState(int, int) override { }
    int isPressed(int index) override;
    // A row as isPressed would read it key by key, in that order (each key a
    // read of its own, changes told and replayed alike), with one question to
    // the keyboard.
    uint32_t pressedKeys(int first, int keys) override;
    // The same, in line where the machine reads a row of its matrix: a live
    // read of a row inside the matrix that finds no change stays here.
    uint32_t readRow(int first, int count)
    {
        if (changes || !source || first < 0 || count <= 0 || count > 32 || first + count > keyboardSize)
            return pressedKeys(first, count);
        const uint16_t firstOrdinal = takeReads(static_cast<uint16_t>(count));
        const uint32_t down = source->keysDown(first, count);
        const uint32_t was = rowBits(first, count);
        if (down != was) [[unlikely]]
            tellChanges(first, firstOrdinal, down, was);
        return down;
    }

    // From now on the keys come from changes, starting at changes[first]; the
    // list must outlive the replay.
    void replay(const std::vector<KeyChange>& changes, size_t first);
    // Back to the keyboard; the matrix stays as the replay left it.
    void stopReplay();
    bool replaying() const { return changes != nullptr; }
    // The next change of the replay to come.
    size_t replayPosition() const { return next; }

    // What the machine was last told, one byte a key (0 or 1), and where the
    // reads stand: the cycle count of the last and the reads made at it. A
    // machine state holds them.
    const std::array<uint8_t, keyboardSize>& matrix() const { return keys; }
    uint64_t lastReadCycle() const { return readCycle; }
    uint16_t readsAtLastCycle() const { return readsThisCycle; }
    void setMatrix(const std::array<uint8_t, keyboardSize>& matrix, uint64_t lastRead, uint16_t reads);

private:
    // The ordinal of the next read at the cycle count now, and that of the
    // count reads made from it (the ordinals stop at their largest value).
    uint16_t takeReads(uint16_t count)
    {
        if (cycleCount != readCycle) {
            readCycle = cycleCount;
            readsThisCycle = 0;
        }
        const uint16_t ordinal = readsThisCycle;
        readsThisCycle = ordinalAfter(readsThisCycle, count);
        return ordinal;
    }
    // The ordinal reads after first, held at its largest value.
    static uint16_t ordinalAfter(uint16_t first, int reads)
    {
        return static_cast<uint16_t>(std::min(first + reads, int { UINT16_MAX }));
    }
    // During a replay: the matrix takes the next change if it belongs to
    // this read of key index.
    void replayRead(int index, uint16_t ordinal);
    // The listener hears of a change unless there is none or it is kept quiet.
    void tell(const KeyChange& change);
    // The keys of a live row read from first on whose bits differ between
    // down and was set to down and told, in the order of their reads.
    void tellChanges(int first, uint16_t firstOrdinal, uint32_t down, uint32_t was);
    // Key index of the matrix set to down, in both forms.
    void setKey(int index, uint8_t down);
    // Keys first .. first + count - 1 of the matrix as bits, set where one is down.
    uint32_t rowBits(int first, int count) const
    {
        uint64_t word;
        std::memcpy(&word, keyBits.data() + first / 8, sizeof word);
        return static_cast<uint32_t>((word >> (first % 8)) & ((uint64_t { 1 } << count) - 1));
    }

    Input* source;
    MachineInputListener* told = nullptr;
    bool quiet = false;
    std::array<uint8_t, keyboardSize> keys {};
    // The same as bits: bit i % 8 of byte i / 8 set where keys[i] is not 0, and
    // 8 bytes more, so that a row of up to 32 keys is one unaligned load.
    std::array<uint8_t, keyboardSize / 8 + 8> keyBits {};
    uint64_t readCycle = 0; // the cycle count of the last read
    uint16_t readsThisCycle = 0;
    const std::vector<KeyChange>* changes = nullptr;
    size_t next = 0;
};

} // namespace tumo
