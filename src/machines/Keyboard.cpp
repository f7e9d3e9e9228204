// The matrix key states the keyboards share.
#include "machines/Keyboard.h"

#include <algorithm>

namespace tumo {

void Input::clear()
{
    std::fill(states.begin(), states.end(), 0);
}

void Input::setState(int index, int value)
{
    if (index >= 0 && index < count())
        states[static_cast<size_t>(index)] = value;
}

int Input::isPressed(int index)
{
    return index >= 0 && index < count() ? states[static_cast<size_t>(index)] : 0;
}

} // namespace tumo
