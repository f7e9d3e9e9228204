// The main window built as the start-up builds it, under Qt's offscreen
// platform: commands through onCommand with their effects, the tape head
// dialog, key events reaching the machine's matrix, and the console.
#include "app/RunDriver.h"
#include "app/qt/ApplicationGuiQt.h"
#include "app/qt/ConsoleQt.h"
#include "app/qt/Dialogs.h"
#include "app/qt/KeyLabelsQt.h"
#include "app/qt/ScreenQt.h"
#include "config/Repository.h"
#include "core/Log.h"
#include "firmware/Firmware.h"
#include "machines/Aircomp.h"
#include "machines/HomeLab.h"
#include "machines/HomeLabVideo.h"
#include "machines/KeyboardSymbolic.h"
#include "machines/ScreenText.h"
#include "support/MachineStateBytes.h"
#include "support/ScratchFolder.h"
#include "tape/Tape.h"

#include <gtest/gtest.h>

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tumo {
namespace {

namespace fs = std::filesystem;

QApplication& qtApplication()
{
    static int argc = 1;
    static char name[] = "app-qt-tests";
    static char* argv[] = { name, nullptr };
    // A screen of 1920 x 1080: room for the picture twice, not three times.
    static test::ScratchFolder folder("offscreen");
    const std::string config = (folder / "screen.json").string();
    std::ofstream(config) << R"({ "screens": [ { "name": "Screen", "x": 0, "y": 0, "width": 1920,)"
                             R"( "height": 1080, "logicalDpiX": 96, "logicalDpiY": 96 } ] })";
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Never destroyed: Qt's own statics may go first at exit.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A run with no options, built as the window's start-up builds it.
struct BuiltRun {
    static HomeLab& built(RunDriver& run)
    {
        EXPECT_EQ(run.build(), exitSuccess);
        return run.machine();
    }

    RunOptions options;
    RunDriver driver { options, {} };
    HomeLab& machine = built(driver);
};

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest()
    {
        qtApplication();
        keyboard.setHost(makeHostKeyboard(false, false, keys));
        buildApplication();
    }
    MainWindow& window() { return app->window(); }
    // The application as the start-up builds it; its message boxes are
    // collected instead of shown.
    void buildApplication()
    {
        app = std::make_unique<ApplicationGuiQt>(run.driver, keys);
        window().messageAnswer = [this](const std::string& text) { messages.push_back(text); };
    }
    // Every file dialog answers path.
    void answerFiles(const std::string& path)
    {
        window().fileAnswer = [path](bool, std::string& chosen) {
            chosen = path;
            return true;
        };
    }
    // Builds the application anew, as the next start does, with the status bar on.
    void restartWithStatusBar()
    {
        app.reset();
        (void)store.writeInt("StatusBar", 1);
        buildApplication();
    }
    // Whether the item sits in the menu of the bar with that text.
    bool inMenu(QAction* item, const char* menu)
    {
        for (QAction* bar : window().menuBar()->actions())
            if (bar->text() == QString::fromUtf8(menu))
                return bar->menu()->actions().contains(item);
        return false;
    }
    // The matrix key that host key k presses on the positional keyboard.
    static int matrixIndex(HostKey key)
    {
        for (int index = 0; index < keyboardSize; ++index)
            if (homeLabKeyTable[static_cast<size_t>(index)] == static_cast<int32_t>(key))
                return index;
        return -1;
    }

    test::ScratchFolder scratch { "window" };
    RepositoryMemory store { "Tumo!" };
    HostKeyState keys;
    BuiltRun run;
    HomeLab& machine = run.machine;
    KeyboardMerged& keyboard = run.driver.keyboard();
    std::unique_ptr<ApplicationGuiQt> app;
    std::vector<std::string> messages;
};

TEST_F(MainWindowTest, BuiltAsTheStartUpBuildsIt)
{
    EXPECT_EQ(window().windowTitle().toStdString(), "Tumo! - HomeLab 4");
    EXPECT_TRUE(window().isChecked(cmdSpeed100));
    EXPECT_TRUE(window().isChecked(cmdMemory64k));
    ASSERT_NE(window().action(cmdWarp), nullptr);
    EXPECT_EQ(window().action(cmdWarp)->shortcuts().size(), 2);
    EXPECT_EQ(window().action(cmdFullScreen)->shortcut(), QKeySequence("Alt+Return"));
    EXPECT_EQ(window().view().size(), QSize(512, 384));
    EXPECT_FALSE(window().windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(Screen::instance()->rendererName(), "Fixed");
}

TEST_F(MainWindowTest, CommandsAndTheirEffects)
{
    window().onCommand(cmdPause);
    EXPECT_EQ(window().windowTitle().toStdString(), "Tumo! - HomeLab 4 - (Pause)");
    EXPECT_TRUE(window().isChecked(cmdPause));
    window().onCommand(cmdPause);
    EXPECT_EQ(window().windowTitle().toStdString(), "Tumo! - HomeLab 4 - (Restart...)");

    window().onCommand(cmdSpeed500);
    EXPECT_TRUE(window().isChecked(cmdSpeed500));
    EXPECT_FALSE(window().isChecked(cmdSpeed100));
    window().onCommand(cmdWarp);
    window().onCommand(cmdWarp);
    EXPECT_FALSE(window().isChecked(cmdWarp));
    EXPECT_EQ(app->sync().limitSpeed(), 250);

    window().onCommand(cmdSoundOff);
    EXPECT_TRUE(window().isChecked(cmdSoundOff));
    window().onCommand(cmdSoundOff);
    EXPECT_EQ(app->settings().soundDriver.value(), 1);
    EXPECT_NE(dynamic_cast<SoundDriverSdlQueue*>(SoundDriver::instance()), nullptr);

    window().onCommand(cmdScaledRenderer);
    EXPECT_TRUE(window().isChecked(cmdScaledRenderer));
    EXPECT_TRUE(window().windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(Screen::instance()->scalesItself());
    EXPECT_TRUE(window().isVisible());
    window().onCommand(cmdScaledRenderer);
    EXPECT_FALSE(window().isChecked(cmdScaledRenderer));
    EXPECT_EQ(window().view().size(), QSize(512, 384));
    EXPECT_FALSE(window().windowFlags() & Qt::WindowMaximizeButtonHint);

    window().onCommand(cmdColumns32);
    EXPECT_EQ(machine.screenMode(), 1);
    window().onCommand(cmdMemory16k);
    EXPECT_TRUE(window().isChecked(cmdMemory16k));
    EXPECT_FALSE(window().isChecked(cmdMemory64k));
    window().onCommand(cmdSymbolicKeyboard);
    EXPECT_NE(dynamic_cast<InputKeyboardSymb*>(keyboard.hostInput()), nullptr);
    window().onCommand(cmdAlwaysOnTop);
    EXPECT_TRUE(window().windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window().isChecked(cmdAlwaysOnTop));
}

// The menu: the memory setups in their order as one group, the full-screen
// item with its key, every shortcut on the window itself (so it works with
// the menu bar hidden), the zoom factor marked.
TEST_F(MainWindowTest, TheMenuAsItStands)
{
    std::vector<int> memory;
    for (QAction* item : window().action(cmdMemory4k)->actionGroup()->actions())
        memory.push_back(item->data().toInt());
    EXPECT_EQ(memory,
        (std::vector<int> {
            cmdMemory4k, cmdMemory6k, cmdMemory8k, cmdMemory16k, cmdMemory32k, cmdMemory64k }));
    EXPECT_TRUE(window().action(cmdMemory4k)->actionGroup()->isExclusive());
    window().onCommand(cmdMemory8k);
    EXPECT_TRUE(window().isChecked(cmdMemory8k));
    EXPECT_FALSE(window().isChecked(cmdMemory64k));
    QAction* full = window().action(cmdFullScreen);
    EXPECT_TRUE(inMenu(full, "&Opciók"));
    EXPECT_TRUE(full->text().endsWith("\tAlt+Enter"));
    for (const MenuEntry& entry : menuTable())
        if (entry.keys) {
            EXPECT_TRUE(window().QWidget::actions().contains(window().action(entry.command)))
                << entry.command;
        }
    window().onEnterMenuLoop();
    EXPECT_TRUE(window().isChecked(cmdZoom1)) << "the fixed picture is 1x";
    EXPECT_TRUE(window().action(cmdZoom2)->isEnabled());
    EXPECT_FALSE(window().action(cmdZoom3)->isEnabled()) << "three times is more than 1920 x 1080 takes";
    window().onCommand(cmdZoom3);
    EXPECT_FALSE(window().isChecked(cmdScaledRenderer)) << "refused";
    window().onCommand(cmdZoom2);
    QCoreApplication::processEvents();
    window().onEnterMenuLoop();
    EXPECT_TRUE(window().isChecked(cmdZoom2));
    EXPECT_FALSE(window().isChecked(cmdZoom1));
}

// The fixed picture's window is the picture and its frame, neither resized
// nor maximised; after the stretching renderer it fits the picture again.
TEST_F(MainWindowTest, TheFixedWindowFitsThePicture)
{
    window().show();
    QCoreApplication::processEvents();
    const QSize fixed = window().size();
    EXPECT_EQ(window().minimumSize(), fixed);
    EXPECT_EQ(window().maximumSize(), fixed);
    window().onCommand(cmdZoom2);
    QCoreApplication::processEvents();
    EXPECT_GT(window().width(), fixed.width());
    EXPECT_EQ(window().maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    window().onCommand(cmdScaledRenderer);
    QCoreApplication::processEvents();
    EXPECT_EQ(window().size(), fixed) << "back to the picture and its frame";
    EXPECT_EQ(window().view().size(), QSize(512, 384));
}

// The title names the machine and the tape and says what stands: paused, the
// monitor; with the status bar the speed part says paused too.
TEST_F(MainWindowTest, TheTitleAndTheStatusBarSayWhatIsGoingOn)
{
    restartWithStatusBar();
    const std::string tape = (scratch / "game.raw").string();
    std::ofstream(tape, std::ios::binary) << std::string(100, '\x80');
    answerFiles(tape);
    window().onCommand(cmdAttachTape);
    EXPECT_EQ(window().windowTitle().toStdString(), "Tumo! - HomeLab 4 - game.raw");
    app->sync().reporter(100, 50);
    window().onCommand(cmdPause);
    EXPECT_EQ(window().windowTitle().toStdString(), "Tumo! - HomeLab 4 - game.raw - (Pause)");
    EXPECT_EQ(app->statusWindow()->speedText(), QString::fromUtf8("Szünet"));
    window().onCommand(cmdPause);
    EXPECT_TRUE(app->statusWindow()->speedText().isEmpty()) << "no figures from before the pause";
    window().setMachineHeld(true);
    EXPECT_EQ(window().windowTitle().toStdString(), "Tumo! - HomeLab 4 - game.raw - (Monitor)");
    window().setMachineHeld(false);
    window().onCommand(cmdCloseTape);
    EXPECT_EQ(window().windowTitle().toStdString(), "Tumo! - HomeLab 4");
}

// Without a sound device the window opens all the same, the silent driver
// plays, and one notice says why (status bar and log), no box; the stored
// choice stays, so the sound returns once a device is there.
TEST_F(MainWindowTest, NoSoundDeviceIsANoticeNotABox)
{
    Log log;
    for (int kind : { 1, 2 }) {
        app.reset();
        (void)store.writeInt("SoundDriver", kind);
        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        restartWithStatusBar();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        EXPECT_TRUE(messages.empty()) << messages.front();
        EXPECT_NE(dynamic_cast<SoundDriverNull*>(SoundDriver::instance()), nullptr) << kind;
        EXPECT_EQ(app->settings().soundDriver.value(), kind) << "kept";
        EXPECT_TRUE(app->statusWindow()->messageText().startsWith("Nincs hang: "))
            << app->statusWindow()->messageText().toStdString();
    }
    EXPECT_NE(Log::instance()->text().find("No sound device"), std::string_view::npos);
    window().onCommand(cmdSoundOff);
    window().onCommand(cmdSoundOff);
    EXPECT_NE(dynamic_cast<SoundDriverSdlQueue*>(SoundDriver::instance()), nullptr) << "a device now";
}

// A file saved says where in the status bar.
TEST_F(MainWindowTest, SavesSayWhere)
{
    restartWithStatusBar();
    const fs::path before = fs::current_path();
    fs::current_path(scratch.path());
    window().onCommand(cmdScreenshotBmp);
    fs::current_path(before);
    const fs::path shot = scratch / "Tumo!0000.bmp";
    EXPECT_TRUE(fs::exists(shot));
    EXPECT_EQ(app->statusWindow()->messageText().toStdString(), "Mentve: " + shot.string());
    answerFiles((scratch / "state").string());
    window().onCommand(cmdSnapshotSave);
    EXPECT_EQ(
        app->statusWindow()->messageText().toStdString(), "Mentve: " + (scratch / "state.hls").string());
}

// A run that ended in full screen starts in it, and the toggle leaves it for
// the window's renderer.
TEST_F(MainWindowTest, AStartInFullScreenCanLeaveIt)
{
    window().onCommand(cmdFullScreen);
    EXPECT_TRUE(window().isChecked(cmdFullScreen));
    EXPECT_EQ(app->settings().screenRenderer.value(), rendererFullScreen);
    app.reset();
    buildApplication();
    EXPECT_EQ(Screen::instance()->rendererName(), "FullScreen");
    EXPECT_TRUE(window().isChecked(cmdFullScreen));
    window().onCommand(cmdFullScreen);
    EXPECT_EQ(Screen::instance()->rendererName(), "Fixed");
    EXPECT_FALSE(window().isChecked(cmdFullScreen));
}

// The Aircomp's window: its name in the title, the HomeLab's memory setups,
// columns and snapshots greyed; the symbolic keyboard, on its own table, kept
// for the next start.
TEST(AircompWindowTest, GreysWhatItHasNotAndKeepsTheSymbolicKeyboard)
{
    qtApplication();
    test::ScratchFolder scratch("aircomp-window");
    RepositoryMemory store("Tumo!");
    RunOptions options;
    options.aircomp = true;
    RunDriver run(options, {});
    ASSERT_EQ(run.build(), exitSuccess);
    HostKeyState keys;
    KeyboardMerged& keyboard = run.keyboard();
    keyboard.setHost(makeHostKeyboard(false, true, keys));
    auto app = std::make_unique<ApplicationGuiQt>(run, keys);
    MainWindow& window = app->window();
    EXPECT_EQ(window.windowTitle().toStdString(), "Tumo! - Aircomp");
    for (int command : { cmdMemory4k, cmdMemory64k, cmdColumns32, cmdSnapshotLoad, cmdSnapshotSave })
        EXPECT_FALSE(window.action(command)->isEnabled()) << command;
    EXPECT_TRUE(window.action(cmdAttachTape)->isEnabled());
    window.onCommand(cmdSymbolicKeyboard);
    EXPECT_NE(dynamic_cast<InputKeyboardSymb*>(keyboard.hostInput()), nullptr);
    app.reset();
    keyboard.setHost(makeHostKeyboard(false, true, keys));
    app = std::make_unique<ApplicationGuiQt>(run, keys);
    EXPECT_TRUE(app->window().isChecked(cmdSymbolicKeyboard));
    ASSERT_NE(dynamic_cast<InputKeyboardSymb*>(keyboard.hostInput()), nullptr) << "kept";
    keys.press(HostKey::Apostrophe, U'"');
    EXPECT_EQ(keyboard.isPressed(26), 1) << "the Aircomp's own table";
    EXPECT_EQ(keyboard.isPressed(0), 1);
}

// Full screen keeps the picture's aspect: centred, with bars at the sides of
// a wide display and above and below on a tall one.
TEST(FullScreenTest, ThePictureKeepsItsAspect)
{
    qtApplication();
    ScreenView view(nullptr);
    ScreenQtFullScreen screen(view, 512, 256, 512, 384);
    EXPECT_EQ(screen.pictureArea(QSize(1600, 1000)), QRect(133, 0, 1333, 1000));
    EXPECT_EQ(screen.pictureArea(QSize(1024, 768)), QRect(0, 0, 1024, 768));
    EXPECT_EQ(screen.pictureArea(QSize(1000, 1000)), QRect(0, 125, 1000, 750));
}

TEST_F(MainWindowTest, VblankSyncPaintsThroughOpenGlOrSaysWhyNot)
{
    Log log;
    window().show();
    QCoreApplication::processEvents();
    ScreenView& view = window().view();
    EXPECT_FALSE(view.paintsThroughOpenGl());
    window().onCommand(cmdVblankSync);
    EXPECT_TRUE(window().isChecked(cmdVblankSync));
    Screen::instance()->refresh();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.paintsThroughOpenGl()) << "the fixed picture does not wait for the refresh";
    EXPECT_EQ(Log::instance()->text().find("No OpenGL context"), std::string_view::npos);
    window().onCommand(cmdScaledRenderer);
    const int before = view.paintCount();
    Screen::instance()->refresh();
    QCoreApplication::processEvents();
    QTest::qWait(50);
    if (view.paintsThroughOpenGl())
        EXPECT_GT(view.paintCount(), before) << "the picture reaches the OpenGL surface";
    else
        EXPECT_NE(Log::instance()->text().find("No OpenGL context"), std::string_view::npos);
    window().onCommand(cmdVblankSync);
    Screen::instance()->refresh();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.paintsThroughOpenGl()) << "off again: the plain surface";
}

TEST_F(MainWindowTest, AutostartReportsInTheStatusBar)
{
    restartWithStatusBar();
    ASSERT_NE(app->statusWindow(), nullptr);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string broken = folder.filePath("broken.htp").toStdString();
    const std::string good = folder.filePath("good.htp").toStdString();
    {
        // Readable but without a sync byte after the leader.
        std::ofstream(broken, std::ios::binary) << std::string("\0\0\x5A"
                                                               "G",
            4);
        const unsigned char record[] = { 0x00, 0xA5, 'G', 0x00, 0x00, 0x50, 0x01, 0x00, 0x3C, 0x00, 0x00 };
        std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(record), sizeof record);
    }
    std::string chosen;
    window().fileAnswer = [&](bool, std::string& path) {
        path = chosen;
        return true;
    };
    const std::string missing = std::string(TUMO_SOURCE_DIR) + "/tests/app/qt/missing.htp";
    const std::pair<std::string, std::string> failures[] = {
        { missing, "No such file or directory" },
        { broken, "it has no sync byte after its leader" },
    };
    for (const auto& [path, reason] : failures) {
        machine.mainRam().poke(0x4000, 0x99);
        machine.cpu()->setPc(0x1357);
        chosen = path;
        messages.clear();
        window().onCommand(cmdAutostart);
        EXPECT_FALSE(window().onDropFiles({ QString::fromStdString(path) }));
        EXPECT_EQ(machine.mainRam().peek(0x4000), 0x99) << path << ": the machine was not restarted";
        EXPECT_EQ(machine.cpu()->pc(), 0x1357) << path;
        EXPECT_TRUE(app->statusWindow()->messageText().isEmpty()) << "a failed autostart says nothing here";
        // The message box says why, for the menu and for the drop.
        EXPECT_EQ(messages, std::vector<std::string>(2, "autostart '" + path + "': " + reason));
    }
    chosen = good;
    machine.mainRam().poke(0x7F00, 0x99);
    window().onCommand(cmdAutostart);
    EXPECT_EQ(machine.mainRam().peek(0x5000), 0x3C);
    EXPECT_EQ(machine.mainRam().peek(0x7F00), 0x00) << "restarted before loading";
    EXPECT_EQ(app->statusWindow()->messageText().toStdString(), "Autoload '" + good + "' - ok.");
}

// A file command that fails shows its reason in a message box; a ROM that
// loads is kept as the setting, one that does not leaves the setting alone.
TEST_F(MainWindowTest, FailedFileCommandsSayWhyInAMessageBox)
{
    const std::string empty = (scratch / "empty.rom").string();
    const std::string riff = (scratch / "bad.wav").string();
    const std::string shortSnapshot = (scratch / "short.hls").string();
    const std::string good = (scratch / "good.rom").string();
    std::ofstream(empty).close();
    std::ofstream(riff) << "this is no RIFF file";
    std::ofstream(shortSnapshot) << "HL01 too short";
    std::ofstream(good) << std::string(0x4000, '\x76');
    std::string chosen;
    window().fileAnswer = [&](bool, std::string& path) {
        path = chosen;
        return true;
    };
    struct Case {
        int command;
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        { cmdSystemRomLoad, empty, "system ROM '" + empty + "': it is empty" },
        { cmdCharRomLoad, (scratch / "missing.chr").string(),
            "character set '" + (scratch / "missing.chr").string() + "': No such file or directory" },
        { cmdAttachTape, riff, "tape '" + riff + "': it is not a RIFF file" },
        { cmdSnapshotLoad, shortSnapshot,
            "snapshot '" + shortSnapshot + "': too short for a HomeLab 4 snapshot" },
        { cmdSnapshotSave, (scratch / "no" / "x.hls").string(),
            "snapshot '" + (scratch / "no" / "x.hls").string() },
    };
    for (const Case& c : cases) {
        chosen = c.path;
        messages.clear();
        window().onCommand(c.command);
        ASSERT_EQ(messages.size(), 1u) << c.message;
        EXPECT_TRUE(messages[0].starts_with(c.message)) << messages[0];
    }
    EXPECT_STREQ(app->machineSettings().systemRom.text(), "") << "a failed load stores nothing";
    EXPECT_EQ(machine.systemMemory().peek(0), firmware::homeLabSystemRom[0]);

    chosen = good;
    messages.clear();
    window().onCommand(cmdSystemRomLoad);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(machine.systemMemory().peek(0), 0x76);
    EXPECT_EQ(app->machineSettings().systemRom.text(), good);
    window().onCommand(cmdSystemRomRestore);
    EXPECT_STREQ(app->machineSettings().systemRom.text(), "");
    EXPECT_EQ(machine.systemMemory().peek(0), firmware::homeLabSystemRom[0]);
}

// A SAVE the tape does not take says why in a box at the frame it failed,
// once (closing the tape says nothing more); a tape made from the menu that
// cannot be written says so as the window's run ends, while the window stands.
TEST_F(MainWindowTest, ARecordingThatFailsSaysWhyInABox)
{
    const fs::path full = scratch / "full.htp";
    fs::create_symlink("/dev/full", full);
    ASSERT_TRUE(machine.attachTape(full.string()));
    run.driver.paste(U"SAVE \"Q\"\n");
    int frames = 0;
    for (; frames < 300 && messages.empty(); ++frames)
        run.driver.frame(false);
    const std::string line = "tape '" + full.string() + "': No space left on device";
    EXPECT_EQ(messages, std::vector<std::string> { line });
    for (int more = 0; more < 50; ++more)
        run.driver.frame(false);
    window().onCommand(cmdCloseTape);
    EXPECT_EQ(messages, std::vector<std::string> { line }) << "said once";
    EXPECT_NE(screenText(machine).find("Not saved"), std::string::npos);

    const fs::path wav = scratch / "full.wav";
    fs::create_symlink("/dev/full", wav);
    answerFiles(wav.string());
    window().onCommand(cmdCreateTape);
    for (int frame = 0; frame < 10; ++frame)
        run.driver.frame(false);
    messages.clear();
    run.driver.endRecording(); // where the window's loop ends
    EXPECT_EQ(messages, std::vector<std::string> { "tape '" + wav.string() + "': No space left on device" });
}

TEST_F(MainWindowTest, DialogsAndDrops)
{
    std::unique_ptr<QDialog> log(makeLogDialog(&window()));
    EXPECT_EQ(log->windowTitle().toStdString(), "Log");
    auto* text = log->findChild<QPlainTextEdit*>("log");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    std::unique_ptr<QDialog> about(makeAboutDialog(&window()));
    EXPECT_EQ(about->windowTitle().toStdString(), "A Tumo! programról...");

    machine.cpu()->setPc(0x1357);
    EXPECT_FALSE(window().onDropFiles({ "no-such-file.htp", "other.htp" }));
    EXPECT_FALSE(window().onDropFiles({}));
    EXPECT_EQ(machine.cpu()->pc(), 0x1357) << "a drop that does not load leaves the machine";
}

// The legends and PC keys of key index on a layout dialog.
std::pair<QString, QString> keyCap(const QDialog& dialog, int index)
{
    const auto* cap = dialog.findChild<QFrame*>(QString::number(index));
    if (!cap)
        return {};
    return { cap->findChild<QLabel*>("legend")->text(), cap->findChild<QLabel*>("host")->text() };
}

// Each machine key shows the PC keys that press it, as the host layout labels
// them; the Aircomp shows its own keyboard; the dialog fits a 1600 x 1000
// screen at scale 2.
TEST_F(MainWindowTest, TheKeyboardLayoutShowsThePcKeysOfTheLayout)
{
    struct Case {
        bool aircomp;
        const char* layout;
        int index;
        const char* legend;
        const char* host;
    } cases[] = {
        { false, "us", 22, "&\n6", "6" },
        { false, "us", 13, "F1", "Tab" },
        { false, "us", 14, "F2", "Caps" },
        { false, "us", 3, "INS\nbal", "\u2190 \u232B" },
        { false, "us", 2, "DEL\njobb", "\u2192" },
        { false, "us", 9, "SH", "=" },
        { false, "us", 10, "SH", "Shift" },
        { false, "us", 34, "Á", "Del" },
        { false, "us", 39, "É", "End" },
        { false, "us", 51, "Ö", "[" },
        { false, "hu", 51, "Ö", "Ő" },
        { false, "hu", 58, "Ü", "Í" },
        { false, "hu", 50, "Ó", "Ú" },
        { false, "hu", 16, "0", "0" },
        { false, "hu", 32, "^", "" }, // its place types 0 there, which presses the 0 key
        { false, "de", 32, "^", "^" },
        { false, "de", 51, "Ö", "Ü" },
        { true, "us", 26, "\"\n'", "'" },
        { true, "us", 15, "DEL\nEND", "End \u232B Del" },
        { true, "us", 61, "\u2193\n\u2191", "\u2191 \u2193" },
        { true, "us", 0, "SH", "Shift" },
    };
    for (const Case& c : cases) {
        std::unique_ptr<QDialog> dialog(
            makeKeyboardLayoutDialog(&window(), c.aircomp, KeyLabelsQt::forLayout(c.layout), false));
        const auto [legend, host] = keyCap(*dialog, c.index);
        EXPECT_EQ(legend, QString::fromUtf8(c.legend)) << c.layout << " " << c.index;
        EXPECT_EQ(host, QString::fromUtf8(c.host)) << c.layout << " " << c.index;
        EXPECT_EQ(dialog->windowTitle(),
            QString::fromUtf8(c.aircomp ? "Aircomp tasztatúra-kiosztás" : "HomeLab 4 tasztatúra-kiosztás"));
        const QSize size = dialog->sizeHint();
        EXPECT_LE(size.width(), 800) << "twice as wide fits 1600 pixels";
        EXPECT_LE(size.height(), 500);
    }
    std::unique_ptr<QDialog> homeLab(
        makeKeyboardLayoutDialog(&window(), false, KeyLabelsQt::forLayout("us"), false));
    EXPECT_EQ(homeLab->findChildren<QFrame*>(QRegularExpression("^[0-9]+$")).size(), 59)
        << "every key, space too";
}

TEST_F(MainWindowTest, FastLoadingItemTapeLampAndCounter)
{
    restartWithStatusBar();
    QAction* item = window().action(cmdFastTapeLoading);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isCheckable());
    EXPECT_TRUE(item->isChecked()) << "on unless turned off";
    EXPECT_TRUE(inMenu(item, "&Magnó"));
    item->trigger();
    EXPECT_EQ(app->settings().fastTapeLoading.value(), 0);
    EXPECT_FALSE(item->isChecked());

    const std::string path = (scratch / "lamp.wav").string();
    ASSERT_TRUE(machine.createTape(path));
    window().onCommand(cmdPlayRecord);
    VblankHook::runAll();
    LedGUI* lamp = LedGUI::at(0);
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->state(), LedGUI::red);
    EXPECT_EQ(app->statusWindow()->lampArea()->toolTip(), QString::fromUtf8("Magnó: felvétel"));
    EXPECT_EQ(app->statusWindow()->messageText(), QString::fromUtf8("Magnó: 00:00"));
    window().onCommand(cmdPlayRecord);
    VblankHook::runAll();
    EXPECT_EQ(lamp->state(), LedGUI::off);
    EXPECT_EQ(app->statusWindow()->lampArea()->toolTip(), QString::fromUtf8("Magnó: áll"));
    machine.closeTape();
}

