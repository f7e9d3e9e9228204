// The desktop front end. The main loop keeps the order frame, frame hooks,
// pending window events; while the machine stands still it blocks on events.
#include "app/qt/ApplicationGuiQt.h"

#include "app/Language.h"
#include "app/Report.h"
#include "app/TapeWatch.h"
#include "app/qt/ScreenQt.h"
#include "config/qt/Registry.h"
#include "core/Log.h"
#include "debugger/Monitor.h"
#include "machines/Aircomp.h"
#include "machines/HomeLab.h"
#include "sound/SoundDriverWav.h"
#include "sound/SoundSource.h"

#include <QApplication>
#include <QLayout>
#include <QLibraryInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace tumo {

namespace {

// A prefix test, so that platform names such as "wayland-egl" count too.
bool isWayland()
{
    return QGuiApplication::platformName().startsWith("wayland");
}

} // namespace

ApplicationGuiQt::ApplicationGuiQt(RunDriver& run, HostKeyState& keys)
    : driver(run)
    , host(keys)
{
    HomeLab& machine = run.machine();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int refresh = screen ? static_cast<int>(screen->refreshRate() + 0.5) : 60;
    synchroniser = std::make_unique<Sync>(clock, refresh);
    mainWindow = std::make_unique<MainWindow>(*this, machine.outputWidth, machine.outputHeight);
    if (shell.statusBar.value()) {
        status = new StatusWindow(mainWindow.get());
        mainWindow->setStatusBar(status);
    }
    mainWindow->setChecked(cmdStatusBar, status != nullptr);
    synchroniser->reporter = [this](unsigned percent, unsigned fps) {
        if (status)
            status->setSpeedText(speedStatusText(percent, fps));
        else
            mainWindow->setTitle(speedTitle(percent, fps));
    };
    // The wait for the display's refresh belongs to the renderers that scale
    // (the fixed picture draws as it comes).
    mainWindow->view().setVblankSync(
        [this] { return shell.vblankSync.value() != 0 && renderer && renderer->scalesItself(); });
    setScreenRenderer(shell.screenRenderer.value());
    if (shell.alwaysOnTop.value()) {
        mainWindow->setAlwaysOnTop(true);
        mainWindow->setChecked(cmdAlwaysOnTop, true);
    }
    setSoundDriver(-1);
    if (shell.soundDriver.value() == 0)
        mainWindow->setChecked(cmdSoundOff, true);
    if (synchroniser->warpMode()) {
        if (soundDriver)
            soundDriver->pause();
        mainWindow->setChecked(cmdWarp, true);
    }
    mainWindow->setChecked(cmdVblankSync, shell.vblankSync.value() != 0);
    if (!dynamic_cast<Aircomp*>(&machine)) {
        mainWindow->setChecked(cmdMemory64k + machine.memorySetup(), true);
        mainWindow->setChecked(cmdColumns32, machine.screenMode() != 0);
    }
    mainWindow->setChecked(cmdSmoothScaling, shell.smoothScaling.value() != 0);
    mainWindow->setChecked(cmdHistory, driver.keepsHistory());
    if (shell.symbolicKeyboard.value()) {
        run.keyboard().setHost(makeHostKeyboard(true, dynamic_cast<Aircomp*>(&machine) != nullptr, host));
        mainWindow->setChecked(cmdSymbolicKeyboard, true);
    }
    if (shell.windowZoom.value() == 0)
        firstZoom();
    else if (shell.screenRenderer.value() == rendererScaled && shell.windowWidth.value() > 0
        && shell.windowHeight.value() > 0)
        mainWindow->resize(shell.windowWidth.value(), shell.windowHeight.value());
    // A Wayland window cannot place itself; the position is kept all the same.
    if (!isWayland())
        mainWindow->move(mainWindow->windowPosX.value(), mainWindow->windowPosY.value());
    mainWindow->show();
    if (shell.screenRenderer.value() == rendererFullScreen)
        mainWindow->handler->startedFullScreen();
    if (status)
        lamp = std::make_unique<LedGUIQt>(*status, 0);
    tapeWatch = std::make_unique<TapeWatch>(*synchroniser, shell, *this);
    mainWindow->setChecked(cmdFastTapeLoading, shell.fastTapeLoading.value() != 0);
    // The shell's own texts (the status bar's) through the translator installed in Qt.
    setTextTranslator([](const char* context, const char* source, const char* disambiguation, int count) {
        return QCoreApplication::translate(context, source, disambiguation, count).toStdString();
    });
    // The Reset key of typed text is the menu's Reset, sound and pacing included.
    driver.setResetHandler([this]() { mainWindow->onCommand(cmdReset); });
    driver.setMonitor(&mainWindow->monitor());
    // The run's failures (the files of the start, a SAVE the tape did not
    // take) in a box; a run that ends by itself has nobody to answer one, and
    // has said them on standard error.
    driver.setFailureHandler([this](const std::string& line) {
        if (driver.endsByItself())
            return;
        mainWindow->messageBox(line, "Error", MessageIcon::error, true);
        // The time the box stood open is not caught up.
        synchroniser->reset();
    });
}

