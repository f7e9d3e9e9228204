// The main window: its menu and shortcuts, its handlers of the window system's
// events, and the dialogs and message boxes of the commands.
#include "app/qt/MainWindow.h"

#include "app/Report.h"
#include "app/qt/ApplicationGuiQt.h"
#include "app/qt/ConsoleQt.h"
#include "app/qt/Dialogs.h"
#include "app/qt/KeyLabelsQt.h"
#include "app/qt/ScreenQt.h"
#include "core/FileName.h"
#include "debugger/Monitor.h"
#include "machines/Aircomp.h"
#include "machines/HomeLab.h"
#include "sound/SoundDriver.h"
#include "video/Screen.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <filesystem>

namespace tumo {

namespace {

// Qt takes the patterns inside a filter's parentheses separated by spaces.
QStringList qtFilters(std::string_view filter)
{
    QStringList filters;
    for (QString entry : QString::fromUtf8(filter).split(";;")) {
        const qsizetype open = entry.lastIndexOf('(');
        if (open >= 0)
            entry = entry.left(open) + entry.mid(open).replace(';', ' ');
        filters << entry;
    }
    return filters;
}

} // namespace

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
    buildMenu();
    menuBar()->installEventFilter(this);
    handler = std::make_unique<CommandHandler>(
        *this, app, app.sync(), app.settings(), app.machineSettings(), app.keyboard(), app.hostKeys());
    handler->setRun(&app.runDriver());
    monitorObject
        = std::make_unique<Monitor>(std::make_unique<ConsoleQt>([this](bool held) { setMachineHeld(held); }),
            &app.machine(), app.machine().cpu());
    for (int item = cmdSpeedMaximum; item <= cmdSpeed500; ++item)
        setChecked(item, speedLimits[item - cmdSpeedMaximum] == app.sync().limitSpeed());
    showRecentFiles();
    aircomp = dynamic_cast<Aircomp*>(&app.machine()) != nullptr;
    machineName = aircomp ? "Aircomp" : "HomeLab 4";
    if (aircomp) {
        for (auto& [command, item] : actions)
            if (homeLabOnly(command))
                item->setEnabled(false);
        // The memory submenu holds nothing else.
        for (QObject* holder : action(cmdMemory64k)->associatedObjects())
            if (auto* menu = qobject_cast<QMenu*>(holder))
                menu->menuAction()->setEnabled(false);
    }
    showTitle();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildMenu()
{
    QMenu* open[4] = {};
    std::map<MenuCheck, QActionGroup*> groups;
    for (const MenuEntry& entry : menuTable()) {
        // The Hungarian texts are the source; a translator installed at start-up answers for them.
        const QString text = entry.text ? QCoreApplication::translate("Menu", entry.text) : QString();
        if (entry.depth == 0) {
            open[0] = menuBar()->addMenu(text);
            // The recent files' folders.
            open[0]->setToolTipsVisible(true);
            connect(open[0], &QMenu::aboutToShow, this, [this] { onEnterMenuLoop(); });
            connect(open[0], &QMenu::aboutToHide, this, [this] { onExitMenuLoop(); });
            continue;
        }
        QMenu* parent = entry.depth > 0 ? open[entry.depth - 1] : nullptr;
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
        if (entry.check != MenuCheck::none && entry.check != MenuCheck::toggle) {
            QActionGroup*& group = groups[entry.check];
            if (!group) {
                group = new QActionGroup(this);
                // The zoom marks a factor only while the picture has it.
                group->setExclusionPolicy(entry.check == MenuCheck::zoomGroup
                        ? QActionGroup::ExclusionPolicy::ExclusiveOptional
                        : QActionGroup::ExclusionPolicy::Exclusive);
            }
            group->addAction(item);
        }
        if (entry.keys) {
            QList<QKeySequence> sequences;
            for (const QString& key : QString(entry.keys).split(';'))
                sequences << QKeySequence(key);
            item->setShortcuts(sequences);
            item->setShortcutContext(Qt::WindowShortcut);
        }
        const int command = entry.command;
        connect(item, &QAction::triggered, this, [this, item, command] {
            // The handler decides the check mark from its state before the command.
            if (item->isCheckable())
                item->setChecked(!item->isChecked());
            onCommand(command);
        });
        if (parent)
            parent->addAction(item);
        // The window holds every item too, so that the shortcuts work while
        // the menu bar is hidden (full screen).
        addAction(item);
        actions[command] = item;
    }
}

int MainWindow::onCommand(int command)
{
    if (command == cmdPaste) {
        app.typeText(QGuiApplication::clipboard()->text());
        return 0;
    }
    if (command >= cmdZoom1 && command <= cmdZoom3) {
        zoom(command - cmdZoom1 + 1);
        return 0;
    }
    if (command == cmdSmoothScaling) {
        ShellSettings& shell = app.settings();
        shell.smoothScaling.setValue(!shell.smoothScaling.value());
        setChecked(cmdSmoothScaling, shell.smoothScaling.value() != 0);
        if (auto* scaled = dynamic_cast<ScreenQtScaled*>(Screen::instance())) {
            scaled->setSmooth(shell.smoothScaling.value() != 0);
            scaled->refresh();
        }
        return 0;
    }
    return handler->onCommand(command);
}

QSize MainWindow::zoomedSize(int factor) const
{
    // The menu and status bars and the window manager's frame around the picture.
    const QSize around = frameGeometry().size() - screenView->size();
    return QSize(factor * pictureWidth, factor * pictureHeight) + around;
}

bool MainWindow::zoomFits(int factor) const
{
    const QScreen* shown = screen();
    return factor <= 1 || !shown
        || shown->availableGeometry().size().expandedTo(zoomedSize(factor))
        == shown->availableGeometry().size();
}

int MainWindow::zoomFactor() const
{
    if (handler->isFullScreen())
        return 0;
    if (!isChecked(cmdScaledRenderer))
        return 1;
    for (int factor = 1; factor <= cmdZoom3 - cmdZoom1 + 1; ++factor)
        if (screenView->size() == QSize(factor * pictureWidth, factor * pictureHeight))
            return factor;
    return 0;
}

void MainWindow::showZoom()
{
    const int current = zoomFactor();
    for (int factor = 1; factor <= cmdZoom3 - cmdZoom1 + 1; ++factor)
        if (QAction* item = action(cmdZoom1 + factor - 1)) {
            item->setEnabled(!handler->isFullScreen() && zoomFits(factor));
            item->setChecked(factor == current);
        }
}

void MainWindow::zoom(int factor)
{
    // Never larger than the screen has room for.
    if (handler->isFullScreen() || !zoomFits(factor)) {
        showZoom();
        return;
    }
    if (!isChecked(cmdScaledRenderer)) {
        handler->onCommand(cmdScaledRenderer);
        // The renderer's change shows the window anew; the size follows that.
        QCoreApplication::processEvents();
    }
    layout()->activate();
    resize(size() + QSize(factor * pictureWidth, factor * pictureHeight) - screenView->size());
    showZoom();
}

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
            item->setEnabled(!held && !(aircomp && homeLabOnly(command)));
    showTitle();
}

