// A minimal CP/M system for running CP/M programs on the processor: 64 KB of
// RAM, the program at 0x0100, and the two BDOS console calls served by a handler
// slid into the read table at 0x0005. The program ends when it jumps to 0x0000.
#pragma once

#include "core/Memory.h"
#include "core/Z80.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace tumo {

class CpmSystem {
public:
    // Receives the program's console output as it is printed.
    using Output = std::function<void(std::string_view)>;

    explicit CpmSystem(Output output);
    ~CpmSystem();
    CpmSystem(const CpmSystem&) = delete;
    CpmSystem& operator=(const CpmSystem&) = delete;

    // Loads a program image at 0x0100 and points PC at it. False when it does not fit.
    [[nodiscard]] bool load(std::span<const uint8_t> program);
    // Reads a program file; false with a reason in error when it cannot be read.
    [[nodiscard]] bool loadFile(const std::string& path, std::string& error);

    // Runs until the program jumps to 0x0000 or maxCycles T-states have passed
    // (0: no limit). True when the program ended.
    bool run(uint64_t maxCycles = 0);

    Z80& cpu() { return processor; }
    MemoryRam& memory() { return ram; }
    bool finished() const { return ended; }

private:
    class Bdos;
    class WarmBoot;

    Z80 processor;
    MemoryRam ram;
    Output print;
    bool ended = false;
    Bdos* bdos;
    WarmBoot* warmBoot;
};

} // namespace tumo