// The status bar item builds and removes the bar while the machine runs; the
// speed figures go to the bar or to the title, and the tape shows at once.
TEST_F(MainWindowTest, TheStatusBarItemBuildsAndRemovesTheBar)
{
    QAction* item = window().action(cmdStatusBar);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked());
    EXPECT_TRUE(inMenu(item, "&Opciók"));
    EXPECT_EQ(app->statusWindow(), nullptr);
    const QSize plain = window().size();
    const std::string path = (scratch / "counter.wav").string();
    ASSERT_TRUE(machine.createTape(path));
    window().onCommand(cmdPlayRecord);
    VblankHook::runAll();

    item->trigger();
    StatusWindow* bar = app->statusWindow();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(StatusBar::instance(), bar);
    EXPECT_TRUE(item->isChecked());
    EXPECT_EQ(app->settings().statusBar.value(), 1);
    EXPECT_EQ(window().windowTitle().toStdString(), "Tumo! - HomeLab 4");
    EXPECT_EQ(bar->messageText(), QString::fromUtf8("Magnó: 00:00")) << "the counter before the next frame";
    ASSERT_NE(LedGUI::at(0), nullptr);
    EXPECT_EQ(LedGUI::at(0)->state(), LedGUI::red);
    app->sync().reporter(100, 50);
    EXPECT_EQ(bar->speedText().toStdString(), "100%/50");
    EXPECT_EQ(window().windowTitle().toStdString(), "Tumo! - HomeLab 4");
    QCoreApplication::processEvents();
    EXPECT_EQ(window().view().size(), QSize(512, 384));
    EXPECT_EQ(window().size(), plain + QSize(0, bar->sizeHint().height())) << "the window grew by the bar";

    window().onCommand(cmdPause);
    window().onCommand(cmdStatusBar);
    EXPECT_EQ(app->statusWindow(), nullptr);
    EXPECT_EQ(StatusBar::instance(), nullptr);
    EXPECT_EQ(window().findChild<QStatusBar*>(), nullptr);
    EXPECT_EQ(LedGUI::at(0), nullptr);
    EXPECT_EQ(window().windowTitle().toStdString(), "Tumo! - HomeLab 4 - (Pause)");
    window().onCommand(cmdPause);
    EXPECT_EQ(window().windowTitle().toStdString(), "Tumo! - HomeLab 4 - (Restart...)");
    app->sync().reporter(100, 50);
    EXPECT_EQ(window().windowTitle().toStdString(), "Tumo! - HomeLab 4 - 100% (50 fps)");
    EXPECT_EQ(window().size(), plain);
    EXPECT_EQ(app->typeText(QString::fromUtf8("\u20ac")), 1u) << "counted; the message is dropped";
    VblankHook::runAll();

    // Under the full-screen renderer the bar is built hidden, and shows after it.
    window().onCommand(cmdFullScreen);
    window().onCommand(cmdStatusBar);
    ASSERT_NE(app->statusWindow(), nullptr);
    EXPECT_FALSE(app->statusWindow()->isVisible());
    window().onCommand(cmdFullScreen);
    EXPECT_TRUE(app->statusWindow()->isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(window().size(), plain + QSize(0, app->statusWindow()->height()));
    // Removed under it: the window comes back without the bar's room.
    window().onCommand(cmdFullScreen);
    window().onCommand(cmdStatusBar);
    window().onCommand(cmdFullScreen);
    QCoreApplication::processEvents();
    EXPECT_EQ(window().size(), plain);
    window().onCommand(cmdStatusBar);
    window().onCommand(cmdPlayRecord);
    machine.closeTape();

    // The stretched picture keeps its aspect as the bar comes and goes.
    window().onCommand(cmdZoom2);
    for (bool on : { false, true }) {
        window().onCommand(cmdStatusBar);
        EXPECT_EQ(app->statusWindow() != nullptr, on);
        QCoreApplication::processEvents();
        EXPECT_NEAR(window().view().height() * 4, window().view().width() * 3, 4) << on;
    }

    // Stored: the next start builds the bar and checks the item.
    app.reset();
    int stored = 0;
    EXPECT_TRUE(store.readInt("StatusBar", stored));
    EXPECT_EQ(stored, 1);
    buildApplication();
    EXPECT_NE(app->statusWindow(), nullptr);
    EXPECT_TRUE(window().isChecked(cmdStatusBar));
}