bool MainWindow::isMachineHeld() const
{
    return handler && handler->isMachineHeld();
}

bool MainWindow::fileDialog(bool save, std::string_view extensions, std::string_view title,
    std::string_view filter, std::string& path)
{
    path.clear();
    std::string chosen;
    int filterIndex = 1;
    PropertiesString* folder = folderFor(extensions);
    if (fileAnswer) {
        if (!fileAnswer(save, chosen))
            return false;
    } else {
        QFileDialog dialog(this, QCoreApplication::translate("Dialog", std::string(title).c_str()));
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setNameFilters(qtFilters(
            QCoreApplication::translate("Dialog", std::string(filter).c_str()).toUtf8().toStdString()));
        if (folder && *folder->text())
            dialog.setDirectory(QString::fromUtf8(folder->text()));
        // The default extension goes on before the dialog asks whether to
        // replace a file, so that it asks about the file to be written.
        auto suffixFor = [extensions](int index) {
            const std::string named = withDefaultExtension("x", extensions, index);
            return QString::fromStdString(named.substr(std::min<size_t>(named.size(), 2)));
        };
        if (save) {
            dialog.setDefaultSuffix(suffixFor(1));
            connect(&dialog, &QFileDialog::filterSelected, &dialog,
                [&dialog, suffixFor](const QString& chosenFilter) {
                    dialog.setDefaultSuffix(
                        suffixFor(static_cast<int>(dialog.nameFilters().indexOf(chosenFilter)) + 1));
                });
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        chosen = dialog.selectedFiles().front().toStdString();
        filterIndex = static_cast<int>(dialog.nameFilters().indexOf(dialog.selectedNameFilter())) + 1;
    }
    if (chosen.empty())
        return false;
    path = save ? withDefaultExtension(chosen, extensions, filterIndex) : chosen;
    if (folder)
        (void)folder->setText(QFileInfo(QString::fromStdString(path)).absolutePath().toStdString());
    return true;
}

// Each kind of file (named by the dialog's extension list) opens where the
// last of its kind was chosen.
PropertiesString* MainWindow::folderFor(std::string_view extensions)
{
    const std::string_view kind = extensions.substr(0, extensions.find(' '));
    for (auto& [name, folder] : folders)
        if (name == kind)
            return folder;
    return nullptr;
}

QString MainWindow::dialogFolder(std::string_view extensions)
{
    const PropertiesString* folder = folderFor(extensions);
    return folder ? QString::fromUtf8(folder->text()) : QString();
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
    const QString shown = QCoreApplication::translate("Message", std::string(text).c_str());
    if (messageAnswer) {
        messageAnswer(shown.toStdString());
        return;
    }
    // A run that ends by itself would wait for OK forever; the text goes to stderr.
    if (app.endsByItself()) {
        reportLine(stderr, shown.toStdString());
        return;
    }
    QMessageBox box(icon == MessageIcon::error ? QMessageBox::Critical : QMessageBox::Warning,
        QCoreApplication::translate("Message", std::string(title).c_str()), shown, QMessageBox::Ok,
        owned ? this : nullptr);
    box.exec();
}

void MainWindow::setTitle(const std::string& title)
{
    stateTitle = title;
    showTitle();
}

void MainWindow::tapeChanged(const std::string& path)
{
    tapeName = path.empty() ? std::string() : std::filesystem::path(path).filename().string();
    showTitle();
}

// The title names the program, the machine and its tape, then the state the
// commands and the speed reports give it ("(Pause)", the speed figures);
// while the monitor holds the machine it says so instead.
void MainWindow::showTitle()
{
    std::string shown = isMachineHeld() ? std::string(programTitle) + " - (Monitor)" : stateTitle;
    std::string subject = machineName;
    if (!tapeName.empty())
        subject += " - " + tapeName;
    if (shown.starts_with(programTitle))
        shown.insert(std::string_view(programTitle).size(), " - " + subject);
    setWindowTitle(QString::fromStdString(shown));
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
    std::unique_ptr<QDialog> dialog;
    if (command == cmdKeyboardLayout)
        dialog.reset(makeKeyboardLayoutDialog(
            this, aircomp, KeyLabelsQt::forDisplay(), isChecked(cmdSymbolicKeyboard)));
    else
        dialog.reset(command == cmdAbout ? makeAboutDialog(this) : makeLogDialog(this));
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
    keys.releaseAll();
}

int MainWindow::chooseItem(
    std::string_view title, std::string_view label, const std::vector<std::string>& items)
{
    if (chooseAnswer)
        return chooseAnswer(items);
    if (items.empty())
        return -1;
    QStringList lines;
    for (const std::string& item : items)
        lines << QString::fromStdString(item);
    bool chosen = false;
    const QString line
        = QInputDialog::getItem(this, QCoreApplication::translate("Dialog", std::string(title).c_str()),
            QCoreApplication::translate("Dialog", std::string(label).c_str()), lines, 0, false, &chosen);
    return chosen ? static_cast<int>(lines.indexOf(line)) : -1;
}

void MainWindow::onSetFocus()
{
    app.setActive(true);
    app.sync().reset();
}

void MainWindow::onKillFocus()
{
    keys.releaseAll();
    app.keyboard().clear();
}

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
        item->setText(QString("&%1 %2").arg(index + 1).arg(QFileInfo(path).fileName()));
        item->setToolTip(QFileInfo(path).absolutePath());
    }
}

