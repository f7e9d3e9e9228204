// The positional keyboard: each matrix key sits on a physical host key, so it
// works on any host layout.
#pragma once

#include "machines/HostKeyState.h"
#include "machines/KeyTables.h"
#include "machines/Keyboard.h"

#include <span>

namespace tumo {

// The positional keyboard: matrix key i is down while host key keyTable[i] is,
// or while a chord's host key is (pressing its key and the machine's shift),
// provided the application is running and Alt is not held (so that menu
// shortcuts never reach the machine).
template <class Base> class InputAsync final : public Base {
public:
    InputAsync(int count, const int32_t* table, const HostKeyState& hostState,
        std::span<const KeyChord> keyChords = {})
        : Base(count)
        , keyTable(table)
        , chords(keyChords)
        , host(hostState)
    {
    }

    void setState(int, int) override { }
    int isPressed(int index) override
    {
        if (!host.running || host.isDown(HostKey::Alt))
            return 0;
        int32_t code = keyTable[index];
        if (code != 0 && host.isDown(static_cast<HostKey>(code & 0xFF)))
            return 1;
        for (const KeyChord& chord : chords)
            if ((chord.index == index || chord.shiftIndex == index) && host.isDown(chord.key))
                return 1;
        return 0;
    }

private:
    const int32_t* keyTable;
    std::span<const KeyChord> chords;
    const HostKeyState& host;
};

} // namespace tumo