TEST_F(MainWindowTest, PasteAndADroppedTextFileTypeAndCountWhatIsSkipped)
{
    restartWithStatusBar();
    QGuiApplication::clipboard()->setText(QString::fromUtf8("PRINT 6*7 €\n"));
    QAction* item = window().action(cmdPaste);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut(), QKeySequence("Ctrl+Shift+V"));
    item->trigger();
    EXPECT_EQ(app->statusWindow()->messageText(), QString::fromUtf8("Beillesztés: 1 karakter kihagyva"));

    const QString path = QString::fromStdString((scratch / "drop.bas").string());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("10 PRINT 1 \xE2\x82\xAC\xE2\x82\xAC\r\n");
    file.close();
    EXPECT_TRUE(window().onDropFiles({ path }));
    EXPECT_EQ(app->statusWindow()->messageText(), QString::fromUtf8("Beillesztés: 2 karakter kihagyva"));
    // A paste with nothing skipped takes the old count away.
    QGuiApplication::clipboard()->setText("PRINT 1\n");
    item->trigger();
    EXPECT_TRUE(app->statusWindow()->messageText().isEmpty());

    // It types at the maximum speed, and returns to the chosen one after.
    app->typingFrame();
    EXPECT_TRUE(app->sync().boosted(Sync::Boost::typing));
    EXPECT_FALSE(app->sync().limiting());
    for (int frame = 0; frame < 5000 && app->sync().boosted(); ++frame) {
        run.driver.frame(false);
        app->typingFrame();
    }
    EXPECT_FALSE(app->sync().boosted());
    EXPECT_TRUE(app->sync().limiting());
}

