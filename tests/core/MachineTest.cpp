// The machine base over the smallest machine: a Z80 with 64 KB of RAM.
#include "machines/Machine.h"
#include "support/FlatRamMachine.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace tumo {
namespace {

class MachineTest : public ::testing::Test {
protected:
    // Both counters are globals that outlive a machine, so they are cleared before each test body
    // builds its own.
    MachineTest()
    {
        cycleCount = 0;
        cycleBudget = 0;
    }
};

TEST_F(MachineTest, RunFramesRunsWholeRenderedFrames)
{
    test::FlatRamMachine machine;
    machine.runFrames(0);
    EXPECT_EQ(machine.frames, 0);
    EXPECT_EQ(cycleCount, 0u);
    EXPECT_EQ(machine.cpu()->pc(), 0x0000);

    machine.runFrames(3);
    EXPECT_EQ(machine.frames, 3);
    EXPECT_EQ(machine.renderedFrames, 3);
    EXPECT_EQ(cycleCount, 3u * 60000);
}

TEST_F(MachineTest, ConstructionRegistersTheSingletonAndDestructionClearsIt)
{
    ASSERT_EQ(Machine::instance(), nullptr);
    std::optional<test::FlatRamMachine> machine(std::in_place);
    EXPECT_EQ(Machine::instance(), &*machine);
    machine.reset();
    EXPECT_EQ(Machine::instance(), nullptr);
}

TEST_F(MachineTest, MachineIsDebuggableZeroWhileItLives)
{
    using Registry = StaticList<Debuggable>;
    int before = Registry::count();
    std::optional<test::FlatRamMachine> machine(std::in_place);
    EXPECT_EQ(Registry::count(), before + 1);
    Debuggable& face = *machine;
    EXPECT_EQ(Registry::at(0), &face);
    EXPECT_EQ(face.debugCpu(), machine->cpu());

    machine.reset();
    EXPECT_EQ(Registry::at(0), nullptr);
    EXPECT_EQ(Registry::count(), before);
}

TEST_F(MachineTest, StepExecutesOneProcessorInstruction)
{
    test::FlatRamMachine machine;
    machine.ram.poke(0x0000, 0x3E); // LD A,5Ah
    machine.ram.poke(0x0001, 0x5A);
    Debuggable& face = machine;
    face.step();
    EXPECT_EQ(machine.cpu()->pc(), 0x0002);
    EXPECT_EQ(machine.cpu()->reg16(AF) >> 8, 0x5A);
    EXPECT_EQ(cycleCount, 7u);
    face.step();
    EXPECT_EQ(machine.cpu()->pc(), 0x0003);
    EXPECT_EQ(cycleCount, 11u);
}

TEST_F(MachineTest, ClockFrequencyIsOneValueForTheWholeProcess)
{
    test::FlatRamMachine machine;
    EXPECT_EQ(machine.cpu()->frequency(), 3000000u);
    machine.cpu()->setFrequency(1000000);
    EXPECT_EQ(machine.frequency(), 1000000u);
    EXPECT_EQ(machine.runFrame(false), 20000);
    EXPECT_EQ(cycleCount, 20000u);
}

} // namespace
} // namespace tumo
