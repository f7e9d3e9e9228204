// The application shell without a window: the running state, the pacing
// arithmetic against a fake clock, the menu table, and the commands carried out
// on a real HomeLab 4 through a recording host.
#include "app/Application.h"
#include "app/Commands.h"
#include "app/ShellFakes.h"
#include "app/StatusBar.h"
#include "app/Sync.h"
#include "config/Repository.h"
#include "machines/Aircomp.h"
#include "machines/HomeLab.h"
#include "machines/KeyboardSymbolic.h"
#include "sound/SoundDriver.h"
#include "support/ScratchFolder.h"
#include "tape/Htp.h"
#include "tape/Tape.h"
#include "tape/TapeImage.h"
#include "video/Screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace tumo {
namespace {

namespace fs = std::filesystem;

using test::FakeClock;
using test::TestApplication;

// Checks the shell's rules from the inside out: the running state, the pacing, the menu table, and
// then whole commands. SyncTest drives Sync with a clock that moves by added work and by sleeps,
// so its frame counts are exact arithmetic. CommandTest sends command numbers to a CommandHandler
// and reads the effects from the machine, the settings, files in a scratch folder and a host that
// records requests. A settings store is created before the objects that use settings, and the
// order of the fixture members keeps that rule.
TEST(ApplicationTest, StateTable)
{
    RepositoryMemory store("Tumo!");
    TestApplication app;
    EXPECT_TRUE(app.isRunning());
    // togglePause and setActive both return whether the machine now runs, which takes focus and no
    // pause. The calls below walk through the combinations, so their order matters.
    EXPECT_FALSE(app.togglePause());
    EXPECT_TRUE(app.isPaused());
    EXPECT_FALSE(app.setActive(true)) << "focus does not resume a paused machine";
    EXPECT_TRUE(app.togglePause());
    EXPECT_FALSE(app.setActive(false));
    EXPECT_FALSE(app.togglePause());
    EXPECT_FALSE(app.togglePause()) << "unpausing without the focus stays stopped";
    EXPECT_TRUE(app.setActive(true));
    app.quit();
    EXPECT_TRUE(app.quitRequested());
    EXPECT_FALSE(app.isRunning());

    // The first argument is the running state, the second whether the status bar is shown. The
    // plain title needs both, since the bar then carries the speed figures.
    EXPECT_EQ(pauseTitle(false, false), "Tumo! - (Pause)");
    EXPECT_EQ(pauseTitle(true, false), "Tumo! - (Restart...)");
    EXPECT_EQ(pauseTitle(true, true), "Tumo!");
}

TEST(ApplicationTest, RunInBackgroundKeepsRunningWithoutFocus)
{
    RepositoryMemory store("Tumo!");
    (void)store.writeInt("RunInBackGround", 1);
    // Created after the setting is written, so that it starts with background running on. Losing
    // the focus then returns true, where the test above got false, but a pause still stops the
    // machine.
    TestApplication app;
    EXPECT_TRUE(app.setActive(false));
    EXPECT_FALSE(app.togglePause());
    EXPECT_TRUE(app.togglePause());
}

struct Paced {
    int drawn = 0;
    int waited = 0; // frames that slept
    // Pairs of speed in percent and drawn frames per second, in the order they were reported.
    std::vector<std::pair<unsigned, unsigned>> reports;
};

class SyncTest : public ::testing::Test {
protected:
    // Paces the given number of frames, moving the clock by the work before each one. With no
    // work, time passes only while pace sleeps.
    Paced run(int frames, int64_t workMicroseconds = 0)
    {
        Paced result;
        // Each run installs a reporter that fills its own result, so reports of successive runs do
        // not mix.
        sync.reporter = [&](unsigned percent, unsigned fps) { result.reports.emplace_back(percent, fps); };
        for (int frame = 0; frame < frames; ++frame) {
            clock.time += workMicroseconds;
            // Comparing the sleep count before and after counts a frame once, however many
            // milliseconds it slept.
            const int before = clock.sleeps;
            result.drawn += sync.pace(true) ? 1 : 0;
            result.waited += clock.sleeps != before ? 1 : 0;
        }
        return result;
    }
    // Takes frames per second, where 50 is 100%. The reset starts the pacing and the report period
    // afresh at the new speed.
    void setSpeed(int fps)
    {
        sync.setSpeed(fps);
        sync.setLimitSpeed(fps);
        sync.reset();
    }