// The first start: the largest whole zoom whose window takes at most two
// thirds of the screen's room each way (1 keeps the fixed picture).
void ApplicationGuiQt::firstZoom()
{
    const HomeLab& emulated = machine();
    int factor = 1;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen && shell.screenRenderer.value() == rendererFixed) {
        const QSize room = screen->availableGeometry().size() * 2 / 3;
        mainWindow->layout()->activate();
        const QSize around = mainWindow->sizeHint() - mainWindow->view().size();
        for (int tried = 2; tried <= cmdZoom3 - cmdZoom1 + 1; ++tried) {
            const QSize window = QSize(tried * emulated.outputWidth, tried * emulated.outputHeight) + around;
            if (window.width() <= room.width() && window.height() <= room.height())
                factor = tried;
        }
    }
    shell.windowZoom.setValue(factor);
    if (factor == 1)
        return;
    setScreenRenderer(rendererScaled);
    mainWindow->layout()->activate();
    mainWindow->resize(mainWindow->size()
        + QSize(factor * emulated.outputWidth, factor * emulated.outputHeight) - mainWindow->view().size());
}

ApplicationGuiQt::~ApplicationGuiQt()
{
    // The window has gone by the time a failure could be shown; it is said on
    // standard error.
    if (saveSettingsOnExit())
        if (Result saved = saveAll(); !saved)
            reportLine(stderr, "the settings cannot be written: " + saved.reason());
    setTextTranslator(nullptr);
    driver.setFailureHandler(nullptr);
    driver.setResetHandler(nullptr);
    driver.setMonitor(nullptr);
    machine().setSoundDriver(nullptr);
    tapeWatch.reset();
    lamp.reset();
    renderer.reset();
    synchroniser.reset();
    mainWindow.reset();
    soundDriver.reset();
}

