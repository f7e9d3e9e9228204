// The desktop front end's application: it builds the main window, the status
// bar, the renderer and the sound driver, runs the main loop (one frame, then
// the window system's pending events), and is the program's desktop entry.
#pragma once

#include "app/Application.h"
#include "app/Commands.h"
#include "app/Sync.h"
#include "app/qt/MainWindow.h"
#include "app/qt/StatusWindow.h"
#include "machines/HostKeyState.h"
#include "machines/KeyboardMerged.h"
#include "machines/KeyboardTypist.h"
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
class SoundDriverWav;
struct RunOptions;

class ApplicationGuiQt final : public Application, public SoundDriverSdlHost {
public:
    // machine and keyboard outlive the application.
    ApplicationGuiQt(
        HomeLab& machine, KeyboardMerged& keyboard, HostKeyState& keys, const RunOptions* script);
    ~ApplicationGuiQt() override;

    int run() override;

    void setScreenRenderer(int type);
    void setSoundDriver(int kind);
    // Builds the status bar (hidden under the full-screen renderer) or removes it.
    void showStatusBar(bool on);
    // The sound as the machine's state asks: heard while it runs at its speed.
    void followSound() { soundFollowsPacing(isRunning(), *synchroniser, false); }
    // A scripted run that ends by itself (--frames, --until-text): nobody is
    // there to answer a message box.
    bool endsByItself() const;

    MainWindow& window() { return *mainWindow; }
    Sync& sync() { return *synchroniser; }
    ShellSettings& settings() { return shell; }
    HomeLab& machine() { return emulated; }
    KeyboardMerged& keyboard() { return merged; }
    HostKeyState& hostKeys() { return host; }
    StatusWindow* statusWindow() const { return status; }
    // Types text into the machine (paste, a dropped text file); characters the
    // machine has no key for are skipped, counted in the status bar, and returned.
    size_t typeText(const QString& text);
    // One frame's typing: the keys the window holds back, the typist's
    // strokes, and the maximum speed while the typist types.
    void typingFrame();
    // The WAV file a scripted run writes the sound to in place of the device
    // driver (--audio-wav); null otherwise.
    SoundDriverWav* soundFile() const { return wavFile.get(); }
    // The exit status a script asks for (--until-text that never matched).
    int scriptStatus = 0;

    // SoundDriverSdlHost
    bool inBackground() override { return !active; }
    bool alwaysOnTop() override { return shell.alwaysOnTop.value() != 0; }
    void reportError(const char* message) override;

private:
    void scriptFrame();
    void firstZoom();

    HomeLab& emulated;
    KeyboardMerged& merged;
    HostKeyState& host;
    const RunOptions* script;
    ShellSettings shell;
    SyncClockSteady clock;
    std::unique_ptr<Sync> synchroniser;
    std::unique_ptr<MainWindow> mainWindow;
    StatusWindow* status = nullptr;
    std::unique_ptr<LedGUIQt> lamp;
    std::unique_ptr<Screen> renderer;
    std::unique_ptr<SoundDriver> driver;
    std::unique_ptr<SoundDriverWav> wavFile;
    std::unique_ptr<class KeyboardTypist> typist;
    std::unique_ptr<TapeWatch> tapeWatch;
    bool soundErrorShown = false;
    std::string skipMessage; // the paste's last count of skipped characters
    long frames = 0;
    QRect windowed; // the window's place (its frame's) and size before full screen
};

// Installs the English translation when the "Language" setting or the locale
// asks for it (see wantsEnglish); otherwise Qt's own Hungarian texts, when
// installed, into qtOwn. Both must outlive their use. False when the texts
// stay Hungarian.
bool installLanguage(QTranslator& english, QTranslator& qtOwn);

// The settings store: the user's, or the INI file named (empty: none named).
std::unique_ptr<Repository> openRegistry(const std::string& file);

// The desktop program over the parsed command line; returns the exit status.
// Without a display it says to use --headless and returns 2.
int runDesktop(const RunOptions& options, int argc, char** argv);

} // namespace tumo