    RepositoryMemory store { "Tumo!" };
    FakeClock clock;
    // Declared after the store and the clock, which must exist when it is built. The 60 is the
    // display's refresh rate in hertz.
    Sync sync { clock, 60 };
};

TEST_F(SyncTest, FullSpeedOnSixtyHertzDrawsEveryFrame)
{
    Paced paced = run(400);
    EXPECT_EQ(paced.drawn, 400);
    ASSERT_GE(paced.reports.size(), 3u);
    EXPECT_EQ(paced.reports[0], std::make_pair(100u, 50u)) << "the first report after a reset too";
    EXPECT_EQ(paced.reports[1], std::make_pair(100u, 50u));
    EXPECT_EQ(paced.reports[2], std::make_pair(100u, 50u));
}

TEST_F(SyncTest, DoubleSpeedDrawsAtTheRefreshRate)
{
    setSpeed(100);
    Paced paced = run(1000);
    // A thousand frames at 100 fps last ten seconds, in which a 60 Hz display refreshes 600 times.
    // The remaining frames are run but not drawn.
    EXPECT_NEAR(paced.drawn, 600, 2);
    ASSERT_GE(paced.reports.size(), 3u);
    EXPECT_EQ(paced.reports[2].first, 200u);
    EXPECT_NEAR(paced.reports[2].second, 60u, 1);
}

TEST_F(SyncTest, WarpNeverWaitsButMaximumDoes)
{
    sync.setWarpMode(1);
    EXPECT_FALSE(sync.limiting());
    // The 50 microseconds of work are needed here: nothing sleeps in warp mode, so the clock would
    // otherwise stand still.
    EXPECT_EQ(run(200, 50).waited, 0);
    // These frames take 100,000 × 50 microseconds, or five seconds of fake time, which is long
    // enough for a report. The rate is 20,000 frames per second, 400 times full speed, far above
    // the 1000% asked for below.
    Paced warp = run(100'000, 50);
    ASSERT_FALSE(warp.reports.empty());
    EXPECT_LE(warp.reports.back().second, 60u) << "drawing stays at the refresh rate";
    EXPECT_GT(warp.reports.back().first, 1000u);

    sync.setWarpMode(0);
    setSpeed(speedLimits[0]);
    EXPECT_TRUE(sync.limiting());
    // One sleep of a millisecond covers more than ten such short frames, so most frames do not
    // wait. Fifty frames are enough to meet one that does.
    EXPECT_GT(run(50).waited, 0) << "a frame shorter than a ten-thousandth of a second still waits";
}

TEST_F(SyncTest, TheBoostRunsAtMaximumAndStoresNothing)
{
    sync.setBoost(Sync::Boost::tape, true);
    EXPECT_FALSE(sync.limiting());
    EXPECT_EQ(run(200, 50).waited, 0);
    EXPECT_EQ(sync.warpMode(), 0);
    EXPECT_FALSE(sync.setLimitSpeed(50)) << "a new limit waits for the boost's end";
    sync.setBoost(Sync::Boost::tape, false);
    EXPECT_TRUE(sync.limiting());
    EXPECT_GT(run(5).waited, 0);
    sync.setWarpMode(1);
    sync.setBoost(Sync::Boost::tape, true);
    sync.setBoost(Sync::Boost::tape, false);
    EXPECT_FALSE(sync.limiting()) << "the warp stays on after the boost";
}

TEST_F(SyncTest, ResetDrawsTheNextFrameAndReportsTwoSecondsLater)
{
    // Leaves the pacing partway through a report period, so that the reset has something to clear.
    run(7);
    sync.reset();
    Paced paced = run(1);
    EXPECT_EQ(paced.drawn, 1);
    // Together with the frame before and the one after, this makes 100 frames, exactly two seconds
    // at 50 fps. The report is due on the last of them.
    paced = run(98);
    EXPECT_TRUE(paced.reports.empty());
    paced = run(1);
    EXPECT_EQ(paced.reports.size(), 1u);
}

TEST_F(SyncTest, AStallIsCaughtUpInAboutFiftyFrames)
{
    run(100);
    // A stall of one second puts the pacing 50 frames of 20 milliseconds behind. The frames below
    // take no time, so each one makes up 20 milliseconds until waiting resumes.
    clock.time += 1'000'000;
    int unwaited = 0;
    // The bound of 200 ends the loop even if the pacing never sleeps again.
    while (unwaited < 200 && run(1).waited == 0)
        ++unwaited;
    EXPECT_NEAR(unwaited, 50, 1);
}

TEST_F(SyncTest, ZeroLimitFallsBackToFiftyWithoutWaiting)
{
    sync.setSpeed(0);
    EXPECT_EQ(sync.speed(), 50);
    EXPECT_FALSE(sync.setLimitSpeed(0));
    // A zero limit means no limit, so no frame sleeps although the speed itself has fallen back to
    // 50.
    EXPECT_EQ(run(20).waited, 0);
}

TEST(SyncTextTest, Texts)
{
    EXPECT_EQ(speedStatusText(100, 50), "100%/50");
    EXPECT_EQ(speedTitle(100, 50), "Tumo! - 100% (50 fps)");
    // Ten digits are the most a 32-bit unsigned figure can have. Two such figures give a title of
    // 36 characters, well inside the bound.
    EXPECT_LE(speedTitle(4'000'000'000u, 4'000'000'000u).size(), 63u);
}

TEST(MenuTableTest, ItemsCommandsAndKeys)
{
    std::map<int, const MenuEntry*> byCommand;
    std::set<std::string> bar;
    for (const MenuEntry& entry : menuTable()) {
        if (entry.depth == 0)
            bar.insert(entry.text);
        if (entry.command) {
            EXPECT_TRUE(byCommand.emplace(entry.command, &entry).second) << entry.command;
        }
    }
    EXPECT_EQ(bar, (std::set<std::string> { "&File", "&Gép", "&Magnó", "&Opciók", "&?" }));
    const std::pair<int, const char*> keys[]
        = { { cmdAttachTape, "Alt+C" }, { cmdRewind, "Home" }, { cmdReset, "F1" }, { cmdRestart, "Alt+F1" },
              { cmdScreenshotBmp, "F2" }, { cmdScreenshotGif, "Alt+F2" }, { cmdWarp, "Alt+W;Alt+F3" },
              { cmdPlayRecord, "F5" }, { cmdMonitor, "Esc" }, { cmdPause, "Pause" },
              { cmdFullScreen, "Alt+Return" }, { cmdStepBack, "F8" } };
    for (const auto& [command, key] : keys) {
        ASSERT_TRUE(byCommand.count(command)) << command;
        EXPECT_STREQ(byCommand[command]->keys, key) << command;
    }
    const std::pair<int, const char*> texts[] = { { cmdAutostart, "&Autostart..." },
        { cmdScreenshotAs, "Kép &mentése másként..." }, { cmdPause, "&Szünet\tPause" },
        { cmdMemory16k, "&16 kb RAM" }, { cmdCreateTape, "&Kazetta készítés..." }, { cmdSpeed500, "5&00%" },
        { cmdSymbolicKeyboard, "&Szimbolikus billentyűzet" }, { cmdScaledRenderer, "&DDraw be" },
        { cmdColumns32, "&32 oszlopos mód" }, { cmdAbout, "&A programról..." } };
    for (const auto& [command, text] : texts)
        EXPECT_STREQ(byCommand[command]->text, text) << command;
    int speeds = 0, memories = 0;
    for (const auto& [command, entry] : byCommand) {
        speeds += entry->check == MenuCheck::speedGroup;
        memories += entry->check == MenuCheck::memoryGroup;
    }
    EXPECT_EQ(speeds, 6);
    EXPECT_EQ(memories, 6);
    // The specified 45 items, and the additions: switches one can turn off, the paste, the zoom, the
    // history and the recordings.
    const int added[] = { cmdFastTapeLoading, cmdPaste, cmdZoom1, cmdZoom2, cmdZoom3, cmdSmoothScaling,
        cmdStatusBar, cmdRecent1, cmdRecent1 + 1, cmdRecent1 + 2, cmdRecent1 + 3, cmdRecent5, cmdStepBack,
        cmdJumpBack, cmdHistory, cmdRecordStart, cmdRecordStop, cmdReplay };
    for (int command : added)
        ASSERT_TRUE(byCommand.count(command)) << command;
    EXPECT_EQ(byCommand[cmdFastTapeLoading]->check, MenuCheck::toggle);
    EXPECT_EQ(byCommand[cmdSmoothScaling]->check, MenuCheck::toggle);
    EXPECT_EQ(byCommand[cmdHistory]->check, MenuCheck::toggle);
    EXPECT_EQ(byCommand[cmdStatusBar]->check, MenuCheck::toggle);
    EXPECT_STREQ(byCommand[cmdPaste]->keys, "Ctrl+Shift+V");
    EXPECT_EQ(byCommand.size(), 45u + std::size(added));
}

TEST(CommandRulesTest, DefaultExtensionAndTapeHead)
{
    // The number picks from the space-separated list, counting from 1. An extension already
    // present is kept in its own case, a dot in a folder name does not count as one, and a number
    // past the end of a one-item list still gives that item.
    EXPECT_EQ(withDefaultExtension("shot", "bmp gif bmp", 2), "shot.gif");
    EXPECT_EQ(withDefaultExtension("shot", "bmp gif bmp", 1), "shot.bmp");
    EXPECT_EQ(withDefaultExtension("shot.GIF", "bmp gif bmp", 1), "shot.GIF");
    EXPECT_EQ(withDefaultExtension("dir.d/shot", "hls", 1), "dir.d/shot.hls");
    EXPECT_EQ(withDefaultExtension("tape", "htp", 5), "tape.htp");

    EXPECT_EQ(tapeHeadOffset(128), 0);
    EXPECT_EQ(tapeHeadOffset(200), 72);
    EXPECT_EQ(tapeHeadOffset(100), -28);
    EXPECT_EQ(tapeHeadLevel("0"), 128);
    EXPECT_EQ(tapeHeadLevel("40"), 168);
    // The level is the number plus 128, kept to eight bits: 300 + 128 is 428, and less 256 that
    // leaves 172. Text that is no number counts as 0.
    EXPECT_EQ(tapeHeadLevel("300"), 172);
    EXPECT_EQ(tapeHeadLevel("x"), 128);
}

// Records what the handler asks of the window.
class RecordingHost final : public CommandHost {
public:
    bool fileDialog(bool save, std::string_view extensions, std::string_view, std::string_view,
        std::string& path) override
    {
        ++dialogs;
        // An empty answer plays the user cancelling, and path is then left as it was.
        if (answer.empty())
            return false;
        // Saving completes the name with the first extension offered, while opening passes the
        // answer on unchanged.
        path = save ? withDefaultExtension(answer, extensions, 1) : answer;
        return true;
    }
    bool isChecked(int command) const override { return checked.count(command) != 0; }
    void setChecked(int command, bool on) override
    {
        if (on)
            checked.insert(command);
        else
            checked.erase(command);
    }
    void messageBox(std::string_view text, std::string_view caption, MessageIcon, bool) override
    {
        messages.push_back(std::string(caption) + ": " + std::string(text));
    }
    void setTitle(const std::string& text) override { title = text; }
    void closeWindow() override { closed = true; }
    void setScreenRenderer(int type) override { renderers.push_back(type); }
    void setSoundDriver(int kind) override { drivers.push_back(kind); }
    void setAlwaysOnTop(bool on) override { onTop = on; }
    void showStatusBar(bool on) override { statusBars.push_back(on); }
    void showDialog(int command) override { shown.push_back(command); }
    void tapeHeadDialog(Tape&) override { ++tapeDialogs; }
    void runMonitor() override { ++monitors; }

    std::string answer;
    int dialogs = 0;
    // Stands in for the check marks of a real menu. It starts empty, so a test that needs a mark
    // beforehand puts it in itself.
    std::set<int> checked;
    std::vector<std::string> messages;
    std::string title;
    bool closed = false;
    std::vector<int> renderers;
    std::vector<int> drivers;
    bool onTop = false;
    std::vector<bool> statusBars;
    std::vector<int> shown;
    int tapeDialogs = 0;
    int monitors = 0;
};

class CountingDriver final : public SoundDriver {
public:
    void reset() override { ++resets; }
    void pause() override { ++pauses; }
    void resume() override { ++resumes; }
    void write(std::span<const int32_t>) override { }
    int32_t position() override { return -1; }
    void setSampleRate(uint32_t) override { }
    int resets = 0, pauses = 0, resumes = 0;
};

class CommandTest : public ::testing::Test {
protected:
    CommandTest()
    {
        // Relative file names in the tests now land in the scratch folder. The old folder is
        // already in previous, since members are initialised before this body runs.
        fs::current_path(scratch.path());
        keyboard.setHost(makeHostKeyboard(false, false, keys));
        machine.setSoundDriver(&driver);
    }
    ~CommandTest() override
    {
        // The driver is declared after the machine and so destroyed before it. Detaching it here
        // keeps the machine from holding a pointer to a dead driver.
        machine.setSoundDriver(nullptr);
        // Leaves the scratch folder before the member that owns it is destroyed.
        fs::current_path(previous);
    }

    test::ScratchFolder scratch { "commands" };
    fs::path previous = fs::current_path();
    RepositoryMemory store { "Tumo!" };
    TestApplication app;
    FakeClock clock;
    Sync sync { clock, 60 };
    ShellSettings settings;
    MachineSettings machineSettings;
    HostKeyState keys;
    KeyboardMerged keyboard;
    HomeLab machine { &keyboard };
    CountingDriver driver;
    ScreenOffscreen screen { 1, 512, 384 };
    RecordingHost host;
    CommandHandler handler { host, app, sync, settings, machineSettings, keyboard, keys };
};

TEST_F(CommandTest, MemoryItemsMoveTheCheckMarkAndRestart)
{
    host.checked.insert(cmdMemory64k);
    // Any address but 0 would do: a restart shows as the program counter returning to 0.
    machine.cpu()->setPc(0x1234);
    handler.onCommand(cmdMemory16k);
    EXPECT_EQ(machine.memorySetup(), HomeLab::setup16k);
    EXPECT_EQ(host.checked.count(cmdMemory64k), 0u);
    EXPECT_EQ(host.checked.count(cmdMemory16k), 1u);
    EXPECT_EQ(machine.cpu()->pc(), 0) << "restarted";
}

// The status bar item stores the setting and sets the title by the pause rules:
// without the bar a running machine's title waits for the speed figures.
TEST_F(CommandTest, StatusBarItemStoresTheSettingAndSetsTheTitle)
{
    // The bar starts hidden, so odd calls show it and even calls hide it. The title changes with
    // the bar while the machine runs, but stays at the pause text once it is paused.
    handler.onCommand(cmdStatusBar);
    EXPECT_EQ(settings.statusBar.value(), 1);
    EXPECT_TRUE(host.isChecked(cmdStatusBar));
    EXPECT_EQ(host.title, "Tumo!");
    handler.onCommand(cmdStatusBar);
    EXPECT_EQ(settings.statusBar.value(), 0);
    EXPECT_FALSE(host.isChecked(cmdStatusBar));
    EXPECT_EQ(host.title, "Tumo! - (Restart...)");
    handler.onCommand(cmdPause);
    handler.onCommand(cmdStatusBar);
    EXPECT_EQ(host.title, "Tumo! - (Pause)");
    handler.onCommand(cmdStatusBar);
    EXPECT_EQ(host.title, "Tumo! - (Pause)");
    EXPECT_EQ(host.statusBars, (std::vector<bool> { true, false, true, false }));
    // A fifth switch leaves the bar on, so the value read back after saving is 1 and differs from
    // the initial state.
    handler.onCommand(cmdStatusBar);
    EXPECT_TRUE(saveAll());
    int stored = 0;
    EXPECT_TRUE(store.readInt("StatusBar", stored));
    EXPECT_EQ(stored, 1);
}

TEST_F(CommandTest, ColumnsTwiceReturnToSixtyFour)
{
    // Screen mode 1 is the 32-column display and 0 the 64-column one.
    handler.onCommand(cmdColumns32);
    EXPECT_EQ(machine.screenMode(), 1);
    EXPECT_TRUE(host.isChecked(cmdColumns32));
    handler.onCommand(cmdColumns32);
    EXPECT_EQ(machine.screenMode(), 0);
    EXPECT_FALSE(host.isChecked(cmdColumns32));
}

TEST_F(CommandTest, CancelledDialogsLeaveTheMachineAlone)
{
    machine.cpu()->setPc(0x4321);
    for (int command : { cmdSystemRomLoad, cmdCharRomLoad, cmdSnapshotLoad, cmdSnapshotSave, cmdAttachTape,
             cmdCreateTape, cmdAutostart })
        handler.onCommand(command);
    // The host's answer is empty, so each of the seven commands opens one dialog and gets a
    // cancel. The unchanged program counter shows that nothing was loaded or restarted.
    EXPECT_EQ(host.dialogs, 7);
    EXPECT_EQ(machine.cpu()->pc(), 0x4321);
    EXPECT_EQ(machine.tapeImage, nullptr);
}

TEST_F(CommandTest, SnapshotSaveGetsItsExtensionAndLoadsBack)
{
    machine.cpu()->setPc(0x2345);
    host.answer = "state";
    handler.onCommand(cmdSnapshotSave);
    EXPECT_TRUE(fs::exists("state.hls"));
    // Overwrites the saved value, so that 0x2345 can come back only from the snapshot.
    machine.cpu()->setPc(0);
    host.answer = "state.hls";
    handler.onCommand(cmdSnapshotLoad);
    EXPECT_EQ(machine.cpu()->pc(), 0x2345);
}

TEST_F(CommandTest, KeyboardSwitchesBetweenPositionalAndSymbolic)
{
    handler.onCommand(cmdSymbolicKeyboard);
    EXPECT_TRUE(host.isChecked(cmdSymbolicKeyboard));
    EXPECT_NE(dynamic_cast<InputKeyboardSymb*>(keyboard.hostInput()), nullptr);
    EXPECT_EQ(settings.symbolicKeyboard.value(), 1) << "the choice is kept for the next start";
    handler.onCommand(cmdSymbolicKeyboard);
    EXPECT_FALSE(host.isChecked(cmdSymbolicKeyboard));
    EXPECT_EQ(dynamic_cast<InputKeyboardSymb*>(keyboard.hostInput()), nullptr);
    EXPECT_EQ(settings.symbolicKeyboard.value(), 0);
    // Typed keys and held host keys both reach the matrix.
    keyboard.setState(5, 1);
    EXPECT_EQ(keyboard.isPressed(5), 1);
}

TEST_F(CommandTest, NumberedScreenshotsFillTheFirstGap)
{
    std::ofstream("Tumo!0000.bmp") << "x";
    std::ofstream("Tumo!0002.bmp") << "x";
    handler.onCommand(cmdScreenshotBmp);
    // The placeholder files hold one byte each, so a larger size shows that a picture was written
    // under the free number.
    EXPECT_GT(fs::file_size("Tumo!0001.bmp"), 1u);
    handler.onCommand(cmdScreenshotGif);
    // Numbers are searched per extension, so the existing bitmaps do not take number 0 from the
    // GIF.
    EXPECT_TRUE(fs::exists("Tumo!0000.gif"));
    host.answer = "named";
    handler.onCommand(cmdScreenshotAs);
    EXPECT_TRUE(fs::exists("named.bmp"));
    host.answer = "other.GIF";
    handler.onCommand(cmdScreenshotAs);
    std::ifstream gif("other.GIF", std::ios::binary);
    // One byte longer than what is read and zeroed beforehand, which leaves the terminator the
    // string comparison needs.
    char magic[4] {};
    gif.read(magic, 3);
    EXPECT_STREQ(magic, "GIF");
    host.answer = "shot.png";
    handler.onCommand(cmdScreenshotAs);
    std::ifstream png("shot.png", std::ios::binary);
    char signature[5] {};
    png.read(signature, 4);
    EXPECT_STREQ(signature, "\x89PNG");
}

TEST_F(CommandTest, SpeedWarpAndSound)
{
    handler.onCommand(cmdSpeed200);
    EXPECT_EQ(sync.limitSpeed(), 100);
    EXPECT_EQ(sync.speed(), 100);
    EXPECT_EQ(host.checked, (std::set<int> { cmdSpeed200 }));
    handler.onCommand(cmdWarp);
    EXPECT_EQ(sync.warpMode(), 1);
    EXPECT_EQ(driver.pauses, 1);
    handler.onCommand(cmdWarp);
    EXPECT_EQ(sync.warpMode(), 0);
    EXPECT_EQ(sync.limitSpeed(), 100) << "warp leaves the limit";
    EXPECT_EQ(driver.resumes, 1);
    EXPECT_FALSE(host.isChecked(cmdWarp));

    // The sound comes back only where the machine runs at its chosen speed.
    handler.onCommand(cmdPause);
    handler.onCommand(cmdWarp);
    handler.onCommand(cmdWarp);
    EXPECT_EQ(driver.resumes, 1) << "warp off while paused";
    handler.onCommand(cmdPause);
    EXPECT_EQ(driver.resumes, 2);
    sync.setBoost(Sync::Boost::tape, true);
    handler.onCommand(cmdPause);
    handler.onCommand(cmdPause);
    EXPECT_EQ(driver.resumes, 2) << "unpaused while a tape loads fast";
    sync.setBoost(Sync::Boost::tape, false);

    handler.onCommand(cmdSoundOff);
    handler.onCommand(cmdSoundOff);
    EXPECT_EQ(host.drivers, (std::vector<int> { 0, 1 }));
    EXPECT_FALSE(host.isChecked(cmdSoundOff));
}

TEST_F(CommandTest, PauseSetsTheTitleAndStopsTheSound)
{
    handler.onCommand(cmdPause);
    EXPECT_EQ(host.title, "Tumo! - (Pause)");
    EXPECT_TRUE(host.isChecked(cmdPause));
    EXPECT_EQ(driver.pauses, 1);
    handler.onCommand(cmdPause);
    EXPECT_EQ(host.title, "Tumo! - (Restart...)");
    EXPECT_EQ(driver.resumes, 1);
    EXPECT_FALSE(host.isChecked(cmdPause));

    // A single step runs one frame of about 60,000 cycles and leaves the machine paused.
    const uint64_t before = cycleCount;
    handler.onCommand(cmdFrameStep);
    EXPECT_TRUE(app.isPaused());
    EXPECT_NEAR(static_cast<double>(cycleCount - before), 60000.0, 30.0);
}

TEST_F(CommandTest, TapeCommands)
{
    host.answer = "blank.wav";
    handler.onCommand(cmdCreateTape);
    ASSERT_NE(machine.tapeImage, nullptr);
    // A new signal tape records at once, as an HTP tape does.
    EXPECT_TRUE(host.isChecked(cmdPlayRecord));
    EXPECT_EQ(machine.tapeDevice()->activity(), TapeActivity::recording);
    handler.onCommand(cmdPlayRecord);
    EXPECT_FALSE(host.isChecked(cmdPlayRecord));
    handler.onCommand(cmdPlayRecord);
    EXPECT_TRUE(host.isChecked(cmdPlayRecord));
    handler.onCommand(cmdTapeHead);
    EXPECT_EQ(host.tapeDialogs, 1);
    EXPECT_TRUE(host.messages.empty());
    handler.onCommand(cmdCloseTape);
    EXPECT_EQ(machine.tapeImage, nullptr);

    // An HTP tape closes too: its file goes, the recorder is as at power-on.
    std::ofstream("prog.htp", std::ios::binary) << std::string("\x00\xA5P\x00", 4);
    host.answer = "prog.htp";
    handler.onCommand(cmdAttachTape);
    auto* htp = dynamic_cast<Htp*>(machine.tapeDevice());
    ASSERT_NE(htp, nullptr);
    EXPECT_EQ(htp->fileName(), "prog.htp");
    handler.onCommand(cmdCloseTape);
    htp = dynamic_cast<Htp*>(machine.tapeDevice());
    ASSERT_NE(htp, nullptr);
    EXPECT_TRUE(htp->fileName().empty());

    EXPECT_EQ(settings.fastTapeLoading.value(), 1) << "on unless turned off";
    handler.onCommand(cmdFastTapeLoading);
    EXPECT_EQ(settings.fastTapeLoading.value(), 0);
    EXPECT_FALSE(host.isChecked(cmdFastTapeLoading));
    handler.onCommand(cmdFastTapeLoading);
    EXPECT_TRUE(host.isChecked(cmdFastTapeLoading));
}

TEST(RecentFilesTest, NewestFirstFiveAtMostEachOnce)
{
    // Stored before the list is built, which must ignore an entry whose kind letter it does not
    // know.
    RepositoryMemory store("Tumo!");
    (void)store.writeText("RecentFile5", "x:not a kind");
    RecentFiles recent;
    EXPECT_TRUE(recent.entries().empty());
    // Six names for five places: 1.htp drops out.
    for (const char* name : { "1.htp", "2.wav", "3.hls", "4.raw", "5.htp", "6.htp" })
        recent.add(RecentFiles::Kind::tape, name);
    // The kind is part of an entry's identity, so this stands beside the tape of the same name and
    // pushes out 2.wav. Adding 5.htp again below moves it to the front and drops nothing.
    recent.add(RecentFiles::Kind::snapshot, "4.raw");
    recent.add(RecentFiles::Kind::tape, "5.htp");
    std::vector<std::string> listed;
    for (const auto& entry : recent.entries())
        listed.push_back(std::string(1, static_cast<char>(entry.kind)) + entry.path);
    EXPECT_EQ(listed, (std::vector<std::string> { "t5.htp", "s4.raw", "t6.htp", "t4.raw", "t3.hls" }));
}

TEST_F(CommandTest, OpenedFilesComeBackFromTheRecentList)
{
    // A hundred bytes of 0x80 are enough for a raw tape that opens.
    std::ofstream("p.raw", std::ios::binary) << std::string(100, '\x80');
    host.answer = "p.raw";
    handler.onCommand(cmdAttachTape);
    host.answer = "missing.raw";
    handler.onCommand(cmdAttachTape);
    ASSERT_EQ(handler.recentFiles().entries().size(), 1u) << "a file that did not open is not listed";
    handler.onCommand(cmdCloseTape);
    EXPECT_EQ(machine.tapeImage, nullptr);
    handler.onCommand(cmdRecent1);
    ASSERT_NE(machine.tapeImage, nullptr);
    EXPECT_EQ(machine.tapeImage->path(), "p.raw");
    // The list holds one file, so the fifth item has nothing to open and the attached tape stays.
    handler.onCommand(cmdRecent5);
    handler.setMachineHeld(true);
    handler.onCommand(cmdCloseTape);
    EXPECT_NE(machine.tapeImage, nullptr);
    handler.setMachineHeld(false);
}

TEST_F(CommandTest, MemoryDumpRoundTrip)
{
    machine.cpu()->writeTable[0x8000]->write(0x8000, 0x5A);
    handler.onCommand(cmdMemoryDump);
    ASSERT_EQ(fs::file_size("memdump.bin"), 65536u);
    // Clears the cell, so that 0x5A must come from the file.
    machine.cpu()->writeTable[0x8000]->write(0x8000, 0);
    // Cuts the file to 32,769 bytes, which makes 0x8000 the last address it covers and 0x8001 the
    // first it lacks.
    fs::resize_file("memdump.bin", 0x8001);
    handler.onCommand(cmdMemoryLoad);
    EXPECT_EQ(machine.cpu()->readTable[0x8000]->read(0x8000), 0x5A);
    EXPECT_EQ(machine.cpu()->readTable[0x8001]->read(0x8001), 0xFF) << "a short file gives 255";
}

TEST_F(CommandTest, WindowCommandsAndDrives)
{
    handler.onCommand(cmdFullScreen);
    handler.onCommand(cmdFullScreen);
    // Leaving the full screen asks for the fixed renderer again.
    EXPECT_EQ(host.renderers, (std::vector<int> { rendererFullScreen, rendererFixed }));
    handler.onCommand(cmdAlwaysOnTop);
    EXPECT_TRUE(host.onTop);
    EXPECT_TRUE(host.isChecked(cmdAlwaysOnTop));
    handler.onCommand(cmdDriveOne);
    handler.onCommand(cmdDriveTwo);
    // The two drive items together bring up a single message. The size is asserted before the
    // message is read.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Error!: No drive emulation enabled.");
    handler.onCommand(cmdExit);
    EXPECT_TRUE(host.closed);
}

TEST_F(CommandTest, TheMonitorHoldingTheMachineRefusesWhatChangesIt)
{
    handler.setMachineHeld(true);
    machine.cpu()->setPc(0x1111);
    handler.onCommand(cmdReset);
    handler.onCommand(cmdMemory4k);
    handler.onCommand(cmdExit);
    // A dropped file is refused while the machine is held, just like the menu commands.
    EXPECT_FALSE(handler.dropFile("x.htp"));
    EXPECT_EQ(machine.memorySetup(), 0);
    EXPECT_FALSE(host.closed);
    handler.onCommand(cmdSpeed50);
    // 50% of 50 frames per second is 25.
    EXPECT_EQ(sync.limitSpeed(), 25) << "speed is not the machine's";
    handler.setMachineHeld(false);
    handler.onCommand(cmdExit);
    EXPECT_TRUE(host.closed);
}

TEST(AircompCommandTest, MemoryItemsDoNothing)
{
    RepositoryMemory store("Tumo!");
    TestApplication app;
    FakeClock clock;
    Sync sync(clock, 60);
    ShellSettings settings;
    MachineSettings machineSettings;
    HostKeyState keys;
    KeyboardMerged keyboard;
    Aircomp machine(&keyboard);
    RecordingHost host;
    CommandHandler handler(host, app, sync, settings, machineSettings, keyboard, keys);
    const int setup = machine.memorySetup();
    handler.onCommand(cmdMemory4k);
    EXPECT_EQ(machine.memorySetup(), setup);
    EXPECT_TRUE(host.checked.empty());
    if (!Tape::instance()) {
        handler.onCommand(cmdTapeHead);
        EXPECT_EQ(host.messages, (std::vector<std::string> { "Error!: Tape device not available." }));
        EXPECT_EQ(host.tapeDialogs, 0);
    }
}

} // namespace
} // namespace tumo
