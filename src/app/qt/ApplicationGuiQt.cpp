// The desktop front end. The main loop keeps the order frame, frame hooks,
// pending window events; while the machine stands still it blocks on events.
#include "app/qt/ApplicationGuiQt.h"

#include "app/Headless.h"
#include "app/Language.h"
#include "app/Startup.h"
#include "app/TapeWatch.h"
#include "app/qt/ConsoleQt.h"
#include "app/qt/Dialogs.h"
#include "app/qt/ScreenQt.h"
#include "config/CmdLineParser.h"
#include "config/qt/Registry.h"
#include "debugger/Monitor.h"
#include "machines/Aircomp.h"
#include "machines/HomeLab.h"
#include "sound/SoundDriverWav.h"
#include "sound/SoundSource.h"
#include "tape/Tape.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

namespace tumo {

namespace {

// Qt takes the patterns inside a filter's parentheses separated by spaces.
QStringList qtFilters(std::string_view filter)
{
    // Entries are separated by ";;" and only the last parenthesised group of each is changed, so
    // "Tape (*.a;*.b);;All (*)" gives "Tape (*.a *.b)" and "All (*)". An entry without a
    // parenthesis goes through as it is.
    QStringList filters;
    for (QString entry : QString::fromUtf8(filter).split(";;")) {
        const qsizetype open = entry.lastIndexOf('(');
        if (open >= 0)
            entry = entry.left(open) + entry.mid(open).replace(';', ' ');
        filters << entry;
    }
    return filters;
}

// A prefix test, so that platform names such as "wayland-egl" count too.
bool isWayland()
{
    return QGuiApplication::platformName().startsWith("wayland");
}

// One widget paints all the lamps: a lamp has no widget of its own, only a place worked out from
// its index, so a change to one lamp repaints the whole area.
class LampArea final : public QWidget {
public:
    explicit LampArea(QWidget* parent)
        : QWidget(parent)
    {
        setFixedWidth(70);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The list holds lamps of the base type; the cast picks out those that can paint with Qt
        // and passes over the others.
        for (LedGUI* lamp = LedGUI::first(); lamp; lamp = lamp->next())
            if (auto* qt = dynamic_cast<LedGUIQt*>(lamp))
                qt->paint(painter);
    }
};

} // namespace

// ---------------------------------------------------------------- status bar

StatusWindow::StatusWindow(QWidget* parent)
    : QStatusBar(parent)
    , speed(new QLabel(this))
    , lamps(new LampArea(this))
    , message(new QLabel(this))
{
    setSizeGripEnabled(false);
    // The widths of the label and the lamp area are fixed, so that changing texts do not shift the
    // lamps; the message takes the rest of the bar.
    speed->setFixedWidth(70);
    addWidget(speed);
    addWidget(lamps);
    addWidget(message, 1);
}

// The text is cut to maxText bytes of UTF-8 before it is converted. The tooltip repeats it for a
// window too narrow to show the whole message.
void StatusWindow::setText(std::string_view text)
{
    const QString shown = QString::fromUtf8(text.substr(0, maxText));
    message->setText(shown);
    message->setToolTip(shown);
}

void StatusWindow::setSpeedText(std::string_view text)
{
    const QString shown = QString::fromUtf8(text);
    speed->setText(shown);
    speed->setToolTip(shown);
}

LedGUIQt::LedGUIQt(StatusWindow& statusWindow, int index)
    : LedGUI(index)
    , bar(statusWindow)
{
    draw(off);
}

// The state passed in is not used: this only asks for a repaint, and paint() reads the stored
// state when Qt gets to it. So setState must store the new state as well as call this.
void LedGUIQt::draw(int)
{
    bar.lampArea()->update();
}

void LedGUIQt::setState(int state)
{
    current = state;
    draw(state);
}

// The lamp's place is counted from the bar's left edge and then made relative to the lamp area,
// which the painter draws in. With a bar 24 high and an area 20 high, half is 12, the lamp is 13
// by 6 and y is 10 - 3 + 1 = 8.
void LedGUIQt::paint(QPainter& painter) const
{
    const QWidget* area = bar.lampArea();
    const int half = bar.height() / 2;
    const int x = 80 + 35 * id() - area->x();
    const int y = area->height() / 2 - half / 4 + 1;
    const QRect lamp(x, y, 13, half / 2);
    const QColor colour = current == red ? QColor(255, 0, 0)
        : current == green               ? QColor(0, 255, 0)
                                         : Qt::black;
    painter.fillRect(lamp, colour);
    const QPalette& palette = area->palette();
    // The frame lies one pixel outside the filled rectangle: dark on the left and top, light on
    // the right and bottom, which makes the lamp look sunken.
    painter.setPen(palette.color(QPalette::Dark));
    painter.drawLine(lamp.left() - 1, lamp.bottom() + 1, lamp.left() - 1, lamp.top() - 1);
    painter.drawLine(lamp.left() - 1, lamp.top() - 1, lamp.right() + 1, lamp.top() - 1);
    painter.setPen(palette.color(QPalette::Light));
    painter.drawLine(lamp.right() + 1, lamp.top() - 1, lamp.right() + 1, lamp.bottom() + 1);
    painter.drawLine(lamp.right() + 1, lamp.bottom() + 1, lamp.left() - 2, lamp.bottom() + 1);
}

// ---------------------------------------------------------------- main window

MainWindow::MainWindow(ApplicationGuiQt& application, int width, int height)
    : app(application)
    , pictureWidth(width)
    , pictureHeight(height)
    , screenView(new ScreenView(this))
    , keys(application.hostKeys())
{
    setWindowTitle(programTitle);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    setCentralWidget(screenView);
    screenView->setMinimumSize(width, height);
    keyClock.start();
    // The menu comes before everything below that looks up an item: the check marks and the recent
    // files go through the map buildMenu fills, and a missing item is passed over silently.
    buildMenu();
    handler = std::make_unique<CommandHandler>(
        *this, app, app.sync(), app.settings(), app.keyboard(), app.hostKeys());
    // The monitor's console calls back into setMachineHeld, which blocks the menu entries that
    // change the machine, and the closing of the window, for as long as it holds the machine.
    monitorObject
        = std::make_unique<Monitor>(std::make_unique<ConsoleQt>([this](bool held) { setMachineHeld(held); }),
            &app.machine(), app.machine().cpu());
    // The speed commands must be consecutive and in the order of speedLimits, since the distance
    // from the first command is the index into the table. Setting each item also clears those that
    // do not match.
    for (int item = cmdSpeedMaximum; item <= cmdSpeed500; ++item)
        setChecked(item, speedLimits[item - cmdSpeedMaximum] == app.sync().limitSpeed());
    showRecentFiles();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildMenu()
{
    // The newest menu at each depth. An entry hangs under the menu one level up, so the table must
    // list a menu before its entries, and a submenu can be at depth 3 at most.
    QMenu* open[4] = {};
    for (const MenuEntry& entry : menuTable()) {
        // The Hungarian texts are the source; a translator installed at start-up answers for them.
        const QString text = entry.text ? QCoreApplication::translate("Menu", entry.text) : QString();
        if (entry.depth == 0) {
            open[0] = menuBar()->addMenu(text);
            // Only the top-level menus are connected; a submenu opens while its top-level menu is
            // already showing, and would pause the sound a second time.
            connect(open[0], &QMenu::aboutToShow, this, [this] { onEnterMenuLoop(); });
            connect(open[0], &QMenu::aboutToHide, this, [this] { onExitMenuLoop(); });
            continue;
        }
        // An entry of negative depth belongs to no menu: it becomes an action of the window
        // itself, reachable by its shortcut alone.
        QMenu* parent = entry.depth > 0 ? open[entry.depth - 1] : nullptr;
        // Inside a menu, an entry without text is a separator, and one with text but command 0
        // opens a submenu.
        if (entry.depth > 0 && !entry.text) {
            parent->addSeparator();
            continue;
        }
        if (entry.depth > 0 && entry.command == 0) {
            open[entry.depth] = parent->addMenu(text);
            continue;
        }
        auto* item = new QAction(text, this);
        item->setData(entry.command);
        item->setCheckable(entry.check != MenuCheck::none);
        // One entry may have several shortcuts, separated by semicolons.
        if (entry.keys) {
            QList<QKeySequence> sequences;
            for (const QString& key : QString(entry.keys).split(';'))
                sequences << QKeySequence(key);
            item->setShortcuts(sequences);
            item->setShortcutContext(Qt::WindowShortcut);
        }
        const int command = entry.command;
        // Qt flips a checkable action before it sends this signal, so the mark is flipped back
        // first.
        connect(item, &QAction::triggered, this, [this, item, command] {
            // The handler decides the check mark from its state before the command.
            if (item->isCheckable())
                item->setChecked(!item->isChecked());
            onCommand(command);
        });
        if (parent)
            parent->addAction(item);
        else
            addAction(item);
        // The map holds one item per command; were a command listed twice, setChecked and
        // setMachineHeld would reach only the later item.
        actions[command] = item;
    }
}

// Commands that need the window, the clipboard or the Qt renderer are carried out here and answer
// 0; everything else goes on to the shared handler.
int MainWindow::onCommand(int command)
{
    if (command == cmdPaste) {
        app.typeText(QGuiApplication::clipboard()->text());
        return 0;
    }
    // The zoom commands must stay consecutive, as the factor is the distance from the first plus
    // one: cmdZoom3 gives 3.
    if (command >= cmdZoom1 && command <= cmdZoom3) {
        zoom(command - cmdZoom1 + 1);
        return 0;
    }
    if (command == cmdSmoothScaling) {
        ShellSettings& shell = app.settings();
        shell.smoothScaling.setValue(!shell.smoothScaling.value());
        setChecked(cmdSmoothScaling, shell.smoothScaling.value() != 0);
        // The new setting is stored under any renderer, but only the scaled one can apply it now;
        // setScreenRenderer reads it when it next builds a scaled renderer.
        if (auto* scaled = dynamic_cast<ScreenQtScaled*>(Screen::instance())) {
            scaled->setSmooth(shell.smoothScaling.value() != 0);
            scaled->refresh();
        }
        return 0;
    }
    return handler->onCommand(command);
}

// Sizes the window so that the picture area becomes a whole multiple of the picture. Full screen
// is left alone, and the fixed renderer is exchanged for the scaled one first, since its view
// cannot grow.
void MainWindow::zoom(int factor)
{
    if (handler->isFullScreen())
        return;
    if (!isChecked(cmdScaledRenderer)) {
        handler->onCommand(cmdScaledRenderer);
        // The renderer's change shows the window anew; the size follows that.
        QCoreApplication::processEvents();
    }
    layout()->activate();
    // The difference between the wanted and the present picture area is added to the window, which
    // leaves room for the menu and the status bar. For a 320 by 200 picture at factor 2 in a view
    // of 400 by 250, the window grows by 240 by 150.
    resize(size() + QSize(factor * pictureWidth, factor * pictureHeight) - screenView->size());
}

// Null for a command without an item; isChecked and setChecked rely on this, so callers may name
// any command.
QAction* MainWindow::action(int command) const
{
    auto found = actions.find(command);
    return found == actions.end() ? nullptr : found->second;
}

void MainWindow::setMachineHeld(bool held)
{
    handler->setMachineHeld(held);
    for (auto& [command, item] : actions)
        if (changesMachine(command))
            item->setEnabled(!held);
}

// Returns false with an empty path when the dialog is cancelled or nothing is chosen. When
// fileAnswer is set it answers in place of the dialog, and the filter index stays at 1.
bool MainWindow::fileDialog(bool save, std::string_view extensions, std::string_view title,
    std::string_view filter, std::string& path)
{
    path.clear();
    std::string chosen;
    int filterIndex = 1;
    if (fileAnswer) {
        if (!fileAnswer(save, chosen))
            return false;
    } else {
        // The views are copied into strings because translate needs text that ends in a zero byte,
        // which a string_view does not promise.
        QFileDialog dialog(this, QCoreApplication::translate("Dialog", std::string(title).c_str()));
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setNameFilters(qtFilters(
            QCoreApplication::translate("Dialog", std::string(filter).c_str()).toUtf8().toStdString()));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        chosen = dialog.selectedFiles().front().toStdString();
        // The index counts from 1, the first filter being 1. It matters only when saving, where
        // withDefaultExtension gets it along with the extensions.
        filterIndex = static_cast<int>(dialog.nameFilters().indexOf(dialog.selectedNameFilter())) + 1;
    }
    if (chosen.empty())
        return false;
    path = save ? withDefaultExtension(chosen, extensions, filterIndex) : chosen;
    return true;
}

bool MainWindow::isChecked(int command) const
{
    QAction* item = action(command);
    return item && item->isChecked();
}

void MainWindow::setChecked(int command, bool on)
{
    if (QAction* item = action(command))
        item->setChecked(on);
}

void MainWindow::messageBox(std::string_view text, std::string_view title, MessageIcon icon, bool owned)
{
    // A run that ends by itself would wait for OK forever; the text goes to stderr.
    if (app.endsByItself()) {
        std::fprintf(stderr, "tumo: %s\n",
            QCoreApplication::translate("Message", std::string(text).c_str()).toUtf8().constData());
        return;
    }
    // An owned box has the main window as its parent; otherwise it stands alone. exec returns only
    // when the user has answered.
    QMessageBox box(icon == MessageIcon::error ? QMessageBox::Critical : QMessageBox::Warning,
        QCoreApplication::translate("Message", std::string(title).c_str()),
        QCoreApplication::translate("Message", std::string(text).c_str()), QMessageBox::Ok,
        owned ? this : nullptr);
    box.exec();
}

void MainWindow::setTitle(const std::string& title)
{
    setWindowTitle(QString::fromStdString(title));
}

void MainWindow::closeWindow()
{
    close();
}

void MainWindow::setScreenRenderer(int type)
{
    app.setScreenRenderer(type);
}

void MainWindow::setSoundDriver(int kind)
{
    app.setSoundDriver(kind);
}

// Changing a window flag makes Qt hide the window, so the place and visibility are read first and
// put back afterwards. A window not yet shown stays hidden, as when the constructor calls this
// before its own show().
void MainWindow::setAlwaysOnTop(bool on)
{
    const QPoint place = pos();
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown) {
        move(place);
        show();
    }
}

void MainWindow::showStatusBar(bool on)
{
    app.showStatusBar(on);
}

void MainWindow::showDialog(int command)
{
    // Any command other than the two named here opens the log dialog.
    std::unique_ptr<QDialog> dialog(command == cmdAbout ? makeAboutDialog(this)
            : command == cmdKeyboardLayout              ? makeKeyboardLayoutDialog(this)
                                                        : makeLogDialog(this));
    dialog->exec();
}

void MainWindow::tapeHeadDialog(Tape& tape)
{
    TapeHeadDlg dialog(this, tape);
    dialog.exec();
}

void MainWindow::runMonitor()
{
    monitorObject->enter(nullptr);
    // A key held on entering the monitor may have been let go while the window was not getting key
    // events, so all are released lest one stay pressed in the machine.
    keys.releaseAll();
}

void MainWindow::onSetFocus()
{
    app.setActive(true);
    app.sync().reset();
}

void MainWindow::onKillFocus()
{
    // From here on key releases go to another window. Both the key map and the merged keyboard are
    // emptied, or a key held during the switch would stay down.
    keys.releaseAll();
    app.keyboard().clear();
}

// Fills the fixed set of menu items from the handler's list and hides those left over. It runs
// again whenever a top-level menu opens, so the list need not announce its changes.
void MainWindow::showRecentFiles()
{
    const std::vector<RecentFiles::Entry> entries = handler->recentFiles().entries();
    for (int index = 0; index < RecentFiles::size; ++index) {
        QAction* item = action(cmdRecent1 + index);
        if (!item)
            continue;
        const bool used = static_cast<size_t>(index) < entries.size();
        item->setVisible(used);
        if (!used)
            continue;
        const QString path = QString::fromStdString(entries[static_cast<size_t>(index)].path);
        // The first entry, with the path /tapes/game.x, reads "&1 game.x", which makes the digit
        // its mnemonic; the full path goes into the tooltip.
        item->setText(QString("&%1 %2").arg(index + 1).arg(QFileInfo(path).fileName()));
        item->setToolTip(path);
    }
}

void MainWindow::onEnterMenuLoop()
{
    showRecentFiles();
    if (SoundDriver* driver = SoundDriver::instance())
        driver->pause();
}

// Undoes the pause made when the menu opened, but only if the sound should be heard: in warp mode,
// or with the machine standing still, the driver stays paused. The synchroniser is reset in either
// case.
void MainWindow::onExitMenuLoop()
{
    if (SoundDriver* driver = SoundDriver::instance())
        if (!app.sync().warpMode() && app.isRunning())
            driver->resume();
    app.sync().reset();
}

void MainWindow::onInputLangChange()
{
    // After a layout change the release of a held key may no longer match its press, so the held
    // keys are cleared. There may be no host input at all.
    keys.layoutChanged();
    if (Input* input = app.keyboard().hostInput())
        input->clear();
}

// The stored position includes the window's frame, which is also what move() expects when the
// constructor restores it. The renderer is told where the picture area lies on the screen, not the
// window.
void MainWindow::onMove()
{
    windowPosX.setValue(x());
    windowPosY.setValue(y());
    if (Screen* screen = Screen::instance()) {
        const QPoint origin = screenView->mapToGlobal(QPoint(0, 0));
        screen->moveTo(origin.x(), origin.y());
    }
}

// Tells the renderer where to draw. setScreenRenderer calls this too, because a new renderer has
// no destination until then.
void MainWindow::onSize()
{
    if (Screen* screen = Screen::instance()) {
        const int width = screenView->width();
        const int height = screenView->height();
        // A renderer that scales gets the whole view; the others keep the picture's own size,
        // centred. A view 700 wide with a picture 640 wide leaves 30 on the left, and a view
        // smaller than the picture gives 0 rather than a negative offset.
        if (screen->scalesItself())
            screen->setDestination(width, height, 0, 0);
        else
            screen->setDestination(pictureWidth, pictureHeight, std::max(0, (width - pictureWidth) / 2),
                std::max(0, (height - pictureHeight) / 2));
        screen->refresh();
        // The scaled window's size comes back at the next start.
        if (screen->scalesItself() && !isFullScreen() && isVisible()) {
            app.settings().windowWidth.setValue(QWidget::width());
            app.settings().windowHeight.setValue(QWidget::height());
        }
    }
    app.sync().reset();
}

// Only the first path counts. False means that there was none, that the text file could not be
// opened, or that the handler did not take the file.
bool MainWindow::onDropFiles(const QStringList& paths)
{
    // A text file is typed; any other file autostarts.
    if (!paths.isEmpty()
        && (paths.front().endsWith(".txt", Qt::CaseInsensitive)
            || paths.front().endsWith(".bas", Qt::CaseInsensitive))) {
        QFile file(paths.front());
        if (!file.open(QIODevice::ReadOnly))
            return false;
        app.typeText(QString::fromUtf8(file.readAll()));
        return true;
    }
    return !paths.isEmpty() && handler->dropFile(paths.front().toStdString());
}

void MainWindow::onClose()
{
    // This only ends the main loop; the window itself is destroyed later, by the application's
    // destructor.
    app.quit();
}

bool MainWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowActivate: onSetFocus(); break;
    case QEvent::WindowDeactivate: onKillFocus(); break;
    case QEvent::KeyboardLayoutChange: onInputLangChange(); break;
    default: break;
    }
    return QMainWindow::event(event);
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // Presses, releases and the flush before each frame must all use keyTime(), so that their
    // times can be compared.
    keys.press(*event, keyTime());
}

