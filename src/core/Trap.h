// Emulator traps: host code that takes over a routine of the emulated ROM.
// A trap sits in the processor's read table at the routine's first address.
// When the processor fetches the opcode there, the trap runs its host operation
// and hands back the opcode stored at the continuation address with PC moved
// there, so execution goes on behind the routine as if it had run, at no cost
// in T-states of its own.
#pragma once

#include "core/Memory.h"
#include "core/Z80.h"

#include <cstdint>
#include <memory>

namespace tumo {

// A bound host operation without arguments or result.
class DispBase {
public:
    virtual ~DispBase() = default;
    virtual void invoke() = 0;
    [[nodiscard]] virtual std::unique_ptr<DispBase> clone() const = 0;
};

// Binds one member function of an object.
template <class T> class DispMethod final : public DispBase {
public:
    using Method = void (T::*)();

    DispMethod(T* object, Method method)
        : target(object)
        , operation(method)
    {
    }

    void invoke() override { (target->*operation)(); }
    std::unique_ptr<DispBase> clone() const override { return std::make_unique<DispMethod>(*this); }

private:
    T* target;
    Method operation;
};

// Only the read table holds the trap: writes to the address go straight to the
// handler underneath. Data reads of the address see the continuation byte,
// peek sees the true one, so dumps and snapshots show the ROM unchanged.
class Trap final : public MemoryWrapper {
public:
    // The name only labels the call site. The trap keeps its own copy of dispatcher.
    Trap(Cpu& processor, const char* name, uint16_t address, uint16_t continueAddress,
        const DispBase& dispatcher);
    ~Trap() override;
    Trap(const Trap&) = delete;
    Trap& operator=(const Trap&) = delete;

    int read(int address) override;
    void write(int, int) override { }
    int peek(int address) override { return inner->peek(address); }
    void poke(int address, int value) override { inner->poke(address, value); }
    bool isTrap() const override { return true; }
    void reset() override { }

    uint16_t address() const { return trapAddress; }
    uint16_t continueAddress() const { return continueAt; }

private:
    Cpu& cpu;
    uint16_t trapAddress;
    uint16_t continueAt;
    std::unique_ptr<DispBase> dispatcher;
};

} // namespace tumo
