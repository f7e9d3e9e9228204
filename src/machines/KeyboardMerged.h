// The keyboard the machine reads in the program: keys set on it directly (the
// typist's) and the host keyboard inside it, positional or symbolic, which the
// symbolic keyboard command replaces.
#pragma once

#include "machines/HostKeyState.h"
#include "machines/Keyboard.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace tumo {

class KeyboardMerged final : public Keyboard {
public:
    KeyboardMerged()
        : Keyboard(keyboardSize)
    {
    }
    void setHost(std::unique_ptr<Input> input) { host = std::move(input); }
    Input* hostInput() const { return host.get(); }
    void clear() override;
    int isPressed(int index) override;
    // A row as isPressed would answer it key by key, each key counted, with
    // one question to the host keyboard.
    uint32_t pressedKeys(int first, int keys) override;
    // How often the machine has asked for each key.
    std::span<const uint64_t> reads() const { return readCounts; }
    // Whether the user holds a key of the machine on the host keyboard.
    bool hostHoldsKey() const;

private:
    std::unique_ptr<Input> host;
    std::array<uint64_t, keyboardSize> readCounts {};
};

// The host keyboard of a kind, on the machine's own tables: positional (with
// the machine's chords) or symbolic.
std::unique_ptr<Input> makeHostKeyboard(bool symbolic, bool aircomp, const HostKeyState& state);

} // namespace tumo
