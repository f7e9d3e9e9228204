// The emulated keyboard: a matrix of up to 80 keys that the machine's I/O
// handler asks about, key by key, whenever the program reads a row. A keyboard
// answers from the state of its source at that moment; nothing is queued. The
// sources are the host keyboard (positionally or symbolically, see
// KeyboardPositional.h and KeyboardSymbolic.h) and the typist.
#pragma once

#include "core/Singleton.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tumo {

// Matrix keys of the machines' keyboards and their tables.
constexpr int keyboardSize = 80;

// Base of all keyboards: one state per matrix key, set from outside.
class Input {
public:
    explicit Input(int count)
        : states(static_cast<size_t>(count), 0)
    {
    }
    virtual ~Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    virtual void clear();
    virtual void setState(int index, int value);
    // 1 when matrix key index is down now, else 0.
    virtual int isPressed(int index);

    int count() const { return static_cast<int>(states.size()); }

protected:
    std::vector<int32_t> states;
};

// The one keyboard in use.
class Keyboard : public Input, public Singleton<Keyboard> {
public:
    using Input::Input;
};

} // namespace tumo
