// The positional keyboard: each matrix key sits on a physical host key, so it
// works on any host layout.
#pragma once

#include "machines/HostKeyState.h"
#include "machines/Keyboard.h"

namespace tumo {

// The positional keyboard: matrix key i is down while host key keyTable[i] is,
// provided the application is running and Alt is not held (so that menu
// shortcuts never reach the machine).
template <class Base> class InputAsync final : public Base {
public:
    InputAsync(int count, const int32_t* table, const HostKeyState& hostState)
        : Base(count)
        , keyTable(table)
        , host(hostState)
    {
    }

    void setState(int, int) override { }
    int isPressed(int index) override
    {
        if (!host.running || host.isDown(HostKey::Alt))
            return 0;
        int32_t code = keyTable[index];
        return code != 0 && host.isDown(static_cast<HostKey>(code & 0xFF)) ? 1 : 0;
    }

private:
    const int32_t* keyTable;
    const HostKeyState& host;
};

} // namespace tumo
