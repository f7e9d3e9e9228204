// The desktop front end: the main window with the menu and the status bar, the
// main loop that runs one frame, then the window system's pending events, and
// the start-up and shut-down around them.
#pragma once

#include "app/Application.h"
#include "app/Commands.h"
#include "app/StatusBar.h"
#include "app/Sync.h"
#include "app/qt/KeyMapQt.h"
#include "machines/Keyboard.h"
#include "sound/sdl/SoundDriverSdl.h"
#include "video/Screen.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

#include <map>
#include <memory>

class QTranslator;

namespace tumo {

class ApplicationGuiQt;
class HomeLab;
class Monitor;
class Repository;
class TapeWatch;
class ScreenView;
class SoundDriverWav;
struct HeadlessOptions;

// The status bar: the speed figures in a part 70 pixels wide, the lamps in the
// next 70, the messages in the rest.
class StatusWindow final : public QStatusBar, public StatusBar {
public:
    explicit StatusWindow(QWidget* parent);
    void setText(std::string_view text) override;
    void setSpeedText(std::string_view text) override;
    QString messageText() const { return message->text(); }
    QString speedText() const { return speed->text(); }
    QWidget* lampArea() const { return lamps; }

private:
    QLabel* speed;
    QWidget* lamps;
    QLabel* message;
};

// A lamp painted on the status bar's lamp part: 13 pixels wide, half the bar's
// height, sunken, at x = 80 + 35 x index from the bar's left edge.
class LedGUIQt final : public LedGUI {
public:
    LedGUIQt(StatusWindow& bar, int index);
    void draw(int state) override;
    void setState(int state) override;
    // Paints the lamp in its state with a painter on the lamp part.
    void paint(class QPainter& painter) const;

private:
    StatusWindow& bar;
};

class MainWindow final : public QMainWindow, public CommandHost {
public:
    MainWindow(ApplicationGuiQt& application, int width, int height);
    ~MainWindow() override;

    int onCommand(int command);
    QAction* action(int command) const;
    ScreenView& view() const { return *screenView; }
    KeyMapQt& keyMap() { return keys; }
    // The key map's clock, in milliseconds.
    int64_t keyTime() const { return keyClock.elapsed(); }
    Monitor& monitor() { return *monitorObject; }
    // The monitor holds the machine (or lets it go).
    void setMachineHeld(bool held);
    // Tests answer file dialogs with this instead of showing one.
    std::function<bool(bool save, std::string& path)> fileAnswer;

    // CommandHost
    bool fileDialog(bool save, std::string_view extensions, std::string_view title, std::string_view filter,
        std::string& path) override;
    bool isChecked(int command) const override;
    void setChecked(int command, bool on) override;
    void messageBox(std::string_view text, std::string_view title, MessageIcon icon, bool owned) override;
    void setTitle(const std::string& title) override;
    void closeWindow() override;
    void setScreenRenderer(int type) override;
    void setSoundDriver(int kind) override;
    void setAlwaysOnTop(bool on) override;
    void showStatusBar(bool on) override;
    void showDialog(int command) override;
    void tapeHeadDialog(Tape& tape) override;
    void runMonitor() override;

    // The handlers the window system's events reach.
    void onSetFocus();
    void onKillFocus();
    void onEnterMenuLoop();
    void onExitMenuLoop();
    void onInputLangChange();
    void onMove();
    void onSize();
    void onSizing();
    bool onDropFiles(const QStringList& paths);
    void onClose();
    // After the status bar came or went, or the full-screen picture left: the
    // fixed picture keeps its size and the window fits it again; a stretched
    // one keeps its aspect.
    void fitFrame();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenu();
    // The recent files' items: named after their files, the unused hidden.
    void showRecentFiles();
    // The scaled renderer with the picture factor times its size.
    void zoom(int factor);

    ApplicationGuiQt& app;
    int pictureWidth;
    int pictureHeight;
    ScreenView* screenView;
    KeyMapQt keys;
    QElapsedTimer keyClock; // the key map's milliseconds
    std::unique_ptr<CommandHandler> handler;
    std::map<int, QAction*> actions;
    PropInt<pnWindowPosX, 100> windowPosX;
    PropInt<pnWindowPosY, 100> windowPosY;
    std::unique_ptr<Monitor> monitorObject;
    bool aspectPending = false;

    friend class ApplicationGuiQt;
};

class ApplicationGuiQt final : public Application, public SoundDriverSdlHost {
public:
    // machine and keyboard outlive the application.
    ApplicationGuiQt(
        HomeLab& machine, KeyboardMerged& keyboard, HostKeyState& keys, const HeadlessOptions* script);
    ~ApplicationGuiQt() override;

    int run() override;

    void setScreenRenderer(int type);
    void setSoundDriver(int kind);
    // Builds the status bar (hidden under the full-screen renderer) or removes it.
    void showStatusBar(bool on);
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
    bool hostHoldsKey() const;

    HomeLab& emulated;
    KeyboardMerged& merged;
    HostKeyState& host;
    const HeadlessOptions* script;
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
    long frames = 0;
};

// Installs the English translation when the "Language" setting or the locale
// asks for it (see wantsEnglish); english must outlive its use. False when the
// texts stay Hungarian.
bool installLanguage(QTranslator& english);

// The settings store: the user's, or the INI file named (empty: none named).
std::unique_ptr<Repository> openRegistry(const std::string& file);

// The desktop program over the parsed command line; returns the exit status.
// Without a display it says to use --headless and returns 2.
int runDesktop(const HeadlessOptions& options, int argc, char** argv);

} // namespace tumo