// The offscreen platform resizes no laid-out widget; the sizes themselves are
// checked under Xvfb.
TEST_F(MainWindowTest, ZoomSmoothScalingAndTheWindowSizeKept)
{
    const QSize picture(machine.outputWidth, machine.outputHeight);
    const QSize chrome = window().size() - window().view().size();
    window().onCommand(cmdZoom2);
    EXPECT_TRUE(window().isChecked(cmdScaledRenderer)) << "the zoom takes the scaled renderer";
    QCoreApplication::processEvents();
    EXPECT_EQ(window().size(), chrome + picture * 2) << "the window asked for twice the picture";
    auto* scaled = dynamic_cast<ScreenQtScaled*>(Screen::instance());
    ASSERT_NE(scaled, nullptr);
    EXPECT_FALSE(scaled->isSmooth());
    window().onCommand(cmdSmoothScaling);
    EXPECT_TRUE(scaled->isSmooth());
    EXPECT_TRUE(window().isChecked(cmdSmoothScaling));

    // The next start builds the window at the size it had, smooth.
    app.reset();
    (void)store.writeInt("WindowWidth", 900);
    (void)store.writeInt("WindowHeight", 700);
    buildApplication();
    EXPECT_EQ(window().size(), QSize(900, 700));
    scaled = dynamic_cast<ScreenQtScaled*>(Screen::instance());
    ASSERT_NE(scaled, nullptr);
    EXPECT_TRUE(scaled->isSmooth());
    EXPECT_TRUE(window().isChecked(cmdSmoothScaling));
}

