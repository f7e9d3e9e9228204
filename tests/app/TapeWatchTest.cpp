// Fast tape loading, the tape lamp and the tape counter, on a real HomeLab 4
// that records a BASIC program to a WAV file and loads it back.
#include "app/TapeWatch.h"
#include "app/Application.h"
#include "app/Commands.h"
#include "app/ShellFakes.h"
#include "app/StatusBar.h"
#include "app/Sync.h"
#include "config/Repository.h"
#include "core/Clock.h"
#include "machines/HomeLab.h"
#include "machines/KeyboardTypist.h"
#include "machines/ScreenText.h"
#include "support/RunProgram.h"
#include "support/ScratchFolder.h"
#include "tape/Htp.h"
#include "tape/Tape.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tumo {
namespace {

namespace fs = std::filesystem;

using test::FakeClock;
using test::TestApplication;

// Keeps each status text instead of showing it, so a test can check the last one and, by the
// count, that no further one was sent.
class TextBar final : public StatusBar {
public:
    void setText(std::string_view text) override { texts.emplace_back(text); }
    void setSpeedText(std::string_view) override { }
    std::vector<std::string> texts;
};

class Lamp final : public LedGUI {
public:
    Lamp()
        : LedGUI(LedTape::index)
    {
    }
    void draw(int) override { }
    void setState(int state) override { current = state; }
};

// A HomeLab 4 with a keyboard that types for the test.
struct TypedHomeLab {
    // Declared first because the machine and the typist are both built on this keyboard, and
    // members are destroyed in reverse order.
    KeyboardMerged keyboard;
    HomeLab machine { &keyboard };
    KeyboardTypist typist { keyboard };
};

class TapeWatchTest : public ::testing::Test {
protected:
    // The tests use relative file names, so the process moves into the scratch folder. The member
    // previous is initialised before this body runs and so still holds the old folder.
    TapeWatchTest() { fs::current_path(scratch.path()); }
    ~TapeWatchTest() override { fs::current_path(previous); }

    // Runs frames the way the window's main loop does: paced, drawn when the
    // synchroniser says, then the frame hooks.
    void runFrames(TypedHomeLab& lab, int frames)
    {
        for (int frame = 0; frame < frames; ++frame) {
            const bool draw = sync.pace(false);
            lab.typist.frame();
            lab.machine.runFrame(draw);
            VblankHook::runAll();
            // The boost is read after the hooks, so a change they make counts for this frame.
            fastFrames += sync.boosted() ? 1 : 0;
        }
    }

    // A machine that saved a short program to p.wav.
    void record()
    {
        TypedHomeLab lab;
        HomeLab& machine = lab.machine;
        ASSERT_TRUE(machine.createTape("p.wav"));
        Tape::instance()->record();
        runFrames(lab, 60);
        ASSERT_TRUE(lab.typist.type(U"10 PRINT 6*7\nSAVE \"P\"\n"));
        runFrames(lab, 700);
        machine.closeTape();
        // A failed ASSERT leaves only record(), not the test that called it.
        ASSERT_GT(fs::file_size("p.wav"), 44100u);
    }

    // A fresh machine that loads p.wav; the snapshot afterwards, and the screen.
    std::pair<std::string, std::string> load(bool fast)
    {
        settings.fastTapeLoading.setValue(fast);
        // The count starts again, so it covers this load alone.
        fastFrames = 0;
        TypedHomeLab lab;
        HomeLab& machine = lab.machine;
        // EXPECT is used here because ASSERT cannot return from a function that has a result.
        EXPECT_TRUE(machine.attachTape("p.wav"));
        Tape::instance()->play();
        runFrames(lab, 60);
        EXPECT_TRUE(lab.typist.type(U"LOAD\n"));
        runFrames(lab, 900);
        EXPECT_FALSE(sync.boosted()) << "the machine stopped reading the tape";
        const std::string name = fast ? "fast.hls" : "normal.hls";
        EXPECT_TRUE(machine.saveSnapshot(name));
        return { test::readFileText(name), screenText(machine) };
    }

