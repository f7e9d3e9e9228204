// The matrix key states the keyboards share, and the rows read from them.
#include "machines/Keyboard.h"

#include <algorithm>
#include <typeinfo>

namespace tumo {

void Input::clear()
{
    std::fill(states.begin(), states.end(), 0);
    std::fill(pressedBits.begin(), pressedBits.end(), 0);
}

void Input::setState(int index, int value)
{
    if (index < 0 || index >= count())
        return;
    states[static_cast<size_t>(index)] = value;
    uint8_t& bits = pressedBits[static_cast<size_t>(index / 8)];
    const auto bit = static_cast<uint8_t>(1 << (index % 8));
    bits = static_cast<uint8_t>(value ? bits | bit : bits & ~bit);
}

int Input::isPressed(int index)
{
    // Hands back the value setState stored, unchanged; an index outside the matrix reads as
    // released.
    return index >= 0 && index < count() ? states[static_cast<size_t>(index)] : 0;
}

uint32_t Input::pressedKeys(int first, int keys)
{
    return answersInLine(first) ? keyBits(first, keys) : askEachKey(first, keys);
}

uint32_t Input::askEachKey(int first, int keys)
{
    if (!typeChecked) {
        typeChecked = true;
        if (typeid(*this) == typeid(Input) || typeid(*this) == typeid(Keyboard)) {
            answeringBits = pressedBits.data();
            if (answersInLine(first))
                return keyBits(first, keys);
        }
    }
    uint32_t bits = 0;
    for (int k = 0; k < keys; ++k)
        if (isPressed(first + k))
            bits |= uint32_t { 1 } << k;
    return bits;
}

} // namespace tumo