// Every window renderer keeps its picture, so the machine draws only the rows
// that changed; a new renderer (another kind, the blur's depth) is drawn whole.
TEST_F(MainWindowTest, RenderersKeepThePictureAndANewOneIsDrawnWhole)
{
    std::vector<uint8_t> glyphs(2048);
    for (int at = 0; at < 2048; ++at)
        glyphs[static_cast<size_t>(at)] = static_cast<uint8_t>(machine.characterMemory().peek(at));
    // Counts on across the calls of drawFrames, so each step writes other cells and other letters
    // than the one before. Starting again at 0 would repeat the old contents, and a renderer that
    // drew nothing could pass.
    int frame = 0;
    // Lets the machine draw three frames, each changing a few cells, then paints the same screen
    // from nothing and compares the two byte by byte. A row wrongly taken as unchanged, or a new
    // renderer that was not drawn whole, shows up as a difference. A failed ASSERT leaves just
    // this lambda; the steps after it still run.
    auto drawFrames = [&](const char* step) {
        SCOPED_TRACE(step);
        Screen* screen = Screen::instance();
        ASSERT_NE(screen, nullptr);
        EXPECT_TRUE(screen->keepsBuffer());
        for (int k = 0; k < 3; ++k, ++frame) {
            // Changes a thin scatter of cells, so most of the picture must survive from the
            // previous frame. Frame 0 writes cells 0, 97, 194 and so on, with 'A' in cell 0 and
            // 'T' in cell 97, as 97 % 26 is 19; frame 1 uses steps of 98.
            for (int cell = 0; cell < 2048; cell += 97 + frame)
                machine.video().poke(cell, 'A' + (cell + frame) % 26);
            if (screen->depth() == 1)
                machine.renderMono();
            else
                machine.renderBytes();
            screen->present();
        }
        std::vector<uint8_t> cells(2048);
        for (int cell = 0; cell < 2048; ++cell)
            cells[static_cast<size_t>(cell)] = static_cast<uint8_t>(machine.video().peek(cell));
        // The picture is 512 pixels wide: at one bit a pixel that takes 64 bytes a row, at one
        // byte a pixel 512.
        const int rowBytes = screen->depth() == 1 ? 64 : 512;
        std::vector<uint8_t> whole(static_cast<size_t>(rowBytes) * 384);
        ASSERT_TRUE(
            paintGlyphs(homeLabGlyphGrid(cells, glyphs, machine.screenMode() != 0, !screen->scalesItself()),
                screen->depth(), whole, rowBytes));
        if (app->settings().compositeBlur.value())
            compositeBlur(whole, 384, 512);
        // A renderer that scales the picture itself gets the 256 rows unstretched, the others 384.
        // The expected picture was allocated for the larger case and is cut here, for example from
        // 64 * 384 = 24576 bytes to 64 * 256 = 16384.
        whole.resize(static_cast<size_t>(rowBytes) * (screen->scalesItself() ? 256 : 384));
        // The screen's buffer may be longer than the picture, so only as many bytes as the
        // expected picture has are compared.
        EXPECT_EQ(
            std::vector<uint8_t>(screen->buffer().begin(), screen->buffer().begin() + whole.size()), whole);
    };
    drawFrames("fixed");
    window().onCommand(cmdScaledRenderer);
    drawFrames("scaled");
    window().onCommand(cmdCompositeBlur);
    drawFrames("scaled, blur");
    window().onCommand(cmdCompositeBlur);
    drawFrames("scaled, blur off again");
    window().onCommand(cmdZoom2);
    QCoreApplication::processEvents();
    drawFrames("zoomed");
    window().onCommand(cmdFullScreen);
    EXPECT_EQ(Screen::instance()->rendererName(), "FullScreen");
    drawFrames("full screen");
    window().onCommand(cmdFullScreen);
    // Leaving full screen returns to the scaled renderer that the zoom had chosen, so this toggle
    // switches it off and ends at the fixed one.
    window().onCommand(cmdScaledRenderer);
    EXPECT_EQ(Screen::instance()->rendererName(), "Fixed");
    window().onCommand(cmdColumns32);
    drawFrames("fixed, 32 columns");
}