void MainWindow::onEnterMenuLoop()
{
    keys.releaseAll();
    showRecentFiles();
    showZoom();
    if (SoundDriver* driver = SoundDriver::instance())
        driver->pause();
}

void MainWindow::onExitMenuLoop()
{
    app.followSound();
    app.sync().reset();
    // A menu left with Esc leaves the menu bar holding the keyboard; once no
    // menu is open the keys go back to the machine.
    QTimer::singleShot(0, this, [this] {
        if (!QApplication::activePopupWidget() && menuBar()->hasFocus())
            setFocus(Qt::OtherFocusReason);
    });
}

void MainWindow::onInputLangChange()
{
    keys.layoutChanged();
    if (Input* input = app.keyboard().hostInput())
        input->clear();
}

void MainWindow::onMove()
{
    // Full screen the window stands at the display's corner: the place kept
    // is the window's own.
    if (!isFullScreen() && !handler->isFullScreen()) {
        windowPosX.setValue(x());
        windowPosY.setValue(y());
    }
    if (Screen* screen = Screen::instance()) {
        const QPoint origin = screenView->mapToGlobal(QPoint(0, 0));
        screen->moveTo(origin.x(), origin.y());
    }
}

void MainWindow::onSize()
{
    if (Screen* screen = Screen::instance()) {
        const int width = screenView->width();
        const int height = screenView->height();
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

bool MainWindow::onDropFiles(const QStringList& paths)
{
    // A text file is typed; any other file autostarts.
    const std::string first = paths.isEmpty() ? std::string() : paths.front().toStdString();
    if (hasExtension(first, ".txt") || hasExtension(first, ".bas")) {
        QFile file(paths.front());
        if (!file.open(QIODevice::ReadOnly))
            return false;
        app.typeText(QString::fromUtf8(file.readAll()));
        return true;
    }
    return !paths.isEmpty() && handler->dropFile(first);
}

void MainWindow::onClose()
{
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

// A key goes to the menu or to the machine, whole: the keys that reach the
// window from the menu bar, which had the focus and did not want them, reach
// the machine neither. Presses while the machine stands still are dropped too,
// so nothing typed then arrives in pieces later.
bool MainWindow::keysReachMachine() const
{
    const QWidget* focus = QApplication::focusWidget();
    return !focus || focus == this;
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    if (keysReachMachine() && app.isRunning())
        keys.press(*event, keyTime());
}

void MainWindow::keyReleaseEvent(QKeyEvent* event)
{
    if (keysReachMachine())
        keys.release(*event, keyTime());
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The menu bar takes the keyboard (Alt, or Esc out of a menu): the machine
    // lets go of every key, whose releases now go to the menu.
    if (watched == menuBar() && event->type() == QEvent::FocusIn)
        keys.releaseAll();
    return QMainWindow::eventFilter(watched, event);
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
    if (!screen || !screen->scalesItself() || isMaximized() || isFullScreen() || aspectPending)
        return;
    // The layout first, so that the picture's size is the new one.
    layout()->activate();
    const int wanted = height() - screenView->height() + screenView->width() * pictureHeight / pictureWidth;
    if (std::abs(height() - wanted) <= 1)
        return;
    aspectPending = true;
    QTimer::singleShot(0, this, [this, wanted] {
        aspectPending = false;
        if (!isMaximized() && !isFullScreen())
            resize(width(), wanted);
    });
}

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
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    onDropFiles(paths);
    event->acceptProposedAction();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (handler->isMachineHeld()) {
        event->ignore();
        return;
    }
    onClose();
    event->accept();
}

} // namespace tumo