    test::ScratchFolder scratch { "tapewatch" };
    fs::path previous = fs::current_path();
    RepositoryMemory store { "Tumo!" };
    TestApplication app;
    FakeClock clock;
    // The order of these members matters: sync works on clock, and watch on sync, settings and
    // app, so each must be built after what it uses.
    Sync sync { clock, 60 };
    ShellSettings settings;
    TapeWatch watch { sync, settings, app };
    int fastFrames = 0;
};

TEST_F(TapeWatchTest, FastLoadingEndsInTheSameMachineStateAsNormalSpeed)
{
    record();
    EXPECT_EQ(fastFrames, 0) << "recording is not loading";
    const auto normal = load(false);
    EXPECT_EQ(fastFrames, 0);
    ASSERT_NE(normal.second.find("Found: P"), std::string::npos) << normal.second;
    // The clock runs on through the whole test, so the fast load's time is the difference from
    // this value. It also includes the 760 frames of record(), besides the 960 of the normal load.
    const int64_t normalTime = clock.time;
    const auto fast = load(true);
    EXPECT_GT(fastFrames, 100) << "most of the load runs fast";
    EXPECT_LT(clock.time - normalTime, normalTime / 2) << "fast frames do not wait";
    EXPECT_EQ(fast.second, normal.second);
    // Comparing inside EXPECT_TRUE keeps two binary snapshots out of the failure message.
    EXPECT_TRUE(fast.first == normal.first) << "the snapshots differ";
}

TEST_F(TapeWatchTest, TheLampAndTheCounterFollowTheTape)
{
    TextBar bar;
    Lamp painted;
    TypedHomeLab lab;
    HomeLab& machine = lab.machine;
    runFrames(lab, 1);
    EXPECT_EQ(painted.state(), LedGUI::off);
    EXPECT_TRUE(bar.texts.empty()) << "no tape, no counter";

    ASSERT_TRUE(machine.createTape("r.wav"));
    runFrames(lab, 1);
    EXPECT_EQ(bar.texts.back(), "Magnó: 00:00");
    Tape::instance()->record();
    runFrames(lab, 1);
    EXPECT_EQ(painted.state(), LedGUI::red);
    Tape::instance()->stop();
    // The position counts samples, so 75 seconds' worth must read 01:15.
    Tape::instance()->setPosition(75 * Tape::sampleRate);
    runFrames(lab, 1);
    EXPECT_EQ(painted.state(), LedGUI::off);
    EXPECT_EQ(bar.texts.back(), "Magnó: 01:15");

    std::ofstream("p.raw", std::ios::binary) << std::string(44100, '\x80');
    ASSERT_TRUE(machine.attachTape("p.raw"));
    Tape::instance()->play();
    runFrames(lab, 1);
    EXPECT_EQ(painted.state(), LedGUI::green);
    EXPECT_FALSE(watch.fast()) << "the machine does not read the tape at the prompt";

    settings.tapeCounter.setValue(0);
    runFrames(lab, 1);
    EXPECT_EQ(bar.texts.back(), "") << "the counter goes when turned off";
    // Once the counter has been cleared, five more frames must add no text, or the empty text
    // would wipe out messages from elsewhere.
    const size_t shown = bar.texts.size();
    runFrames(lab, 5);
    EXPECT_EQ(bar.texts.size(), shown) << "other messages stay";
}

TEST_F(TapeWatchTest, AnHtpTapeCountsBytes)
{
    TextBar bar;
    TypedHomeLab lab;
    HomeLab& machine = lab.machine;
    // The length 6 is given because the literal holds zero bytes; without it the string would end
    // after the first byte. The escape \xA5 ends before P, which is no hex digit.
    std::ofstream("p.htp", std::ios::binary) << std::string("\x01\x00\x00\xA5P\x00", 6);
    ASSERT_TRUE(machine.attachTape("p.htp"));
    runFrames(lab, 1);
    EXPECT_EQ(bar.texts.back(), "Magnó: 0 bájt");
    EXPECT_EQ(watch.lamp().state(), LedGUI::off);
}

} // namespace
} // namespace tumo
