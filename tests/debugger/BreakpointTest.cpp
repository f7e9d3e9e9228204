// Breakpoints and watchpoints against the running processor: where they fire,
// how execution goes on after the monitor, what never fires them, and how they
// live with traps and with handlers mapped over them.
#include "MonitorFixture.h"

#include "core/Trap.h"

namespace tumo {
namespace {

class BreakpointTest : public MonitorFixture {
protected:
    // Sets entries through the monitor's own commands.
    void command(const std::string& line) { reply({ line }); }

    // Runs one frame; the monitor answers each time it opens with the next lines.
    std::string runFrame(const std::vector<std::string>& lines)
    {
        console->add(lines);
        machine.runFrame(true);
        return console->takeOutput();
    }

    uint8_t a() { return static_cast<uint8_t>(cpu().reg16(AF) >> 8); }
    uint8_t b() { return static_cast<uint8_t>(cpu().reg16(BC) >> 8); }

    static int count(const std::string& text, const std::string& part)
    {
        int found = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++found;
        return found;
    }
};

// LD A,(1234h) reads the guarded address as data; JP 1234h then fetches there.
// At 1234h: INC A; LD B,07h; HALT.
void loadJumpToBreakpoint(test::FlatRamMachine& machine)
{
    machine.load(0x0000, { 0x3A, 0x34, 0x12, 0xC3, 0x34, 0x12 });
    machine.load(0x1234, { 0x3C, 0x06, 0x07, 0x76 });
    machine.load(0x2000, { 0x06, 0x77, 0x76 });
}

TEST_F(BreakpointTest, StopsARunningFrameAtTheFetchAndContinuesAfterX)
{
    loadJumpToBreakpoint(machine);
    command("b 1234");
    std::string text = runFrame({ "reg", "x" });
    EXPECT_EQ(text.substr(0, 28), "Breakpoint at 1234 reached!\n");
    EXPECT_EQ(count(text, "reached!"), 1) << "the data read must not fire";
    // The monitor sees the state before the instruction at the breakpoint.
    EXPECT_EQ(text.substr(28, 8), "AF:3CFF,");
    EXPECT_NE(text.find(",IP:1234,"), std::string::npos);
    EXPECT_EQ(a(), 0x3D);
    EXPECT_EQ(b(), 0x07);
    EXPECT_EQ(cpu().pc(), 0x1237);
    EXPECT_GE(cycleCount, 60000u) << "the frame ran to its end";
    EXPECT_FALSE(monitor.active());
}

TEST_F(BreakpointTest, GoWithAnAddressContinuesThere)
{
    loadJumpToBreakpoint(machine);
    command("b 1234");
    EXPECT_EQ(runFrame({ "g 2000" }), "Breakpoint at 1234 reached!\n");
    EXPECT_EQ(a(), 0x3C) << "the instruction at the breakpoint did not run";
    EXPECT_EQ(b(), 0x77);
    EXPECT_EQ(cpu().pc(), 0x2002);
}

TEST_F(BreakpointTest, TraceAtABreakpointThenXGoesOnBehindTheTracedInstruction)
{
    loadJumpToBreakpoint(machine);
    command("b 1234");
    std::string text = runFrame({ "z", "z", "x" });
    EXPECT_EQ(count(text, "reached!"), 1) << "tracing over the breakpoint does not fire it";
    EXPECT_NE(text.find(" 1234 3C          inc a\n"), std::string::npos);
    EXPECT_NE(text.find(" 1235 06 07       ld b,07h\n"), std::string::npos);
    EXPECT_EQ(a(), 0x3D) << "INC A ran once";
    EXPECT_EQ(b(), 0x07);
    EXPECT_EQ(cpu().pc(), 0x1237);
}

// A loop that passes its entry for ever. Once the monitor's input has ended,
// the next hit says so once and removes the entries; the frames run on.
TEST_F(BreakpointTest, AfterTheInputHasEndedTheNextHitSaysSoOnceAndRemovesTheEntries)
{
    struct Case {
        const char* command;
        std::vector<uint8_t> loop;
    };
    const Case cases[] = {
        { "b 0000", { 0x3C, 0xC3, 0x00, 0x00 } }, // INC A; JP 0000h
        { "w C000", { 0x32, 0x00, 0xC0, 0xC3, 0x00, 0x00 } }, // LD (C000h),A; JP 0000h
    };
    for (const Case& c : cases) {
        for (size_t at = 0; at < c.loop.size(); ++at)
            machine.load(static_cast<uint16_t>(at), { c.loop[at] });
        cpu().setPc(0);
        command(c.command);
        console->endInput();
        std::string text;
        for (int frame = 0; frame < 3; ++frame)
            text += runFrame({});
        EXPECT_EQ(count(text, "reached"), 1) << c.command << ": " << text;
        EXPECT_EQ(count(text, "input has ended"), 1) << c.command;
        EXPECT_EQ(monitor.breakpoints().size(), 0u) << c.command;
        EXPECT_FALSE(monitor.active());
    }
}

TEST_F(BreakpointTest, FiresOnTheSecondByteOfAnEdInstruction)
{
    // LD A,05h; NEG; HALT
    machine.load(0x0000, { 0x3E, 0x05, 0xED, 0x44, 0x76 });
    command("b 3");
    std::string text = runFrame({ "reg", "x" });
    EXPECT_EQ(text.substr(0, 28), "Breakpoint at 0003 reached!\n");
    EXPECT_NE(text.find(",IP:0003,"), std::string::npos);
    EXPECT_EQ(a(), 0xFB);
    EXPECT_EQ(cpu().pc(), 0x0004);
}

TEST_F(BreakpointTest, ListingAndDumpInsideTheMonitorDoNotFire)
{
    loadJumpToBreakpoint(machine);
    command("b 1234");
    command("w 1235");
    std::string text = reply({ "d 1234", "m 1230", "z" });
    EXPECT_EQ(count(text, "reached!"), 0);
    EXPECT_NE(text.find(" 1234 3C          inc a\n"), std::string::npos);
    EXPECT_NE(text.find(" 1230: 00 00 00 00 3C 06 07 76 "), std::string::npos);
}

// LD A,11h; LD (C000h),A twice; INC A; LD (C000h),A; HALT
void loadWrites(test::FlatRamMachine& machine)
{
    machine.load(0x0000, { 0x3E, 0x11, 0x32, 0x00, 0xC0, 0x32, 0x00, 0xC0, 0x3C, 0x32, 0x00, 0xC0, 0x76 });
}

TEST_F(BreakpointTest, WatchpointFiresOnceOnAWriteAndAgainAfterTheMonitorIsLeft)
{
    loadWrites(machine);
    command("w C000");
    Memory* watchpoint = monitor.breakpoints().find(0xC000);
    int sessions = 0;
    bool steppedAside = true;
    console->onRead = [&] {
        if (console->pendingLines() == 4) {
            ++sessions;
            steppedAside
                = cpu().readTable[0xC000] == &machine.ram && cpu().writeTable[0xC000] == &machine.ram;
        }
    };
    // First session: the write waits until the monitor is left; the next write,
    // traced from inside, does not fire.
    std::string text = runFrame({ "m C000", "z", "x", "x" });
    EXPECT_EQ(count(text, "Breakpoint at C000 reached!\n"), 2);
    EXPECT_EQ(text.substr(28, 9), " C000: 00");
    EXPECT_TRUE(steppedAside);
    EXPECT_EQ(sessions, 1);
    EXPECT_EQ(machine.ram.peek(0xC000), 0x12);
    EXPECT_EQ(cpu().pc(), 0x000C);
    EXPECT_EQ(cpu().readTable[0xC000], watchpoint) << "armed again";
    EXPECT_EQ(cpu().writeTable[0xC000], watchpoint);
}

TEST_F(BreakpointTest, WatchpointFiresOnDataReadsAndOpcodeFetches)
{
    // LD A,(C000h); JP 0100h; at 0100h: LD B,55h; HALT
    machine.load(0x0000, { 0x3A, 0x00, 0xC0, 0xC3, 0x00, 0x01 });
    machine.load(0x0100, { 0x06, 0x55, 0x76 });
    machine.ram.poke(0xC000, 0x99);
    command("w C000");
    command("w 100");
    std::string text = runFrame({ "x", "reg", "x" });
    EXPECT_EQ(text.substr(0, 28), "Breakpoint at C000 reached!\n");
    EXPECT_NE(text.find("Breakpoint at 0100 reached!\nAF:99"), std::string::npos) << text;
    EXPECT_NE(text.find(",IP:0100,"), std::string::npos);
    // The HALT refetches its own address only.
    EXPECT_EQ(count(text, "reached!"), 2);
    EXPECT_EQ(a(), 0x99);
    EXPECT_EQ(b(), 0x55);
}

TEST_F(BreakpointTest, PeekAndPokeNeverFire)
{
    machine.ram.poke(0x1000, 0x5A);
    command("b 1000");
    command("w 2000");
    std::filesystem::path file = scratch() / "one.bin";
    {
        std::FILE* out = std::fopen(file.c_str(), "wb");
        std::fputc(0xA5, out);
        std::fclose(out);
    }
    // Outside the monitor, as a snapshot or a loader would.
    EXPECT_EQ(cpu().readTable[0x1000]->peek(0x1000), 0x5A);
    cpu().writeTable[0x2000]->poke(0x2000, 0x77);
    EXPECT_EQ(cpu().readTable[0x2000]->peek(0x2000), 0x77);
    EXPECT_TRUE(monitor.loadBinary(file.string(), 0x1000));
    EXPECT_TRUE(monitor.saveBinary((scratch() / "out.bin").string(), 0x1000, 0x2000));
    EXPECT_EQ(console->openCount, 2) << "only the two sessions that set them";

    EXPECT_EQ(reply({ "t 2000 2000 2001", "m 1000" }).find("reached"), std::string::npos);
    EXPECT_EQ(machine.ram.peek(0x1000), 0xA5);
    EXPECT_EQ(machine.ram.peek(0x2001), 0x77);
    EXPECT_EQ(cpu().readTable[0x2000], monitor.breakpoints().find(0x2000)) << "the watchpoint did not fire";
}

TEST_F(BreakpointTest, RemovingTheEntryThatFiredLeavesPlainMemory)
{
    loadWrites(machine);
    command("w C000");
    std::string text = runFrame({ "rmb C000", "x" });
    EXPECT_EQ(text, "Breakpoint at C000 reached!\nBreakpoint at C000 removed.\n");
    EXPECT_EQ(machine.ram.peek(0xC000), 0x12) << "the held write and the later ones arrived";
    EXPECT_EQ(cpu().readTable[0xC000], &machine.ram);
    EXPECT_EQ(cpu().writeTable[0xC000], &machine.ram);

    loadJumpToBreakpoint(machine);
    cpu().reset();
    command("b 1234");
    EXPECT_EQ(runFrame({ "rmb 1234", "x" }), "Breakpoint at 1234 reached!\nBreakpoint at 1234 removed.\n");
    EXPECT_EQ(a(), 0x3D);
    EXPECT_EQ(b(), 0x07);
    EXPECT_EQ(cpu().readTable[0x1234], &machine.ram);
}

// The host operation of a trap: counts its runs and sets A as a routine would.
struct Routine {
    void run()
    {
        ++runs;
        cpu->setReg16(AF, 0x6600);
    }
    Cpu* cpu = nullptr;
    int runs = 0;
};

class TrappedBreakpointTest : public BreakpointTest {
protected:
    TrappedBreakpointTest()
    {
        routine.cpu = &cpu();
        // CALL 06CCh; HALT. The routine's own code (LD A,11h; RET) must not run;
        // the trap continues at its final RET.
        machine.load(0x0000, { 0x31, 0x00, 0xF0, 0xCD, 0xCC, 0x06, 0x76 });
        machine.load(0x06CC, { 0x3E, 0x11, 0xC9 });
        machine.load(0x06E2, { 0xC9 });
    }