void MainWindow::keyReleaseEvent(QKeyEvent* event)
{
    keys.release(*event, keyTime());
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    onMove();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    onSize();
    onSizing();
}

void MainWindow::onSizing()
{
    // A stretching renderer keeps the picture's aspect: the width the user
    // dragged to decides the height. The window system offers no edge being
    // dragged, so the height follows once the resize has happened.
    const Screen* screen = Screen::instance();
    // aspectPending holds off further requests while a corrected size is waiting to be applied.
    if (!screen || !screen->scalesItself() || isMaximized() || isFullScreen() || aspectPending)
        return;
    // The layout first, so that the picture's size is the new one.
    layout()->activate();
    // The parts around the picture keep their height and the picture's height follows from its
    // width. With a 320 by 200 picture, a window 300 high and a view of 480 by 250, that is 50 +
    // 300 = 350.
    const int wanted = height() - screenView->height() + screenView->width() * pictureHeight / pictureWidth;
    // The division drops fractions, so a difference of one pixel is accepted; otherwise resizes
    // could go on correcting each other.
    if (std::abs(height() - wanted) <= 1)
        return;
    aspectPending = true;
    // The resize waits until the present resize event is over. By then the window may have been
    // maximised or gone full screen, so this is tested again. With the window as context, the call
    // is dropped if the window is destroyed first.
    QTimer::singleShot(0, this, [this, wanted] {
        aspectPending = false;
        if (!isMaximized() && !isFullScreen())
            resize(width(), wanted);
    });
}

