// The desktop's main window: the menu built from the command table, the
// picture, the key events for the machine, dropped files, and the dialogs the
// command handler asks for.
#pragma once

#include "app/Application.h"
#include "app/Commands.h"
#include "app/qt/KeyMapQt.h"
#include "config/Properties.h"

#include <QElapsedTimer>
#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QAction;

namespace tumo {

class ApplicationGuiQt;
class Monitor;
class ScreenView;
class Tape;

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
    bool isMachineHeld() const;
    // The picture's zoom factor (1 for the fixed picture), 0 for none.
    int zoomFactor() const;
    bool zoomFits(int factor) const;
    // Tests answer file dialogs with this instead of showing one.
    std::function<bool(bool save, std::string& path)> fileAnswer;
    // The folder the next file dialog of a kind (its extension list) opens in.
    QString dialogFolder(std::string_view extensions);
    // Tests take the text of a message box with this instead of showing one.
    std::function<void(const std::string& text)> messageAnswer;
    // Tests choose from a list with this instead of showing it.
    std::function<int(const std::vector<std::string>& items)> chooseAnswer;

    // CommandHost
    bool fileDialog(bool save, std::string_view extensions, std::string_view title, std::string_view filter,
        std::string& path) override;
    bool isChecked(int command) const override;
    void setChecked(int command, bool on) override;
    void messageBox(std::string_view text, std::string_view title, MessageIcon icon, bool owned) override;
    void setTitle(const std::string& title) override;
    void tapeChanged(const std::string& path) override;
    void closeWindow() override;
    void setScreenRenderer(int type) override;
    void setSoundDriver(int kind) override;
    void setAlwaysOnTop(bool on) override;
    void showStatusBar(bool on) override;
    void showDialog(int command) override;
    void tapeHeadDialog(Tape& tape) override;
    void runMonitor() override;
    int chooseItem(
        std::string_view title, std::string_view label, const std::vector<std::string>& items) override;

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
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenu();
    bool keysReachMachine() const;
    // The zoom items: the factor the picture has checked, the factors whose
    // window would not fit the screen disabled.
    void showZoom();
    // The window's size, frame included, for the picture at factor times its size.
    QSize zoomedSize(int factor) const;
    void showTitle();
    PropertiesString* folderFor(std::string_view extensions);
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
    PropString<pnTapeFolder> tapeFolder;
    PropString<pnSnapshotFolder> snapshotFolder;
    PropString<pnRomFolder> romFolder;
    PropString<pnCharacterRomFolder> characterRomFolder;
    PropString<pnScreenshotFolder> screenshotFolder;
    const std::pair<std::string_view, PropertiesString*> folders[5]
        = { { "htp", &tapeFolder }, { "hls", &snapshotFolder }, { "rom", &romFolder },
              { "chr", &characterRomFolder }, { "bmp", &screenshotFolder } };
    std::unique_ptr<Monitor> monitorObject;
    bool aspectPending = false;
    bool aircomp = false;
    std::string machineName;
    std::string tapeName;
    std::string stateTitle = programTitle;

    friend class ApplicationGuiQt;
};

} // namespace tumo