TEST_F(MainWindowTest, TheFileMenuNamesTheRecentFiles)
{
    for (int index = 0; index < RecentFiles::size; ++index)
        EXPECT_FALSE(window().action(cmdRecent1 + index)->isVisible()) << "none used yet";
    const QString path = QString::fromStdString((scratch / "recent.raw").string());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(100, '\x80'));
    file.close();
    answerFiles(path.toStdString());
    window().onCommand(cmdAttachTape);
    window().onEnterMenuLoop();
    QAction* first = window().action(cmdRecent1);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->text(), "&1 " + QFileInfo(path).fileName());
    EXPECT_EQ(first->toolTip(), QFileInfo(path).absolutePath()) << "the folder, the name being in the text";
    EXPECT_FALSE(window().action(cmdRecent1 + 1)->isVisible());
    machine.closeTape();
}

// A file dialog opens in the folder of the last file of its kind; a save
// dialog asks before replacing a file also when the name gets its default
// extension, and offers BMP, GIF and PNG for screenshots.
TEST_F(MainWindowTest, FileDialogsKeepTheirFolderAndAskBeforeReplacing)
{
    const QString folder = QString::fromStdString(scratch.path().string());
    const std::string tape = (scratch / "kept.raw").string();
    std::ofstream(tape, std::ios::binary) << std::string(100, '\x80');
    answerFiles(tape);
    window().onCommand(cmdAttachTape);
    EXPECT_EQ(window().dialogFolder("htp"), QFileInfo(folder).absoluteFilePath());
    EXPECT_TRUE(window().dialogFolder("hls").isEmpty()) << "another kind keeps its own";
    machine.closeTape();

    const std::string shot = (scratch / "shot.bmp").string();
    std::ofstream(shot) << "kept";
    window().fileAnswer = nullptr;
    bool asked = false;
    bool typed = false;
    QStringList filters;
    QString openedIn;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible())
                continue;
            if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                asked = true;
                box->reject();
                return;
            }
            if (auto* dialog = qobject_cast<QFileDialog*>(widget)) {
                if (typed) {
                    dialog->reject();
                    return;
                }
                filters = dialog->nameFilters();
                openedIn = dialog->directory().absolutePath();
                dialog->setDirectory(folder);
                typed = true;
                // From outside this timer, which does not fire again while
                // its call waits in the question the Return key brings up.
                if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) {
                    name->setText("shot");
                    QTimer::singleShot(0, name, [name] { QTest::keyClick(name, Qt::Key_Return); });
                }
                return;
            }
        }
    });
    answer.start(20);
    (void)store.writeText(pnScreenshotFolder, folder.toStdString());
    window().onCommand(cmdScreenshotAs);
    EXPECT_TRUE(typed);
    EXPECT_TRUE(asked) << "shot.bmp exists";
    EXPECT_EQ(filters.size(), 3) << filters.join(", ").toStdString();
    std::ifstream kept(shot);
    std::string content;
    kept >> content;
    EXPECT_EQ(content, "kept") << "No keeps the file";
}

TEST(TranslationTest, EveryMenuTextHasItsEnglish)
{
    qtApplication();
    QTranslator english;
    ASSERT_TRUE(english.load(":/i18n/tumo_en.qm"));
    // The Hungarian text itself is the lookup key, so changing a menu text without its translation
    // breaks the match, and translate() then returns an empty string. Entries without a text have
    // nothing to look up and are passed over.
    for (const MenuEntry& entry : menuTable()) {
        if (entry.text) {
            EXPECT_FALSE(english.translate("Menu", entry.text).isEmpty()) << entry.text;
        }
    }
    EXPECT_EQ(english.translate("Menu", "&Magnó"), "&Tape");
    EXPECT_EQ(english.translate("Dialog", "Kazettaállomány csatolása..."), "Attach a tape file...");
}

// The window built with the language the "Language" setting forces: English
// texts for the Hungarian ones, and the Hungarian source texts exactly.
class WindowLanguageTest : public ::testing::TestWithParam<bool> {
protected:
    WindowLanguageTest()
    {
        qtApplication();
        (void)store.writeText(pnLanguage, english() ? "en" : "hu");
        (void)store.writeInt(pnStatusBarOn, 1);
        translated = installLanguage(translator, qtOwn);
        keyboard.setHost(makeHostKeyboard(false, false, keys));
        app = std::make_unique<ApplicationGuiQt>(run.driver, keys);
    }
    static bool english() { return GetParam(); }
    // The Hungarian source text, or its English translation.
    static QString text(const char* hungarian, const char* inEnglish)
    {
        return QString::fromUtf8(english() ? inEnglish : hungarian);
    }
    MainWindow& window() { return app->window(); }

    test::ScratchFolder scratch { "language" };
    RepositoryMemory store { "Tumo!" };
    QTranslator translator; // removes itself when destroyed
    QTranslator qtOwn;
    bool translated = false;
    HostKeyState keys;
    BuiltRun run;
    HomeLab& machine = run.machine;
    KeyboardMerged& keyboard = run.driver.keyboard();
    std::unique_ptr<ApplicationGuiQt> app;
};

// A dialog's title, its labels' texts and its buttons' texts.
struct DialogTexts {
    QString title;
    QStringList labels;
    QStringList buttons;
};

// Gathers the texts in the order in which the widgets sit in the dialog, nested ones included. The
// tests compare whole lists, so reordering a dialog's labels or buttons fails them too. Labels
// with no text are left out.
DialogTexts textsOf(const QDialog& dialog)
{
    DialogTexts texts { dialog.windowTitle(), {}, {} };
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts.labels << label->text();
    for (const QPushButton* button : dialog.findChildren<QPushButton*>())
        texts.buttons << button->text();
    return texts;
}

