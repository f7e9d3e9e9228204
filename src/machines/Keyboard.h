// The emulated keyboard: a matrix of up to 80 keys that the machine's I/O
// handler asks about, key by key, whenever the program reads a row. A keyboard
// answers from the state of its source at that moment; nothing is queued. The
// sources are the host keyboard (positionally or symbolically, see
// KeyboardPositional.h and KeyboardSymbolic.h) and the typist.
#pragma once

#include "core/Singleton.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tumo {

// Matrix keys of the machines' keyboards and their tables.
constexpr int keyboardSize = 80;

// Base of all keyboards: one state per matrix key, set from outside.
class Input {
public:
    explicit Input(int count)
        : states(static_cast<size_t>(count), 0)
        , pressedBits(static_cast<size_t>(count + 7) / 8 + 8, 0)
        , keyLimit(static_cast<uint32_t>(count))
    {
    }
    virtual ~Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    virtual void clear();
    virtual void setState(int index, int value);
    // 1 when matrix key index is down now, else 0.
    virtual int isPressed(int index);
    // The keys first .. first + keys - 1 (at most 32) as bits, bit k set where
    // key first + k is down: one call where a machine reads a row of its
    // matrix. A keyboard that answers isPressed itself is asked key by key, in
    // that order; the states set from outside answer from bits kept beside them.
    virtual uint32_t pressedKeys(int first, int keys);
    // The same without a call where the bits answer.
    uint32_t keysDown(int first, int keys)
    {
        return answersInLine(first) ? keyBits(first, keys) : pressedKeys(first, keys);
    }
    // Whether keysDown answers from first on without a call.
    bool answersInLine(int first) const { return answeringBits && static_cast<uint32_t>(first) <= keyLimit; }

    int count() const { return static_cast<int>(states.size()); }

protected:
    std::vector<int32_t> states;

private:
    // Keys from first <= count() on: the padding reads as keys that are up.
    uint32_t keyBits(int first, int keys) const
    {
        uint64_t word;
        std::memcpy(&word, answeringBits + first / 8, sizeof word);
        return static_cast<uint32_t>((word >> (first % 8)) & ((uint64_t { 1 } << keys) - 1));
    }
    uint32_t askEachKey(int first, int keys);

    // Bit i % 8 of byte i / 8 set where states[i] is not 0, and 8 bytes more,
    // so that a row is one unaligned load from any key up to count().
    std::vector<uint8_t> pressedBits;
    uint32_t keyLimit;
    // The bits, once the first row read has found that isPressed is Input's
    // own (the object is complete by then); null until then and for a
    // keyboard that answers itself.
    const uint8_t* answeringBits = nullptr;
    bool typeChecked = false;
};

// The one keyboard in use.
class Keyboard : public Input, public Singleton<Keyboard> {
public:
    using Input::Input;
};

} // namespace tumo