// Refits the window after something around the picture came or went, such as the status bar. A
// scaled picture keeps its width and the height is corrected; a fixed one lets the window shrink
// or grow to what the layout asks for.
void MainWindow::fitFrame()
{
    const Screen* screen = Screen::instance();
    if (!screen || isMaximized() || isFullScreen())
        return;
    layout()->activate();
    if (screen->scalesItself())
        onSizing();
    else
        adjustSize();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    QStringList paths;
    // Links that are not local files are left out; if none remain, onDropFiles gets an empty list
    // and does nothing.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    onDropFiles(paths);
    event->acceptProposedAction();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // While the monitor holds the machine the window refuses to close.
    if (handler->isMachineHeld()) {
        event->ignore();
        return;
    }
    onClose();
    event->accept();
}

// ---------------------------------------------------------------- application

ApplicationGuiQt::ApplicationGuiQt(
    HomeLab& machine, KeyboardMerged& keyboard, HostKeyState& keys, const HeadlessOptions* scriptOptions)
    : emulated(machine)
    , merged(keyboard)
    , host(keys)
    , script(scriptOptions)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Rounded to the nearest whole rate, so 59.94 Hz counts as 60; without a screen 60 is assumed.
    const int refresh = screen ? static_cast<int>(screen->refreshRate() + 0.5) : 60;
    // The synchroniser must exist before the window, whose constructor passes it to the command
    // handler and reads the speed limit from it.
    synchroniser = std::make_unique<Sync>(clock, refresh);
    mainWindow = std::make_unique<MainWindow>(*this, machine.outputWidth, machine.outputHeight);
    if (shell.statusBar.value()) {
        status = new StatusWindow(mainWindow.get());
        mainWindow->setStatusBar(status);
    }
    mainWindow->setChecked(cmdStatusBar, status != nullptr);
    // The status bar is looked up at each report, so the speed moves to the window title when the
    // bar is taken away and back when it returns.
    synchroniser->reporter = [this](unsigned percent, unsigned fps) {
        if (status)
            status->setSpeedText(speedStatusText(percent, fps));
        else
            mainWindow->setWindowTitle(QString::fromStdString(speedTitle(percent, fps)));
    };
    mainWindow->view().setVblankSync([this] { return shell.vblankSync.value() != 0; });
    setScreenRenderer(shell.screenRenderer.value());
    if (shell.alwaysOnTop.value()) {
        mainWindow->setAlwaysOnTop(true);
        mainWindow->setChecked(cmdAlwaysOnTop, true);
    }
    // Must come before setSoundDriver, which prefers the file to any audio device. The -1 passed
    // there leaves the stored choice of driver unchanged.
    if (script && !script->audioWav.empty())
        wavFile = std::make_unique<SoundDriverWav>(script->audioWav);
    setSoundDriver(-1);
    if (shell.soundDriver.value() == 0)
        mainWindow->setChecked(cmdSoundOff, true);
    if (synchroniser->warpMode()) {
        // There is no driver here when the sound goes to a file.
        if (driver)
            driver->pause();
        mainWindow->setChecked(cmdWarp, true);
    }
    mainWindow->setChecked(cmdVblankSync, shell.vblankSync.value() != 0);
    if (!dynamic_cast<Aircomp*>(&machine)) {
        // The memory items must follow cmdMemory64k in the order of the values memorySetup()
        // returns. An Aircomp gets neither these marks nor the column mark.
        mainWindow->setChecked(cmdMemory64k + machine.memorySetup(), true);
        mainWindow->setChecked(cmdColumns32, machine.screenMode() != 0);
    }
    mainWindow->setChecked(cmdSmoothScaling, shell.smoothScaling.value() != 0);
    if (shell.screenRenderer.value() == rendererScaled && shell.windowWidth.value() > 0
        && shell.windowHeight.value() > 0)
        mainWindow->resize(shell.windowWidth.value(), shell.windowHeight.value());
    // A Wayland window cannot place itself; the position is kept all the same.
    if (!isWayland())
        mainWindow->move(mainWindow->windowPosX.value(), mainWindow->windowPosY.value());
    mainWindow->show();
    // The painted lamp takes index 0, the same as LedTape::index, which is how the tape's lamp
    // finds it. It is made before the tape watch, so that it is there for the first state.
    if (status)
        lamp = std::make_unique<LedGUIQt>(*status, 0);
    tapeWatch = std::make_unique<TapeWatch>(*synchroniser, shell, *this);
    mainWindow->setChecked(cmdFastTapeLoading, shell.fastTapeLoading.value() != 0);
    // The shell's own texts (the status bar's) through the translator installed in Qt.
    setTextTranslator([](const char* context, const char* source, const char* disambiguation, int count) {
        return QCoreApplication::translate(context, source, disambiguation, count).toStdString();
    });
    // The typist of --type, which pastes too.
    typist = std::make_unique<KeyboardTypist>(merged, typistLayout(machine));
    typist->setResetHandler([this]() { mainWindow->onCommand(cmdReset); });
}