TEST_P(WindowLanguageTest, TheDialogsShowTheirTextsInTheLanguage)
{
    EXPECT_EQ(translated, english());
    std::unique_ptr<QDialog> about(makeAboutDialog(&window()));
    DialogTexts texts = textsOf(*about);
    EXPECT_EQ(texts.title, text("A Tumo! programról...", "About Tumo!..."));
    // The program's version, the one the firmware's banner shows.
    const std::string version(firmware::version);
    EXPECT_EQ(texts.labels,
        QStringList({ text(("Tumo! - HomeLab 4 emulátor\n" + version + " verzió").c_str(),
                          ("Tumo! - HomeLab 4 emulator\nversion " + version).c_str()),
            "HomeLab 4 and Aircomp emulation for Linux desktops." }));
    EXPECT_EQ(texts.buttons, QStringList({ "&OK" }));

    std::unique_ptr<QDialog> layout(
        makeKeyboardLayoutDialog(&window(), false, KeyLabelsQt::forLayout("us"), false));
    texts = textsOf(*layout);
    EXPECT_EQ(texts.title, text("HomeLab 4 tasztatúra-kiosztás", "HomeLab 4 keyboard layout"));
    EXPECT_TRUE(texts.labels.contains("SPACE")) << "the machine's key legends stay";
    EXPECT_TRUE(texts.buttons.contains("&OK"));

    std::unique_ptr<QDialog> log(makeLogDialog(&window()));
    EXPECT_EQ(log->windowTitle(), "Log");

    TapeHeadDlg head(&window(), *machine.tapeDevice());
    texts = textsOf(head);
    EXPECT_EQ(texts.title, text("Magnófej beállítása", "Tape head setting"));
    EXPECT_EQ(texts.labels,
        QStringList({ text(
            "Itt állítható be a beolvasott WAV minta komparálási szintje. A beállított értékhez "
            "képest detektálja a magnóemulációs programrész a bemenet fel és lefutó éleit. Az "
            "alapérték 0, változtatni akkor érdemes, ha a minta nagyon túlvezérelt és/vagy zajos.",
            "Here you set the comparison level for the WAV samples read. The tape emulation detects the "
            "rising "
            "and falling edges of its input against the value set. The default is 0; change it only when the "
            "recording is heavily overdriven and/or noisy.") }));
    EXPECT_EQ(texts.buttons, QStringList({ "&OK", "&Cancel" }));
}

TEST_P(WindowLanguageTest, TheMenuAndTheStatusBarInTheLanguage)
{
    const QList<QAction*> bar = window().menuBar()->actions();
    ASSERT_EQ(bar.size(), 5);
    EXPECT_EQ(bar[0]->text(), "&File");
    EXPECT_EQ(bar[2]->text(), text("&Magnó", "&Tape"));

    // The front end's own message, a count in a plural pattern.
    EXPECT_EQ(app->typeText(QString::fromUtf8("a\u20ACb")), 1u);
    EXPECT_EQ(app->statusWindow()->messageText(),
        text("Beillesztés: 1 karakter kihagyva", "Paste: 1 character skipped"));
    // A second message with another number, since English changes the noun after 1 while the
    // Hungarian noun stays the same.
    app->typeText(QString::fromUtf8("\u20AC\u20AC"));
    EXPECT_EQ(app->statusWindow()->messageText(),
        text("Beillesztés: 2 karakter kihagyva", "Paste: 2 characters skipped"));

    // The shell's message, made without Qt: the tape counter.
    const std::string tape = (scratch / "p.htp").string();
    // The length is given because the text contains zero bytes; without it the string would end at
    // the first of them.
    std::ofstream(tape, std::ios::binary) << std::string("\x01\x00\x00\xA5P\x00", 6);
    ASSERT_TRUE(machine.attachTape(tape));
    VblankHook::runAll();
    EXPECT_EQ(app->statusWindow()->messageText(), text("Magnó: 0 bájt", "Tape: 0 bytes"));
    machine.closeTape();
}

// Qt's own texts, those of its file dialogs and standard buttons, follow the
// window's language where the system has Qt's Hungarian catalogue.
TEST_P(WindowLanguageTest, QtsOwnTextsInTheLanguage)
{
    if (!english() && qtOwn.isEmpty())
        GTEST_SKIP() << "Qt's Hungarian catalogue (qt6-translations-l10n) is not installed";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), text("Mégse", "Cancel"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:"), text("Fájl &neve:", "File &name:"));
}

TEST_P(WindowLanguageTest, AMessageBoxStaysInItsEnglish)
{
    QString shown;
    QString title;
    // The box runs modal; it is read and closed from inside its own loop.
    QTimer::singleShot(0, [&] {
        // Runs inside the box's own event loop, while the command below is still waiting for it.
        // The texts are copied out before accept(), because the box may be gone once the command
        // returns.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                shown = box->text();
                title = box->windowTitle();
                box->accept();
            }
    });
    window().onCommand(cmdDriveTwo);
    EXPECT_EQ(shown, "No drive emulation enabled.");
    EXPECT_EQ(title, "Error!");
}

// Runs each test of the fixture twice, and turns the parameter into a readable ending for the
// test's name in place of 0 and 1.
INSTANTIATE_TEST_SUITE_P(Languages, WindowLanguageTest, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& language) { return language.param ? "English" : "Hungarian"; });

TEST_F(MainWindowTest, TapeHeadDialogValues)
{
    Tape* tape = machine.tapeDevice();
    ASSERT_NE(tape, nullptr);
    // The dialog shows the level as its distance from 128, the middle of a byte: 200 appears as
    // 72, and 40 on the slider comes back as 40 + 128 = 168.
    tape->setLevel(200);
    {
        TapeHeadDlg dialog(&window(), *tape);
        EXPECT_EQ(dialog.slider()->value(), 72);
        EXPECT_EQ(dialog.edit()->text().toStdString(), "72");
        dialog.slider()->setValue(40);
        EXPECT_EQ(dialog.edit()->text().toStdString(), "40");
        dialog.accept();
    }
    EXPECT_EQ(tape->level(), 168);
    {
        TapeHeadDlg dialog(&window(), *tape);
        // Beyond what a level can hold, and then cancelled: neither the number nor a limited form
        // of it may reach the tape.
        dialog.edit()->setText("300");
        dialog.reject();
    }
    EXPECT_EQ(tape->level(), 168) << "Cancel keeps the level";
}

TEST_F(MainWindowTest, KeyEventsReachTheMatrix)
{
    const int indexA = matrixIndex(HostKey::A);
    ASSERT_GE(indexA, 0);
    // X11 key code 38 is the key labelled A on a US keyboard.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0, 0, "a");
    QApplication::sendEvent(&window(), &press);
    EXPECT_EQ(keyboard.isPressed(indexA), 1);
    // The last argument marks the event as auto-repeat. Such releases arrive while the key is
    // still held down, and passing them on would make the machine see a key that flickers.
    QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, 38, 0, 0, "a", true);
    QApplication::sendEvent(&window(), &repeat);
    EXPECT_EQ(keyboard.isPressed(indexA), 1) << "auto-repeat releases are dropped";
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, 38, 0, 0, "a");
    QApplication::sendEvent(&window(), &release);
    // A release does not take effect at once, since a key is held for a minimum time. Flushing
    // with a time that far ahead lets the release through without making the test wait.
    window().keyMap().flush(window().keyTime() + KeyMapQt::holdMs);
    EXPECT_EQ(keyboard.isPressed(indexA), 0);
}

