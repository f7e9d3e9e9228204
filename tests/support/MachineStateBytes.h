// A machine's whole state as the tests compare it: without its last eight
// bytes, which number the tape device, the one part that differs between two
// machines run alike.
#pragma once

#include "machines/Aircomp.h"
#include "machines/HomeLab.h"

#include <cstdint>
#include <vector>

namespace tumo::test {

inline std::vector<uint8_t> machinePart(HomeLab& machine)
{
    std::vector<uint8_t> state;
    machine.saveState(state);
    // Erased rather than resized: GCC takes a resize to a size less eight for an overflow.
    if (dynamic_cast<Aircomp*>(&machine) == nullptr && state.size() >= 8)
        state.erase(state.end() - 8, state.end());
    return state;
}

} // namespace tumo::test
