// The menu commands: their numbers, the menu as one table, and the handler that
// carries every command out. The handler knows no window: what needs one (file
// and message dialogs, check marks, the renderer, the sound driver, the monitor's
// console) it asks of a CommandHost, which the desktop front end implements and
// the tests fake.
#pragma once

#include "app/MachineSettings.h"
#include "app/RecentFiles.h"
#include "config/Properties.h"
#include "core/Result.h"
#include "machines/KeyboardMerged.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tumo {

class Application;
class RunDriver;
class Sync;
class Tape;

enum Command : int {
    cmdMemory64k = 134,
    cmdMemory32k = 136,
    cmdMemory16k = 137,
    cmdMemory8k = 138,
    cmdMemory6k = 139,
    cmdMemory4k = 140,
    cmdExit = 200,
    cmdScreenshotBmp = 201,
    cmdScreenshotAs = 202,
    cmdSnapshotLoad = 203,
    cmdSnapshotSave = 204,
    cmdMemoryDump = 205,
    cmdAutostart = 206,
    cmdMemoryLoad = 207,
    cmdScreenshotGif = 208,
    cmdRecent1 = 209, // to cmdRecent5: the recent files, newest first
    cmdRecent5 = 213,
    cmdRecordStart = 214,
    cmdRecordStop = 215,
    cmdReplay = 216,
    cmdPause = 300,
    cmdReset = 301,
    cmdRestartToo = 302,
    cmdRestart = 303,
    cmdMonitor = 304,
    cmdResetCpu = 305,
    cmdFrameStep = 306,
    cmdPaste = 307,
    cmdStepBack = 308,
    cmdJumpBack = 309,
    cmdHistory = 310,
    cmdPlayRecord = 400,
    cmdRewind = 401,
    cmdCreateTape = 402,
    cmdCloseTape = 403,
    cmdAttachTape = 404,
    cmdTapeHead = 405,
    cmdFastTapeLoading = 406,
    cmdSoundOff = 500,
    cmdSymbolicKeyboard = 503,
    cmdSpeedMaximum = 510,
    cmdSpeed20 = 511,
    cmdSpeed50 = 512,
    cmdSpeed100 = 513,
    cmdSpeed200 = 514,
    cmdSpeed500 = 515,
    cmdWarp = 516,
    cmdCompositeBlur = 520,
    cmdScaledRenderer = 521,
    cmdFullScreen = 522,
    cmdVblankSync = 523,
    cmdAlwaysOnTop = 524,
    cmdZoom1 = 525,
    cmdZoom2 = 526,
    cmdZoom3 = 527,
    cmdSmoothScaling = 528,
    cmdStatusBar = 529,
    cmdAbout = 600,
    cmdKeyboardLayout = 601,
    cmdLog = 602,
    cmdDriveOne = 901,
    cmdDriveTwo = 902,
    cmdColumns32 = 40004,
    cmdSystemRomLoad = 40006,
    cmdSystemRomRestore = 40007,
    cmdCharRomLoad = 40008,
    cmdCharRomRestore = 40009,
};

// How an item is checked: not at all, on its own, or as one of a group of
// which at most one is checked.
enum class MenuCheck : uint8_t { none, toggle, speedGroup, memoryGroup, zoomGroup };

// One line of the menu; text is a source text of the "Menu" context. Depth 0 opens a menu of the bar, a
// larger depth an item (or a submenu, when command is 0) inside the last menu one level up; a null text is a
// separator. keys: the shortcuts, separated by ";", in the form "Alt+F2"; an entry of depth -1 is a shortcut
// with no menu item.
struct MenuEntry {
    int depth;
    const char* text;
    int command;
    const char* keys;
    MenuCheck check;
};

std::span<const MenuEntry> menuTable();

// The renderers the "ScreenRenderer" setting selects.
enum ScreenRendererType : int { rendererFixed = 0, rendererScaled = 1, rendererFullScreen = 2 };

// The settings of the desktop shell, built once the settings store exists.
struct ShellSettings {
    PropInt<pnGrayScaleBlur, 0> compositeBlur;
    PropInt<pnScreenRenderer, 0> screenRenderer;
    PropInt<pnVblankSync, 0> vblankSync;
    PropInt<pnWindowAlwaysOnTop, 0> alwaysOnTop;
    PropInt<pnStatusBarOn, 0> statusBar;
    PropInt<pnSoundDriver, 1> soundDriver;
    // Maximum speed while a signal tape loads; the tape's place in the status bar.
    PropInt<pnFastTapeLoading, 1> fastTapeLoading;
    PropInt<pnTapeCounter, 1> tapeCounter;
    // The scaled renderer: bilinear scaling; the window's size (0: as built).
    PropInt<pnSmoothScaling, 0> smoothScaling;
    PropInt<pnWindowWidth, 0> windowWidth;
    PropInt<pnWindowHeight, 0> windowHeight;
    // The symbolic keyboard instead of the positional one.
    PropInt<pnSymbolicKeyboard, 0> symbolicKeyboard;
    // The renderer full screen returns to, kept so that a run ended in full
    // screen starts in it and can still leave it.
    PropInt<pnWindowedRenderer, 0> windowedRenderer;
    // The zoom factor the first start chose (0: not chosen yet).
    PropInt<pnWindowZoom, 0> windowZoom;
};

