// The main window: its menu and shortcuts, its handlers of the window system's
// events, and the dialogs and message boxes of the commands.
#include "app/qt/MainWindow.h"

#include "app/Report.h"
#include "app/qt/ApplicationGuiQt.h"
#include "app/qt/ConsoleQt.h"
#include "app/qt/Dialogs.h"
#include "app/qt/ScreenQt.h"
#include "core/FileName.h"
#include "debugger/Monitor.h"
#include "machines/HomeLab.h"
#include "sound/SoundDriver.h"
#include "video/Screen.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <cstdio>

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
    handler = std::make_unique<CommandHandler>(
        *this, app, app.sync(), app.settings(), app.machineSettings(), app.keyboard(), app.hostKeys());
    handler->setRun(&app.runDriver());
    monitorObject
        = std::make_unique<Monitor>(std::make_unique<ConsoleQt>([this](bool held) { setMachineHeld(held); }),
            &app.machine(), app.machine().cpu());
    for (int item = cmdSpeedMaximum; item <= cmdSpeed500; ++item)
        setChecked(item, speedLimits[item - cmdSpeedMaximum] == app.sync().limitSpeed());
    showRecentFiles();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildMenu()
{
    QMenu* open[4] = {};
    for (const MenuEntry& entry : menuTable()) {
        // The Hungarian texts are the source; a translator installed at start-up answers for them.
        const QString text = entry.text ? QCoreApplication::translate("Menu", entry.text) : QString();
        if (entry.depth == 0) {
            open[0] = menuBar()->addMenu(text);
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
        else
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
    resize(size() + QSize(factor * pictureWidth, factor * pictureHeight) - screenView->size());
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
            item->setEnabled(!held);
}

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
        QFileDialog dialog(this, QCoreApplication::translate("Dialog", std::string(title).c_str()));
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setNameFilters(qtFilters(
            QCoreApplication::translate("Dialog", std::string(filter).c_str()).toUtf8().toStdString()));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        chosen = dialog.selectedFiles().front().toStdString();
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
        item->setToolTip(path);
    }
}

void MainWindow::onEnterMenuLoop()
{
    showRecentFiles();
    if (SoundDriver* driver = SoundDriver::instance())
        driver->pause();
}

void MainWindow::onExitMenuLoop()
{
    if (SoundDriver* driver = SoundDriver::instance())
        if (!app.sync().warpMode() && app.isRunning())
            driver->resume();
    app.sync().reset();
}

void MainWindow::onInputLangChange()
{
    keys.layoutChanged();
    if (Input* input = app.keyboard().hostInput())
        input->clear();
}

void MainWindow::onMove()
{
    windowPosX.setValue(x());
    windowPosY.setValue(y());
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

void MainWindow::keyPressEvent(QKeyEvent* event)
{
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
