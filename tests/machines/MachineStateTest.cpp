// The machine's whole state and its inputs: a state put back runs on byte for
// byte, a broken one changes nothing, a tape file that went or changed is
// said, and the inputs told while a machine ran (keys at the reads that saw
// them, the operations between frames) make a second machine run the same.
#include "machines/Aircomp.h"
#include "machines/HomeLab.h"
#include "machines/KeyTables.h"
#include "machines/KeyboardMerged.h"
#include "machines/KeyboardTypist.h"
#include "support/MachineStateBytes.h"
#include "support/ScratchFolder.h"
#include "tape/Tape.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tumo {
namespace {

using test::machinePart;
using Bytes = std::vector<uint8_t>;

void writeBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// An HTP tape holding one BASIC-area block, as the firmware's LOAD takes it.
Bytes htpTape()
{
    Bytes tape(16, 0xFF);
    tape.insert(tape.end(), 256, 0);
    tape.push_back(0xA5);
    for (char c : std::string("P"))
        tape.push_back(static_cast<uint8_t>(c));
    tape.push_back(0);
    const Bytes data { 0x3E, 0x2A, 0xC9 };
    tape.insert(tape.end(), { 0x00, 0x50, static_cast<uint8_t>(data.size()), 0 });
    tape.insert(tape.end(), data.begin(), data.end());
    tape.push_back(0); // check byte
    tape.push_back(0); // last block
    return tape;
}

// A machine with the run's keyboard: typed text, and a host keyboard whose
// keys the test holds.
struct Bench {
    explicit Bench(bool aircomp, bool symbolic = false)
    {
        keyboard.setHost(makeHostKeyboard(symbolic, aircomp, host));
        machine = aircomp ? std::unique_ptr<HomeLab>(std::make_unique<Aircomp>(&keyboard))
                          : std::make_unique<HomeLab>(&keyboard);
        typist
            = std::make_unique<KeyboardTypist>(keyboard, aircomp ? aircompTypistLayout : homeLabTypistLayout);
        typist->waitForReads(keyboard.reads());
    }
    void frames(int count)
    {
        for (int frame = 0; frame < count; ++frame) {
            typist->frame();
            machine->runFrame(false);
        }
    }