// Commands that change the machine or its devices, refused while the monitor
// holds the machine: the monitor runs inside one of the processor's memory
// accesses, and these would destroy what it is inside of.
bool changesMachine(int command);

// Commands that only the HomeLab 4 has the devices for (its memory setups,
// columns and snapshots); on the Aircomp they do nothing and are greyed.
bool homeLabOnly(int command);

// The save dialog's default extension: a path whose file name has no "." gets
// the entry of extensions (three-letter words separated by spaces) at the
// dialog's filter index, counting from 1; the last entry serves a larger index.
std::string withDefaultExtension(std::string path, std::string_view extensions, int filterIndex);

// The tape head dialog's figure for a comparator level (its offset from 128,
// signed), and the level for the figure typed into it (0 when it is no number;
// larger numbers wrap).
int tapeHeadOffset(uint8_t level);
uint8_t tapeHeadLevel(std::string_view typed);

enum class MessageIcon { warning, error };

class CommandHost {
public:
    virtual ~CommandHost() = default;
    // An open or save dialog; filter entries separated by ";;". title and
    // filter are source texts of the "Dialog" context, shown translated. False
    // when cancelled or no name was chosen. A save dialog's name has its
    // default extension already.
    virtual bool fileDialog(bool save, std::string_view extensions, std::string_view title,
        std::string_view filter, std::string& path)
        = 0;
    virtual bool isChecked(int command) const = 0;
    virtual void setChecked(int command, bool on) = 0;
    // text and title: source texts of the "Message" context, shown translated
    // (a text the translation lacks, such as a device's own reason, as it is).
    // owned: over the main window (else a window of its own).
    virtual void messageBox(std::string_view text, std::string_view title, MessageIcon icon, bool owned) = 0;
    virtual void setTitle(const std::string& title) = 0;
    // The tape attached now is the file path (empty: none).
    virtual void tapeChanged(const std::string&) { }
    virtual void closeWindow() = 0;
    virtual void setScreenRenderer(int type) = 0;
    virtual void setSoundDriver(int kind) = 0;
    virtual void setAlwaysOnTop(bool on) = 0;
    // Builds or removes the status bar.
    virtual void showStatusBar(bool on) = 0;
    // The about box, the keyboard layout and the log (600, 601, 602).
    virtual void showDialog(int command) = 0;
    virtual void tapeHeadDialog(Tape& tape) = 0;
    // Runs the monitor until the user leaves it.
    virtual void runMonitor() = 0;
    // A list to choose one line of (title and label source texts of the
    // "Dialog" context; the items as they are): its index, or -1 when cancelled.
    virtual int chooseItem(std::string_view, std::string_view, const std::vector<std::string>&) { return -1; }
};

// Carries out menu commands between frames. Every command ends by restarting
// the synchroniser's timing, so time spent in menus and dialogs is neither
// caught up nor reported as slowness.
class CommandHandler {
public:
    CommandHandler(CommandHost& host, Application& application, Sync& sync, ShellSettings& settings,
        MachineSettings& machineSettings, KeyboardMerged& keyboard, const HostKeyState& keys);

    int onCommand(int command);
    // The commands of the machine: memory, columns, ROMs, keyboard, snapshots.
    int handleMachineCommand(int command);
    // Pauses or resumes; sets the title and check mark, pauses or resumes the sound.
    bool togglePause();
    // A dropped file: autostarted, as the first of several. A file that does
    // not load says why in a message box.
    bool dropFile(const std::string& path);
    // The run whose history, recordings and frames the commands work on.
    void setRun(RunDriver* driver) { run = driver; }
    // The monitor holds the machine: the commands that change it are refused.
    void setMachineHeld(bool held) { machineHeld = held; }
    bool isMachineHeld() const { return machineHeld; }
    bool isFullScreen() const { return fullScreen; }
    // The start-up built the full-screen renderer (the last run ended in it):
    // the toggle leaves it for the renderer the window had before.
    void startedFullScreen();
    RecentFiles& recentFiles() { return recent; }

private:
    void speedCommand(int command);
    void warpCommand();
    void soundOffCommand();
    void statusBarCommand();
    void numberedScreenshot(bool gif);
    // A file saved says where in the status bar.
    void sayWhereSaved(const std::string& path);
    void screenshotAs();
    void openRecent(int index);
    void historyCommand(int command);
    void recordingCommand(int command);
    // Whether result is a success; a failure is shown in a message box as
    // "what 'path': reason".
    bool succeeded(const Result& result, const char* what, const std::string& path);
    // Writes the recording of the tape in the recorder before it goes.
    void finishTape();

    CommandHost& host;
    Application& application;
    Sync& sync;
    ShellSettings& settings;
    MachineSettings& machineSettings;
    KeyboardMerged& keyboard;
    const HostKeyState& keys;
    RunDriver* run = nullptr;
    bool machineHeld = false;
    bool fullScreen = false;
    RecentFiles recent;
};

} // namespace tumo
