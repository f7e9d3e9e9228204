// The desktop front end's application: it builds the main window, the status
// bar, the renderer and the sound driver, runs the main loop (one frame, then
// the window system's pending events), and is the program's desktop entry.
#pragma once

#include "app/Application.h"
#include "app/Commands.h"
#include "app/RunDriver.h"
#include "app/Sync.h"
#include "app/qt/MainWindow.h"
#include "app/qt/StatusWindow.h"
#include "machines/HostKeyState.h"
#include "machines/KeyboardMerged.h"
#include "sound/sdl/SoundDriverSdl.h"
#include "video/Screen.h"

#include <QRect>
#include <QString>

#include <memory>
#include <string>

class QTranslator;

namespace tumo {

class HomeLab;
class Repository;
class TapeWatch;

class ApplicationGuiQt final : public Application, public SoundDriverSdlHost {
public:
    // The run's driver, built, and the host keys outlive the application.
    ApplicationGuiQt(RunDriver& run, HostKeyState& keys);
    ~ApplicationGuiQt() override;

    // The main loop: the run's frames at the synchroniser's pace, each
    // followed by the frame hooks and the window system's events, until the
    // window closes or the run says it is over.
    int run() override;

    void setScreenRenderer(int type);
    void setSoundDriver(int kind);
    // Builds the status bar (hidden under the full-screen renderer) or removes it.
    void showStatusBar(bool on);
    // A scripted run that ends by itself (--frames, --until-text): nobody is
    // there to answer a message box.
    bool endsByItself() const { return driver.endsByItself(); }

    MainWindow& window() { return *mainWindow; }
    Sync& sync() { return *synchroniser; }
    ShellSettings& settings() { return shell; }
    MachineSettings& machineSettings() { return driver.settings(); }
    HomeLab& machine() { return driver.machine(); }
    RunDriver& runDriver() { return driver; }
    KeyboardMerged& keyboard() { return driver.keyboard(); }
    HostKeyState& hostKeys() { return host; }
    StatusWindow* statusWindow() const { return status; }
    // Types text into the machine (paste, a dropped text file); characters the
    // machine has no key for are skipped, counted in the status bar, and returned.
    size_t typeText(const QString& text);
    // One frame's typing: the keys the window holds back, and the maximum
    // speed while the typist types.
    void typingFrame();
    // The sound as the machine's state asks: heard while it runs at its speed.
    void followSound() { soundFollowsPacing(isRunning(), *synchroniser, false); }

    // SoundDriverSdlHost
    bool inBackground() override { return !active; }
    bool alwaysOnTop() override { return shell.alwaysOnTop.value() != 0; }

private:
    // A sound device that does not start says why, once.
    void noteSoundFailure(const Result& started);
    void firstZoom();

    RunDriver& driver;
    HostKeyState& host;
    ShellSettings shell;
    SyncClockSteady clock;
    std::unique_ptr<Sync> synchroniser;
    std::unique_ptr<MainWindow> mainWindow;
    StatusWindow* status = nullptr;
    std::unique_ptr<LedGUIQt> lamp;
    std::unique_ptr<Screen> renderer;
    std::unique_ptr<SoundDriver> soundDriver;
    std::unique_ptr<TapeWatch> tapeWatch;
    bool soundErrorShown = false;
    std::string soundNotice; // why there is no sound, while there is none
    std::string skipMessage; // the paste's last count of skipped characters
    QRect windowed; // the window's place (its frame's) and size before full screen
};

// Installs the English translation when the "Language" setting or the locale
// asks for it (see wantsEnglish); otherwise Qt's own Hungarian texts, when
// installed, into qtOwn. Both must outlive their use. False when the texts
// stay Hungarian.
bool installLanguage(QTranslator& english, QTranslator& qtOwn);

// The settings store: the user's, or the INI file named (empty: none named);
// null, with the reason in opened, for a file that is not the program's.
std::unique_ptr<Repository> openRegistry(const std::string& file, Result& opened);

// The desktop program over the parsed command line; returns the exit status.
// Without a display it says to use --headless and returns 2.
int runDesktop(const RunOptions& options, int argc, char** argv);
// The window's run, with Qt's application open.
int runWindow(const RunOptions& options);
// A start from the desktop whose file did not open says why in a box (when
// there is a display to show it on).
void showStartFailure(const std::string& line, int argc, char** argv);

} // namespace tumo