    HostKeyState host;
    KeyboardMerged keyboard;
    std::unique_ptr<HomeLab> machine;
    std::unique_ptr<KeyboardTypist> typist;
};

TEST(MachineStateTest, AStatePutBackRunsOnByteForByte)
{
    struct Case {
        const char* what;
        bool aircomp;
        std::function<void(HomeLab&)> setUp;
    };
    const Case cases[] = {
        { "the HomeLab 4", false, [](HomeLab&) {} },
        { "16 KB in 32 columns", false,
            [](HomeLab& machine) {
                machine.setMemorySetup(HomeLab::setup16k);
                machine.restart();
                machine.setScreenMode(1);
            } },
        { "the Aircomp", true, [](HomeLab&) {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench bench(c.aircomp);
        HomeLab& machine = *bench.machine;
        c.setUp(machine);
        bench.frames(10);
        // A program that keeps the screen and memory busy, typed to the end.
        ASSERT_TRUE(bench.typist->type(c.aircomp ? U"ABC\n" : U"10 FOR I=1 TO 900:PRINT I:NEXT\nRUN\n"));
        bench.frames(300);
        Bytes saved;
        machine.saveState(saved);
        bench.frames(100);
        const Bytes ran = machinePart(machine);

        ASSERT_TRUE(machine.loadState(saved, true));
        bench.frames(100);
        EXPECT_EQ(machinePart(machine), ran);
        // In another machine, as a recording's start is.
        Bench other(c.aircomp);
        ASSERT_TRUE(other.machine->loadState(saved, false));
        other.frames(100);
        EXPECT_EQ(machinePart(*other.machine), ran);
    }
}

TEST(MachineStateTest, TheSameStateAndInputsRunTheSame)
{
    for (bool aircomp : { false, true }) {
        SCOPED_TRACE(aircomp ? "the Aircomp" : "the HomeLab 4");
        Bench bench(aircomp);
        bench.frames(10);
        Bytes start;
        bench.machine->saveState(start);
        auto typeAndRun = [aircomp](Bench& run) {
            EXPECT_TRUE(run.typist->type(aircomp ? U"AB\n" : U"10 PRINT 7\nRUN\n"));
            run.frames(200);
            return machinePart(*run.machine);
        };
        const Bytes first = typeAndRun(bench);
        ASSERT_TRUE(bench.machine->loadState(start, true));
        EXPECT_EQ(typeAndRun(bench), first);
    }
}

TEST(MachineStateTest, ABrokenStateChangesNothing)
{
    Bench bench(false);
    HomeLab& machine = *bench.machine;
    bench.frames(20);
    Bytes good;
    machine.saveState(good);
    Bench other(true);
    Bytes aircompState;
    other.machine->saveState(aircompState);
    const size_t bankAt = 4 + 1 + 8 + 8 + 24 + 11 + 2;
    struct Case {
        const char* what;
        std::function<void(Bytes&)> spoil;
        const char* reason;
    };
    const Case cases[] = {
        { "empty", [](Bytes& state) { state.clear(); }, "the machine state is broken" },
        { "no magic", [](Bytes& state) { state[0] = 'X'; }, "the machine state is broken" },
        { "cut short", [](Bytes& state) { state.pop_back(); }, "the machine state is broken" },
        { "a byte too many", [](Bytes& state) { state.push_back(0); }, "the machine state is broken" },
        { "a third bank", [&](Bytes& state) { state[bankAt] = 2; }, "the machine state is broken" },
        { "a key half pressed", [&](Bytes& state) { state[bankAt + 6] = 2; }, "the machine state is broken" },
        { "the other machine's", [&](Bytes& state) { state = aircompState; }, "the state is of the Aircomp" },
    };
    for (const Case& c : cases) {
        Bytes state = good;
        c.spoil(state);
        machine.processor().setPc(0x1234);
        const Bytes before = machinePart(machine);
        const Result loaded = machine.loadState(state, true);
        EXPECT_FALSE(loaded) << c.what;
        EXPECT_EQ(loaded.reason(), c.reason) << c.what;
        EXPECT_EQ(machinePart(machine), before) << c.what;
    }
}

TEST(MachineStateTest, ATapeFileThatWentOrChangedIsSaid)
{
    test::ScratchFolder folder("state-tape");
    const std::string path = (folder / "t.raw").string();
    writeBytes(path, Bytes(44100, 200));
    Bench bench(false);
    HomeLab& machine = *bench.machine;
    ASSERT_TRUE(machine.attachTape(path));
    machine.tapeDevice()->play();
    bench.frames(25);
    Bytes state;
    machine.saveState(state);
    bench.frames(25);

    // In this process the device is still the one the state names.
    writeBytes(path, Bytes(44100, 10));
    EXPECT_TRUE(machine.loadState(state, true));
    const Result changed = machine.loadState(state, false);
    EXPECT_EQ(changed.reason(), "tape file '" + path + "' is not the file the state was taken with");

    writeBytes(path, Bytes(44100, 200));
    Bench other(false);
    ASSERT_TRUE(other.machine->loadState(state, false));
    EXPECT_EQ(machinePart(*other.machine), machinePart(machine));
    EXPECT_TRUE(other.machine->tapeDevice()->isRunning());

    std::filesystem::remove(path);
    const Result gone = other.machine->loadState(state, false);
    EXPECT_NE(gone.reason().find("tape file '" + path + "'"), std::string::npos) << gone.reason();
}

// What the machine told, and a second machine doing it again from the same
// start: the operations before the frame whose start cycle they were told at,
// the keys from the list at the reads.
struct Collector final : MachineInputListener {
    void keyChanged(const KeyChange& change) override { keys.push_back(change); }
    void machineInput(const MachineInput& input) override { inputs.push_back(input); }
    std::vector<KeyChange> keys;
    std::vector<MachineInput> inputs;
};

TEST(MachineStateTest, TheInputsToldMakeASecondMachineRunTheSame)
{
    test::ScratchFolder folder("state-inputs");
    const std::string tape = (folder / "p.htp").string();
    writeBytes(tape, htpTape());

    // A symbolic keyboard presses the machine's shift itself for a few reads,
    // changes inside one frame that only a list of reads can give again.
    Bench live(false, true);
    HomeLab& machine = *live.machine;
    live.frames(10);
    Collector told;
    Bytes start;
    machine.saveState(start);
    machine.setInputListener(&told);
    struct Step {
        int frame;
        std::function<void()> act;
    };
    const Step steps[] = {
        { 5, [&] { live.host.press(HostKey::Digit1, U'!'); } },
        { 12, [&] { live.host.release(HostKey::Digit1); } },
        { 20, [&] { EXPECT_TRUE(live.typist->type(U"LOAD\n")); } },
        { 30, [&] { EXPECT_TRUE(machine.attachTape(tape)); } },
        { 120, [&] { machine.reset(); } },
        { 140,
            [&] {
                machine.setMemorySetup(HomeLab::setup16k);
                machine.restart();
            } },
        { 160, [&] { EXPECT_TRUE(live.typist->type(U"PRINT 7\n")); } },
    };
    for (int frame = 0; frame < 260; ++frame) {
        for (const Step& step : steps)
            if (step.frame == frame)
                step.act();
        live.frames(1);
    }
    machine.setInputListener(nullptr);
    EXPECT_GT(told.keys.size(), 20u);
    ASSERT_EQ(told.inputs.size(), 4u); // attach, reset, setup, restart

    Bench replay(false);
    HomeLab& second = *replay.machine;
    ASSERT_TRUE(second.loadState(start, false));
    second.keyRecorder().replay(told.keys, 0);
    size_t next = 0;
    for (int frame = 0; frame < 260; ++frame) {
        while (next < told.inputs.size() && told.inputs[next].cycle <= cycleCount)
            ASSERT_TRUE(applyMachineInput(second, told.inputs[next++]));
        second.runFrame(false);
    }
    EXPECT_EQ(next, told.inputs.size());
    EXPECT_EQ(second.keyRecorder().replayPosition(), told.keys.size());
    EXPECT_EQ(machinePart(second), machinePart(machine));
}

} // namespace
} // namespace tumo