// The times are passed in, so the whole sequence runs without waiting. The first tap lasts 10 ms
// but is held for 80, from 1000 to 1080; then the key stays up for 40 ms, so that the second
// letter counts as a new press, and is held again from 1120 to 1200.
TEST(KeyMapTest, QuickTapsAreHeldLongEnoughForTheFirmware)
{
    qtApplication();
    HostKeyState state;
    KeyMapQt map(state);
    auto event = [](QEvent::Type type) { return QKeyEvent(type, Qt::Key_L, Qt::NoModifier, 46, 0, 0, "l"); };
    map.press(event(QEvent::KeyPress), 1000);
    map.release(event(QEvent::KeyRelease), 1010);
    map.press(event(QEvent::KeyPress), 1020); // a double letter typed fast
    map.release(event(QEvent::KeyRelease), 1030);
    map.flush(1079);
    EXPECT_TRUE(state.isDown(HostKey::L));
    map.flush(1080);
    EXPECT_FALSE(state.isDown(HostKey::L));
    map.flush(1119);
    EXPECT_FALSE(state.isDown(HostKey::L)) << "a gap before the second press";
    map.flush(1120);
    EXPECT_TRUE(state.isDown(HostKey::L));
    map.flush(1200);
    EXPECT_FALSE(state.isDown(HostKey::L));
    // Both taps have been played out in full, so nothing may be left waiting for a later flush.
    EXPECT_FALSE(map.pending());
}

TEST(KeyMapTest, LettersByLabelOthersByPosition)
{
    HostKeyState state;
    KeyMapQt map(state);
    // German and Hungarian QWERTZ: the key at the US Y position is labelled Z.
    EXPECT_EQ(map.map(Qt::Key_Z, 29), HostKey::Z);
    // The counterpart of the line above: the key at the US Z position is labelled Y, and the label
    // wins over the position for letters.
    EXPECT_EQ(map.map(Qt::Key_Y, 52), HostKey::Y);
    // Hungarian: the key left of 1 types 0; shifted, it still names that digit.
    EXPECT_EQ(map.map(Qt::Key_0, 49), HostKey::Digit0);
    // Works only because the line before taught the map that code 49 carries the label 0. The
    // order of these calls is part of the test: once the labels are forgotten, the same event
    // falls back to the key's US position, Grave.
    EXPECT_EQ(map.map(Qt::Key_section, 49), HostKey::Digit0);
    map.layoutChanged();
    EXPECT_EQ(map.map(Qt::Key_section, 49), HostKey::Grave) << "a layout change forgets the labels";
    // US: shifted 1 is still the 1 key; the OEM keys by position.
    EXPECT_EQ(map.map(Qt::Key_Exclam, 10), HostKey::Digit1);
    EXPECT_EQ(map.map(Qt::Key_Odiaeresis, 47), HostKey::Semicolon);
    EXPECT_EQ(map.map(Qt::Key_Less, 94), HostKey::IntlBackslash);
    EXPECT_EQ(map.map(Qt::Key_F1, 67), HostKey::F1);
}

TEST(ConsoleQtTest, ReadLineWaitsForEnterAndEndsWhenClosed)
{
    qtApplication();
    ConsoleQt console;
    console.open();
    // readLine() blocks in an event loop of its own, so the typing has to be scheduled before the
    // call and happens during it.
    QTimer::singleShot(10, [&] {
        console.input()->setText("r");
        QTest::keyClick(console.input(), Qt::Key_Return);
    });
    std::string line;
    ASSERT_TRUE(console.readLine(line));
    EXPECT_EQ(line, "r\n");
    console.print("%d%%\n", 5);
    EXPECT_TRUE(console.output()->toPlainText().contains("5%"));
    // Closing the window must end the wait as well. The false result tells the caller that there
    // is no line, so a closed console cannot leave the program waiting for ever.
    QTimer::singleShot(10, [&] { console.window()->close(); });
    EXPECT_FALSE(console.readLine(line));
    console.close();
}

// The menu's recording of a run, with typing, a memory setup changed and a
// Reset, replays in the window to the machine the run ended with; Step back
// (F8) goes back a second and Jump back to a kept second chosen from a list.
TEST_F(MainWindowTest, TheMenuRecordsReplaysAndStepsBack)
{
    QAction* back = window().action(cmdStepBack);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->shortcut(), QKeySequence("F8"));
    EXPECT_TRUE(inMenu(back, "&Gép"));
    EXPECT_TRUE(inMenu(window().action(cmdReplay), "&File"));
    EXPECT_TRUE(window().isChecked(cmdHistory)) << "the window keeps its history";
    auto frames = [&](int count) {
        for (int frame = 0; frame < count; ++frame)
            run.driver.frame(false);
    };
    auto state = [&] { return test::machinePart(machine); };
    frames(20);
    const std::string recording = (scratch / "menu.tmr").string();
    answerFiles(recording);
    window().onCommand(cmdRecordStart);
    EXPECT_TRUE(run.driver.isRecording());
    run.driver.paste(U"10 PRINT 7\n");
    frames(120);
    window().onCommand(cmdMemory16k);
    frames(30);
    window().onCommand(cmdReset);
    frames(30);
    run.driver.paste(U"PRINT 8\n");
    frames(100);
    window().onCommand(cmdRecordStop);
    EXPECT_FALSE(run.driver.isRecording());
    EXPECT_TRUE(messages.empty()) << messages.front();
    const std::vector<uint8_t> ended = state();
    ASSERT_EQ(machine.memorySetup(), HomeLab::setup16k);

    window().onCommand(cmdReplay);
    ASSERT_TRUE(run.driver.isReplaying());
    EXPECT_EQ(machine.memorySetup(), HomeLab::setup64k) << "the recording's start";
    for (int frame = 0; frame < 1000 && run.driver.isReplaying(); ++frame)
        run.driver.frame(false);
    EXPECT_EQ(run.driver.replayFailure(), "");
    EXPECT_TRUE(state() == ended) << "the replay ends as the run did";

    const int now = run.driver.frameCount();
    back->trigger();
    EXPECT_EQ(run.driver.frameCount(), now - 50);
    const std::vector<int> kept = run.driver.keptFrames();
    ASSERT_GE(kept.size(), 3u);
    std::vector<std::string> offered;
    window().chooseAnswer = [&](const std::vector<std::string>& items) {
        offered = items;
        return 2;
    };
    window().onCommand(cmdJumpBack);
    EXPECT_EQ(run.driver.frameCount(), kept[2]);
    ASSERT_EQ(offered.size(), kept.size());
    EXPECT_EQ(offered.front(), "1 másodperccel ezelőtt");

    window().onCommand(cmdHistory);
    EXPECT_FALSE(run.driver.keepsHistory());
    EXPECT_EQ(run.driver.settings().history.value(), 0);
    back->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.front(), "the run keeps no history");
}

// The console delivers lines as the terminal's does: one that fits whole, one
// too long as one character more than a line holds, so that the monitor can
// refuse it whole instead of running what is left of it.
TEST(ConsoleQtTest, AnOverlongLineArrivesTooLong)
{
    qtApplication();
    ConsoleQt console;
    console.open();
    const struct {
        size_t typed;
        size_t delivered;
    } cases[] = { { 253, 254 }, { Console::maxLineLength - 1, Console::maxLineLength },
        { Console::maxLineLength, Console::maxLineLength + 1 }, { 300, Console::maxLineLength + 1 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string typed(c.typed, 'x');
        QTimer::singleShot(0, [&] {
            console.input()->setText(QString::fromStdString(typed));
            QTest::keyClick(console.input(), Qt::Key_Return);
        });
        std::string line;
        ASSERT_TRUE(console.readLine(line));
        EXPECT_EQ(line.size(), c.delivered);
        EXPECT_EQ(line, (typed + "\n").substr(0, c.delivered));
    }
    console.close();
}

} // namespace
} // namespace tumo