    std::unique_ptr<Trap> makeTrap()
    {
        return std::make_unique<Trap>(
            cpu(), "WriteByte", 0x06CC, 0x06E2, DispMethod<Routine>(&routine, &Routine::run));
    }

    Routine routine;
};

TEST_F(TrappedBreakpointTest, BreakpointOnATrappedAddressWrapsTheTrap)
{
    auto trap = makeTrap();
    command("b 6CC");
    Breakpoint* breakpoint = monitor.breakpoints().find(0x06CC);
    EXPECT_EQ(breakpoint->wrapped(), trap.get());
    EXPECT_EQ(cpu().writeTable[0x06CC], breakpoint);
    // The trap has run when the monitor opens: PC is at its continuation.
    std::string text = runFrame({ "reg", "x" });
    EXPECT_EQ(text.substr(0, 28), "Breakpoint at 06CC reached!\n");
    EXPECT_NE(text.find(",IP:06E2,"), std::string::npos) << text;
    EXPECT_EQ(count(text, "reached!"), 1);
    EXPECT_EQ(routine.runs, 1);
    EXPECT_EQ(a(), 0x66);
    EXPECT_EQ(cpu().pc(), 0x0006);

    // Writes pass the trap to the memory beneath; removal puts the trap back.
    cpu().writeTable[0x06CC]->write(0x06CC, 0x3E);
    command("rmb 6CC");
    EXPECT_EQ(cpu().readTable[0x06CC], trap.get());
    EXPECT_EQ(cpu().writeTable[0x06CC], &machine.ram);
}

TEST_F(TrappedBreakpointTest, TrapInstalledAfterTheBreakpointGoesBehindItWhenTheMonitorIsLeft)
{
    command("b 6CC");
    auto trap = makeTrap();
    EXPECT_EQ(cpu().readTable[0x06CC], trap.get());
    command("x");
    Breakpoint* breakpoint = monitor.breakpoints().find(0x06CC);
    EXPECT_EQ(cpu().readTable[0x06CC], breakpoint);
    EXPECT_EQ(breakpoint->wrapped(), trap.get());
    EXPECT_EQ(trap->wrapped(), &machine.ram);
    EXPECT_EQ(count(runFrame({ "x" }), "reached!"), 1);
    EXPECT_EQ(routine.runs, 1);

    // The trap leaves; the breakpoint now guards the routine's own code.
    trap.reset();
    EXPECT_EQ(breakpoint->wrapped(), &machine.ram);
    cpu().reset();
    EXPECT_EQ(count(runFrame({ "x" }), "reached!"), 1);
    EXPECT_EQ(routine.runs, 1);
    EXPECT_EQ(a(), 0x11);
}

TEST_F(BreakpointTest, BreakpointCoveredByANewMapIsBackInFrontOfItAfterTheMonitor)
{
    MemoryRam other(0x1000);
    other.poke(0x0000, 0x06); // LD B,33h; HALT at 3000h
    other.poke(0x0001, 0x33);
    other.poke(0x0002, 0x76);
    machine.load(0x0000, { 0xC3, 0x00, 0x30 });
    command("b 3000");
    cpu().map(&other, 0x3000, 0x3FFF);
    EXPECT_EQ(cpu().readTable[0x3000], &other) << "map drops it from the tables";
    command("x");
    Breakpoint* breakpoint = monitor.breakpoints().find(0x3000);
    EXPECT_EQ(cpu().readTable[0x3000], breakpoint);
    EXPECT_EQ(breakpoint->wrapped(), &other);
    EXPECT_EQ(count(runFrame({ "x" }), "reached!"), 1);
    EXPECT_EQ(b(), 0x33);
    // Removed, it leaves the new handler in place.
    command("rmb");
    EXPECT_EQ(cpu().readTable[0x3000], &other);
    EXPECT_EQ(cpu().writeTable[0x3000], &other);
}

} // namespace
} // namespace tumo