// The order matters. Settings are saved while all parts still exist; the machine, which outlives
// this object, lets go of the sound driver before that is destroyed; the tape watch goes before
// the synchroniser it refers to, and the lamp before the window that owns its status bar.
ApplicationGuiQt::~ApplicationGuiQt()
{
    if (saveSettingsOnExit())
        (void)saveAll();
    setTextTranslator(nullptr);
    emulated.setSoundDriver(nullptr);
    tapeWatch.reset();
    lamp.reset();
    renderer.reset();
    synchroniser.reset();
    mainWindow.reset();
    driver.reset();
}

int ApplicationGuiQt::run()
{
    while (!quitting) {
        host.running = running;
        if (running) {
            // pace decides whether this frame is drawn; a frame that is not drawn is still
            // emulated and counted.
            const bool draw = synchroniser->pace(true);
            mainWindow->keyMap().flush(mainWindow->keyTime());
            // Typing waits while the user holds a key of the machine (the
            // paste shortcut's Shift), which would change what it types.
            if (!hostHoldsKey())
                typist->frame();
            emulated.runFrame(draw);
            // Only emulated frames count, so a script's frame limit stands still while the machine
            // does.
            ++frames;
            VblankHook::runAll();
            scriptFrame();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        } else {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    return scriptStatus;
}

bool ApplicationGuiQt::hostHoldsKey() const
{
    // Without a host input no key can be held, and the loop ends at once.
    Input* input = merged.hostInput();
    for (int index = 0; input && index < keyboardSize; ++index)
        if (input->isPressed(index))
            return true;
    return false;
}

// Returns how many characters were left out. The rest is typed over the coming frames by the
// typist's frame() in the main loop, and only while the user holds no key.
size_t ApplicationGuiQt::typeText(const QString& text)
{
    // A pasted listing's lines wait for the firmware to take the one before.
    typist->waitForReads(&merged.reads());
    const size_t skipped = typist->typeWhatFits(text.toStdU32String());
    if (skipped && status)
        status->setText(windowText("StatusBar", "Beillesztés: %n karakter kihagyva", nullptr, int(skipped)));
    return skipped;
}

// Runs after each emulated frame. The comparison with bootFrames is for equality, so the text is
// typed once, when the machine has had time to start.
void ApplicationGuiQt::scriptFrame()
{
    if (!script)
        return;
    if (script->typing && frames == bootFrames)
        (void)typist->type(script->typed); // every character was checked while parsing
    // Tested before the frame limit, so a text that appears in the very last frame still ends the
    // run as a success.
    if (script->untilGiven && screenText(emulated).find(script->untilText) != std::string::npos) {
        quit();
        return;
    }
    // Reaching the limit is a failure only if a text was awaited; otherwise it is the normal end.
    if (script->framesGiven && frames >= script->frames) {
        if (script->untilGiven) {
            std::fprintf(stderr, "tumo: the screen did not show '%s' within %d frames\n",
                script->untilText.c_str(), script->frames);
            scriptStatus = exitFailure;
        }
        quit();
    }
}

void ApplicationGuiQt::setScreenRenderer(int type)
{
    const int depth = shell.compositeBlur.value() || type == rendererFullScreen ? 8 : 1;
    // A changed window flag hides the window; it comes back where it was.
    const bool shown = mainWindow->isVisible();
    const QPoint place = mainWindow->pos();
    // The old renderer is destroyed before the new one is made, as both draw on the same view.
    renderer.reset();
    ScreenView& view = mainWindow->view();
    if (status)
        status->show();
    // Remembered now, because showNormal() changes the answer and the window is fitted only at the
    // end.
    const bool leavesFullScreen = type != rendererFullScreen && mainWindow->isFullScreen();
    if (leavesFullScreen) {
        mainWindow->showNormal();
        mainWindow->menuBar()->show();
        mainWindow->unsetCursor();
    }
    if (type == rendererScaled) {
        auto scaled
            = std::make_unique<ScreenQtScaled>(view, depth, emulated.sourceWidth, emulated.sourceHeight);
        scaled->setSmooth(shell.smoothScaling.value() != 0);
        renderer = std::move(scaled);
        view.setMinimumSize(emulated.outputWidth, emulated.outputHeight);
        // Lifts the fixed size the other renderer put on the view, so that the window can be
        // resized again.
        view.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        mainWindow->setWindowFlag(Qt::WindowMaximizeButtonHint, true);
        mainWindow->setChecked(cmdScaledRenderer, true);
    } else if (type == rendererFullScreen) {
        if (status)
            status->hide();
        renderer = std::make_unique<ScreenQtFullScreen>(view, emulated.sourceWidth, emulated.sourceHeight);
        view.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        mainWindow->menuBar()->hide();
        mainWindow->setCursor(Qt::BlankCursor);
        mainWindow->showFullScreen();
    } else {
        renderer = std::make_unique<ScreenQtFixed>(view, depth, emulated.outputWidth, emulated.outputHeight);
        view.setFixedSize(emulated.outputWidth, emulated.outputHeight);
        mainWindow->setWindowFlag(Qt::WindowMaximizeButtonHint, false);
        mainWindow->setChecked(cmdScaledRenderer, false);
    }
    if (shown && !mainWindow->isVisible() && type != rendererFullScreen) {
        mainWindow->move(place);
        mainWindow->show();
        mainWindow->activateWindow();
    }
    shell.screenRenderer.setValue(type);
    mainWindow->setChecked(cmdCompositeBlur, shell.compositeBlur.value() != 0);
    emulated.setCompositeBlur(shell.compositeBlur.value() != 0);
    // The status bar may have come or gone under the full-screen picture.
    if (leavesFullScreen)
        mainWindow->fitFrame();
    // The new renderer gets its destination first; only then can the refresh draw the picture in
    // the right place.
    mainWindow->onSize();
    renderer->refresh();
}

void ApplicationGuiQt::showStatusBar(bool on)
{
    // Nothing to do if the bar is already as asked; this also prevents a second bar.
    if (on == (status != nullptr))
        return;
    if (on) {
        status = new StatusWindow(mainWindow.get());
        mainWindow->setStatusBar(status);
        // Shown now, not later by the layout, so the window fits it at once.
        status->setVisible(shell.screenRenderer.value() != rendererFullScreen);
        // The lamp must exist before the tape watch is told, so that the present state reaches it.
        lamp = std::make_unique<LedGUIQt>(*status, 0);
        tapeWatch->statusBarBuilt();
    } else {
        // Deleted now rather than by QMainWindow, which would delete it later
        // and leave the StatusBar taking messages until then.
        lamp.reset();
        delete status;
        status = nullptr;
    }
    mainWindow->fitFrame();
}

bool ApplicationGuiQt::endsByItself() const
{
    return script && (script->framesGiven || script->untilGiven);
}

void ApplicationGuiQt::setSoundDriver(int kind)
{
    // The machine is detached and the old driver destroyed before another is made, so the machine
    // never holds a dead driver and two drivers are not open at once.
    emulated.setSoundDriver(nullptr);
    driver.reset();
    // Values outside 0 to 2 store nothing: the constructor passes -1 to open the driver already
    // chosen.
    if (kind >= 0 && kind <= 2)
        shell.soundDriver.setValue(kind);
    if (wavFile) {
        emulated.setSoundDriver(wavFile.get());
        return;
    }
    const int stored = shell.soundDriver.value();
    if (stored == 0) {
        // Kept as the driver but not given to the machine, which stays detached.
        driver = std::make_unique<SoundDriverNull>();
        return;
    }
    if (stored == 1) {
        // The mark limits the search to what this driver logs while opening, so an older message
        // is not taken for the reason.
        const size_t mark = logMark();
        driver = std::make_unique<SoundDriverSdlQueue>(SoundSource::hostRate, 20);
        if (const std::string reason = logReasonSince(mark); !driver->isActive() && !reason.empty())
            reportError(reason.c_str());
    } else {
        // This driver gets the application itself, to which it can report an error later through
        // reportError.
        driver = std::make_unique<SoundDriverSdlRing>(this, SoundSource::hostRate, 20);
    }
    emulated.setSoundDriver(driver.get());
}

void ApplicationGuiQt::reportError(const char* message)
{
    if (soundErrorShown)
        return;
    // Set before the box opens: the box runs its own event loop, during which another error could
    // arrive and open a second one.
    soundErrorShown = true;
    mainWindow->messageBox(message, "Error", MessageIcon::error, true);
}

// ---------------------------------------------------------------- entry

bool installLanguage(QTranslator& english)
{
    // False when English is not wanted or its file does not load, and the Hungarian source texts
    // then stay. Qt keeps a pointer to the translator and not a copy, so the caller must keep it
    // alive as long as texts are shown.
    PropString<pnLanguage, 8> language;
    return wantsEnglish(
               language.text(), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"))
        && english.load(":/i18n/tumo_en.qm") && QCoreApplication::installTranslator(&english);
}

std::unique_ptr<Repository> openRegistry(const std::string& file)
{
    // The registry takes its file from TUMO_SETTINGS.
    if (!file.empty() && setenv("TUMO_SETTINGS", file.c_str(), 1) != 0)
        return nullptr;
    // A named file that is not ours is refused rather than written.
    auto registry = std::make_unique<Registry>(programTitle);
    // Only a file named by the caller is refused. With an empty name the environment is left as it
    // was and the registry is returned even if it is not usable.
    if (!file.empty() && !registry->usable())
        return nullptr;
    return registry;
}

int runDesktop(const HeadlessOptions& options, int argc, char** argv)
{
    std::string problem;
    // The outputs are checked before anything is opened, so a bad path ends the program without a
    // window appearing.
    if (const int status = checkOutputs(options, problem); status != exitSuccess) {
        std::fprintf(stderr, "tumo: %s\n", problem.c_str());
        return status;
    }
    // Without a display Qt would abort; the offscreen fallback lets the program
    // say so itself. An offscreen platform asked for by name is kept (the tests).
    const bool platformAsked = std::getenv("QT_QPA_PLATFORM") != nullptr;
    // Must be set before QApplication is made, which reads it; Qt tries the platforms in this
    // order.
    if (!platformAsked)
        setenv("QT_QPA_PLATFORM", "xcb;wayland;offscreen", 1);
    const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    auto noDisplay = []() {
        std::fprintf(stderr, "tumo: no display to open the window on; use --headless to run without one\n");
        return exitUsage;
    };
    if (!display && !platformAsked)
        return noDisplay();
    QApplication qt(argc, argv);
    // A display variable may be set though no display answers; Qt has then fallen back to
    // offscreen, which nobody asked for.
    if (!platformAsked && QGuiApplication::platformName() == "offscreen")
        return noDisplay();
    QApplication::setApplicationName(programTitle);

    // Opened before the language is chosen, as that reads a stored setting, and kept to the end of
    // the run, past the application's destructor that saves the settings.
    std::unique_ptr<Repository> store = openRegistry(options.settingsFile);
    if (!store) {
        std::fprintf(stderr, "tumo: settings file '%s': cannot be used\n", options.settingsFile.c_str());
        return exitUsage;
    }
    QTranslator english;
    (void)installLanguage(english);

    CmdLineParser parser(options.parserText, false);
    HostKeyState keys;
    KeyboardMerged keyboard;
    const bool aircomp = parser.has("aircomp");
    // The host keyboard and the window share this key state: the window writes to it and the
    // machine's keyboard reads from it.
    keyboard.setHost(makeHostKeyboard(false, aircomp, keys));
    std::unique_ptr<HomeLab> machine = buildMachine(parser, &keyboard);
    applyMachineOptions(options, *machine);

    // The inner block ends the application's life before the machine's, because its destructor
    // still calls the machine.
    int status = exitSuccess;
    {
        ApplicationGuiQt app(*machine, keyboard, keys, &options);
        auto failed = [&](const std::string& what) {
            std::fprintf(stderr, "tumo: %s\n", what.c_str());
            status = exitFailure;
        };
        // The files of the command line fail as in the headless run, with the same lines.
        const size_t mark = logMark();
        StartupFiles files;
        // The sound file is started first; if that fails, the startup files are not opened at all,
        // and only the first failure is reported.
        if (app.soundFile() && !app.soundFile()->start())
            failed(failureLine("sound file '" + options.audioWav + "'", mark, "cannot be written"));
        else if (!openStartupFiles(
                     options, parser, *machine, [&]() { machine->runFrames(bootFrames); }, files, problem))
            failed(problem);
        for (uint16_t address : options.breakpoints)
            (void)app.window().monitor().breakpoints().addBreakpoint(
                address, app.window().monitor(), *machine->cpu());
        // A run whose files failed to open never starts, and writes nothing.
        if (status == exitSuccess) {
            if (options.monitor)
                app.window().runMonitor();
            status = app.run();
            // A failed output turns a good run into a failure but does not stop the rest: the
            // screen is still printed.
            if (!writeRunOutputs(options, *machine, app.soundFile(), files, failed))
                status = exitFailure;
            if (options.printScreen)
                std::fputs(screenText(*machine).c_str(), stdout);
        }
    }
    machine.reset();
    return status;
}

} // namespace tumo

// The sanitizer build's leak check: the system libraries under Qt (fontconfig's
// caches, the D-Bus connection of the X11 platform) keep what they allocated to
// the end of the process.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer finds this function by its exact name with C linkage and expects one pattern
    // per line.
    return "leak:libfontconfig\nleak:libdbus-1\n";
}