int ApplicationGuiQt::run()
{
    while (!quitting) {
        host.running = running;
        if (driver.done()) {
            quit();
        } else if (running) {
            const bool draw = synchroniser->pace(true);
            typingFrame();
            driver.frame(draw);
            VblankHook::runAll();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        } else {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    // What the tape recorded is written while the window can say what failed.
    driver.endRecording();
    return exitSuccess;
}

void ApplicationGuiQt::typingFrame()
{
    mainWindow->keyMap().flush(mainWindow->keyTime());
    // What the typist types goes in at the maximum speed, as a tape loads.
    const bool typing = driver.typing();
    if (typing != synchroniser->boosted(Sync::Boost::typing)) {
        synchroniser->setBoost(Sync::Boost::typing, typing);
        soundFollowsPacing(isRunning(), *synchroniser, true);
    }
}

size_t ApplicationGuiQt::typeText(const QString& text)
{
    const size_t skipped = driver.paste(text.toStdU32String());
    // A paste that skips nothing takes away what an earlier one said.
    const std::string said
        = windowText("StatusBar", "Beillesztés: %n karakter kihagyva", nullptr, int(skipped));
    if (status && skipped) {
        status->setText(said);
        skipMessage = said;
    } else if (status && !skipMessage.empty() && status->messageText().toStdString() == skipMessage) {
        status->setText({});
    }
    return skipped;
}

void ApplicationGuiQt::setScreenRenderer(int type)
{
    const HomeLab& emulated = machine();
    const int depth = shell.compositeBlur.value() || type == rendererFullScreen ? 8 : 1;
    // A changed window flag hides the window; it comes back where it was.
    const bool shown = mainWindow->isVisible();
    const bool entersFullScreen = type == rendererFullScreen && !mainWindow->isFullScreen();
    const bool leavesFullScreen = type != rendererFullScreen && mainWindow->isFullScreen();
    if (entersFullScreen && shown)
        windowed = QRect(mainWindow->pos(), mainWindow->size());
    const QPoint place = leavesFullScreen && windowed.isValid() ? windowed.topLeft() : mainWindow->pos();
    renderer.reset();
    ScreenView& view = mainWindow->view();
    if (status)
        status->show();
    if (leavesFullScreen) {
        mainWindow->showNormal();
        mainWindow->menuBar()->show();
        mainWindow->unsetCursor();
    }
    // The fixed picture's window is the picture and its frame, neither
    // resized nor maximised; the others grow.
    QLayout* layout = mainWindow->layout();
    layout->setSizeConstraint(type == rendererFixed ? QLayout::SetFixedSize : QLayout::SetDefaultConstraint);
    if (type != rendererFixed) {
        mainWindow->setMinimumSize(0, 0);
        mainWindow->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    if (type == rendererScaled) {
        auto scaled
            = std::make_unique<ScreenQtScaled>(view, depth, emulated.sourceWidth, emulated.sourceHeight);
        scaled->setSmooth(shell.smoothScaling.value() != 0);
        renderer = std::move(scaled);
        view.setMinimumSize(emulated.outputWidth, emulated.outputHeight);
        view.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        mainWindow->setWindowFlag(Qt::WindowMaximizeButtonHint, true);
        mainWindow->setChecked(cmdScaledRenderer, true);
    } else if (type == rendererFullScreen) {
        if (status)
            status->hide();
        renderer = std::make_unique<ScreenQtFullScreen>(
            view, emulated.sourceWidth, emulated.sourceHeight, emulated.outputWidth, emulated.outputHeight);
        view.setMinimumSize(0, 0);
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
    // Out of full screen the window comes back at the size and place it had.
    if (leavesFullScreen && windowed.isValid()) {
        if (type != rendererFixed)
            mainWindow->resize(windowed.size());
        mainWindow->move(windowed.topLeft());
    }
    shell.screenRenderer.setValue(type);
    mainWindow->setChecked(cmdCompositeBlur, shell.compositeBlur.value() != 0);
    machine().setCompositeBlur(shell.compositeBlur.value() != 0);
    // The status bar may have come or gone under the full-screen picture.
    if (leavesFullScreen)
        mainWindow->fitFrame();
    mainWindow->onSize();
    renderer->refresh();
}

void ApplicationGuiQt::showStatusBar(bool on)
{
    if (on == (status != nullptr))
        return;
    if (on) {
        status = new StatusWindow(mainWindow.get());
        mainWindow->setStatusBar(status);
        // Shown now, not later by the layout, so the window fits it at once.
        status->setVisible(shell.screenRenderer.value() != rendererFullScreen);
        lamp = std::make_unique<LedGUIQt>(*status, 0);
        tapeWatch->statusBarBuilt();
        if (!soundNotice.empty())
            status->setText(soundNotice);
    } else {
        // Deleted now rather than by QMainWindow, which would delete it later
        // and leave the StatusBar taking messages until then.
        lamp.reset();
        delete status;
        status = nullptr;
    }
    mainWindow->fitFrame();
}

void ApplicationGuiQt::setSoundDriver(int kind)
{
    HomeLab& emulated = machine();
    emulated.setSoundDriver(nullptr);
    soundDriver.reset();
    if (kind >= 0 && kind <= 2)
        shell.soundDriver.setValue(kind);
    if (SoundDriverWav* file = driver.soundFile()) {
        emulated.setSoundDriver(file);
        return;
    }
    const int stored = shell.soundDriver.value();
    if (stored == 0) {
        soundDriver = std::make_unique<SoundDriverNull>();
        return;
    }
    Result started;
    if (stored == 1) {
        auto queue = std::make_unique<SoundDriverSdlQueue>(SoundSource::hostRate, 20);
        started = queue->start();
        soundDriver = std::move(queue);
    } else {
        auto ring = std::make_unique<SoundDriverSdlRing>(this, SoundSource::hostRate, 20);
        started = ring->start();
        soundDriver = std::move(ring);
    }
    // Without a device the machine plays silently; the stored choice stays,
    // so the sound comes back at a start that finds a device.
    if (!started) {
        soundDriver = std::make_unique<SoundDriverNull>();
        noteSoundFailure(started);
        return;
    }
    soundNotice.clear();
    emulated.setSoundDriver(soundDriver.get());
}

// One notice, not a box to click away at every start: the log, standard
// error, and the status bar's message while it stands.
void ApplicationGuiQt::noteSoundFailure(const Result& started)
{
    soundNotice = withArguments(windowText("StatusBar", "Nincs hang: %1"), { started.reason() });
    if (status)
        status->setText(soundNotice);
    if (soundErrorShown)
        return;
    soundErrorShown = true;
    Log::write("No sound device (%s); the machine plays silently.", started.reason().c_str());
    reportLine(stderr, "no sound device: " + started.reason());
}

// ---------------------------------------------------------------- entry

bool installLanguage(QTranslator& english, QTranslator& qtOwn)
{
    PropString<pnLanguage, 8> language;
    if (wantsEnglish(language.text(), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG")))
        return english.load(":/i18n/tumo_en.qm") && QCoreApplication::installTranslator(&english);
    // Qt's own texts (the file dialogs', the standard buttons') in Hungarian
    // too, when the system has Qt's Hungarian catalogue.
    if (qtOwn.load("qtbase_hu", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        (void)QCoreApplication::installTranslator(&qtOwn);
    return false;
}

std::unique_ptr<Repository> openRegistry(const std::string& file, Result& opened)
{
    // A named file that is not ours is refused rather than written.
    auto registry = std::make_unique<Registry>(programTitle, file);
    opened = registry->usable();
    if (!file.empty() && !opened)
        return nullptr;
    opened = {};
    return registry;
}

namespace {

// Runs body with Qt's application open on the display. Without a display Qt
// would abort; the offscreen fallback lets the program say so itself (unless
// quiet) and return 2. An offscreen platform asked for by name is kept (the
// tests).
int withDisplay(int argc, char** argv, bool quiet, const std::function<int()>& body)
{
    const bool platformAsked = std::getenv("QT_QPA_PLATFORM") != nullptr;
    const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    auto noDisplay = [quiet]() {
        if (!quiet)
            reportLine(stderr, "no display to open the window on; use --headless to run without one");
        return exitUsage;
    };
    if (!display && !platformAsked)
        return noDisplay();
    // Qt takes the platforms to try from its own arguments, after the program's name.
    std::vector<char*> qtArguments(argv, argv + argc);
    char platformOption[] = "-platform";
    char platforms[] = "xcb;wayland;offscreen";
    if (!platformAsked)
        qtArguments.insert(qtArguments.begin() + (argc > 0 ? 1 : 0), { platformOption, platforms });
    int qtCount = static_cast<int>(qtArguments.size());
    qtArguments.push_back(nullptr);
    QApplication qt(qtCount, qtArguments.data());
    if (!platformAsked && QGuiApplication::platformName() == "offscreen")
        return noDisplay();
    QApplication::setApplicationName(programTitle);
    return body();
}

} // namespace

void showStartFailure(const std::string& line, int argc, char** argv)
{
    (void)withDisplay(argc, argv, true, [&line]() {
        QTranslator english;
        QTranslator qtOwn;
        (void)installLanguage(english, qtOwn);
        QMessageBox box(QMessageBox::Critical, QCoreApplication::translate("Message", "Error"),
            QString::fromStdString(line), QMessageBox::Ok);
        box.exec();
        return exitUsage;
    });
}

int runDesktop(const RunOptions& options, int argc, char** argv)
{
    std::string problem;
    if (const int status = checkOutputs(options, problem); status != exitSuccess) {
        reportLine(stderr, problem);
        return status;
    }
    return withDisplay(argc, argv, false, [&]() { return runWindow(options); });
}

int runWindow(const RunOptions& options)
{
    Result opened;
    std::unique_ptr<Repository> store = openRegistry(options.settingsFile, opened);
    if (!store) {
        reportLine(stderr, "settings file '" + options.settingsFile + "': " + opened.reason());
        return exitUsage;
    }
    QTranslator english;
    QTranslator qtOwn;
    (void)installLanguage(english, qtOwn);

    // Notices of the start-up wait for the window to show them; its failures
    // the window shows as they come.
    std::vector<std::string> notices;
    RunDriver driver(options,
        { stdout, stderr, [&notices](const std::string& line) { notices.push_back(line); }, nullptr });
    if (const int status = driver.build(); status != exitSuccess)
        return status;
    HostKeyState keys;
    driver.keyboard().setHost(makeHostKeyboard(false, options.aircomp, keys));

    int status = exitSuccess;
    {
        ApplicationGuiQt app(driver, keys);
        for (const std::string& notice : notices)
            app.window().messageBox(notice, "Error", MessageIcon::warning, true);
        // A run whose files failed to open never starts, and writes nothing;
        // a window started from the desktop says why in a box.
        status = driver.start();
        for (const std::string& tape : { options.tape, options.record })
            if (!tape.empty() && status == exitSuccess)
                app.window().tapeChanged(tape);
        if (status == exitSuccess)
            status = app.run();
    }
    // The application saved the settings as it went.
    return status == exitSuccess ? driver.finish(std::nullopt) : status;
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
