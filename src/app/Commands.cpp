// The menu table and the command handler.
#include "app/Commands.h"

#include "app/Application.h"
#include "app/Language.h"
#include "app/RunDriver.h"
#include "app/StatusBar.h"
#include "app/Sync.h"
#include "machines/Aircomp.h"
#include "machines/HomeLab.h"
#include "sound/SoundDriver.h"
#include "tape/Tape.h"
#include "video/Screen.h"
#include "video/Screenshot.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>

namespace tumo {

namespace {

using C = MenuCheck;

constexpr MenuEntry menu[] = {
    { 0, TUMO_TEXT("Menu", "&File"), 0, nullptr, C::none },
    { 1, TUMO_TEXT("Menu", "&Autostart..."), cmdAutostart, nullptr, C::none },
    { 1, nullptr, 0, nullptr, C::none },
    { 1, TUMO_TEXT("Menu", "&ROM"), 0, nullptr, C::none },
    { 2, TUMO_TEXT("Menu", "&Saját betöltése ..."), cmdSystemRomLoad, nullptr, C::none },
    { 2, TUMO_TEXT("Menu", "&Eredeti visszaállítása"), cmdSystemRomRestore, nullptr, C::none },
    { 1, TUMO_TEXT("Menu", "&Karakterkészlet"), 0, nullptr, C::none },
    { 2, TUMO_TEXT("Menu", "&Saját betöltése ..."), cmdCharRomLoad, nullptr, C::none },
    { 2, TUMO_TEXT("Menu", "&Eredeti visszaállítása"), cmdCharRomRestore, nullptr, C::none },
    { 1, TUMO_TEXT("Menu", "&Pillanatfelvétel"), 0, nullptr, C::none },
    { 2, TUMO_TEXT("Menu", "&HLS mentése..."), cmdSnapshotSave, nullptr, C::none },
    { 2, TUMO_TEXT("Menu", "H&LS betöltése..."), cmdSnapshotLoad, nullptr, C::none },
    { 1, TUMO_TEXT("Menu", "&Screenshot"), 0, nullptr, C::none },
    { 2, TUMO_TEXT("Menu", "&BMP mentése\tF2"), cmdScreenshotBmp, "F2", C::none },
    { 2, TUMO_TEXT("Menu", "&GIF mentése\tAlt+F2"), cmdScreenshotGif, "Alt+F2", C::none },
    { 2, TUMO_TEXT("Menu", "Kép &mentése másként..."), cmdScreenshotAs, nullptr, C::none },
    { 1, nullptr, 0, nullptr, C::none },
    { 1, TUMO_TEXT("Menu", "Felvétel &indítása..."), cmdRecordStart, nullptr, C::none },
    { 1, TUMO_TEXT("Menu", "Felvétel &leállítása"), cmdRecordStop, nullptr, C::none },
    { 1, TUMO_TEXT("Menu", "&Visszajátszás..."), cmdReplay, nullptr, C::none },
    { 1, nullptr, 0, nullptr, C::none },
    { 1, TUMO_TEXT("Menu", "&1"), cmdRecent1, nullptr, C::none },
    { 1, TUMO_TEXT("Menu", "&2"), cmdRecent1 + 1, nullptr, C::none },
    { 1, TUMO_TEXT("Menu", "&3"), cmdRecent1 + 2, nullptr, C::none },
    { 1, TUMO_TEXT("Menu", "&4"), cmdRecent1 + 3, nullptr, C::none },
    { 1, TUMO_TEXT("Menu", "&5"), cmdRecent5, nullptr, C::none },
    { 1, nullptr, 0, nullptr, C::none },
    { 1, TUMO_TEXT("Menu", "E&xit"), cmdExit, nullptr, C::none },
    { 0, TUMO_TEXT("Menu", "&Gép"), 0, nullptr, C::none },
    { 1, TUMO_TEXT("Menu", "&Szünet\tPause"), cmdPause, "Pause", C::toggle },
    { 1, TUMO_TEXT("Menu", "&Reset\tF1"), cmdReset, "F1", C::none },
    { 1, TUMO_TEXT("Menu", "R&estart\tAlt+F1"), cmdRestart, "Alt+F1", C::none },
    { 1, TUMO_TEXT("Menu", "&Vissza egy másodpercet\tF8"), cmdStepBack, "F8", C::none },
    { 1, TUMO_TEXT("Menu", "&Ugrás vissza..."), cmdJumpBack, nullptr, C::none },
    { 1, TUMO_TEXT("Menu", "Elő&zmények megőrzése"), cmdHistory, nullptr, C::toggle },
    { 1, TUMO_TEXT("Menu", "Memória"), 0, nullptr, C::none },
    { 2, TUMO_TEXT("Menu", "&4 kb RAM"), cmdMemory4k, nullptr, C::memoryGroup },
    { 2, TUMO_TEXT("Menu", "&6 kb RAM"), cmdMemory6k, nullptr, C::memoryGroup },
    { 2, TUMO_TEXT("Menu", "&8 kb RAM"), cmdMemory8k, nullptr, C::memoryGroup },
    { 2, TUMO_TEXT("Menu", "&16 kb RAM"), cmdMemory16k, nullptr, C::memoryGroup },
    { 2, TUMO_TEXT("Menu", "&32 kb RAM"), cmdMemory32k, nullptr, C::memoryGroup },
    { 2, TUMO_TEXT("Menu", "&64 kb RAM"), cmdMemory64k, nullptr, C::memoryGroup },
    { 1, nullptr, 0, nullptr, C::none },
    { 1, TUMO_TEXT("Menu", "Szöveg &beillesztése\tCtrl+Shift+V"), cmdPaste, "Ctrl+Shift+V", C::none },
    { 1, TUMO_TEXT("Menu", "&Monitor...\tEsc"), cmdMonitor, "Esc", C::none },
    { 0, TUMO_TEXT("Menu", "&Magnó"), 0, nullptr, C::none },
    { 1, TUMO_TEXT("Menu", "Kazetta &csatolása...\tAlt+C"), cmdAttachTape, "Alt+C", C::none },
    { 1, TUMO_TEXT("Menu", "&Kazetta készítés..."), cmdCreateTape, nullptr, C::none },
    { 1, TUMO_TEXT("Menu", "Kazetta l&ezárása"), cmdCloseTape, nullptr, C::none },
    { 1, nullptr, 0, nullptr, C::none },
    { 1, TUMO_TEXT("Menu", "&Play/Record\tF5"), cmdPlayRecord, "F5", C::toggle },
    { 1, TUMO_TEXT("Menu", "&Magnófejállítás"), cmdTapeHead, nullptr, C::none },
    { 1, TUMO_TEXT("Menu", "&Visszacsévélés\tHome"), cmdRewind, "Home", C::none },
    { 1, nullptr, 0, nullptr, C::none },
    { 1, TUMO_TEXT("Menu", "&Gyors betöltés"), cmdFastTapeLoading, nullptr, C::toggle },
    { 0, TUMO_TEXT("Menu", "&Opciók"), 0, nullptr, C::none },
    { 1, TUMO_TEXT("Menu", "&Sebesség"), 0, nullptr, C::none },
    { 2, TUMO_TEXT("Menu", "&Teljes gáz\tAlt+W"), cmdWarp, "Alt+W;Alt+F3", C::toggle },
    { 2, nullptr, 0, nullptr, C::none },
    { 2, TUMO_TEXT("Menu", "&Maximum"), cmdSpeedMaximum, nullptr, C::speedGroup },
    { 2, TUMO_TEXT("Menu", "&20%"), cmdSpeed20, nullptr, C::speedGroup },
    { 2, TUMO_TEXT("Menu", "&50%"), cmdSpeed50, nullptr, C::speedGroup },
    { 2, TUMO_TEXT("Menu", "&100%"), cmdSpeed100, nullptr, C::speedGroup },
    { 2, TUMO_TEXT("Menu", "&200%"), cmdSpeed200, nullptr, C::speedGroup },
    { 2, TUMO_TEXT("Menu", "5&00%"), cmdSpeed500, nullptr, C::speedGroup },
    { 1, TUMO_TEXT("Menu", "&Hang ki"), cmdSoundOff, nullptr, C::toggle },
    { 1, TUMO_TEXT("Menu", "&Szimbolikus billentyűzet"), cmdSymbolicKeyboard, nullptr, C::toggle },
    { 1, nullptr, 0, nullptr, C::none },
    { 1, TUMO_TEXT("Menu", "&DDraw be"), cmdScaledRenderer, nullptr, C::toggle },
    { 1, TUMO_TEXT("Menu", "&Nagyítás"), 0, nullptr, C::none },
    { 2, TUMO_TEXT("Menu", "&1×"), cmdZoom1, nullptr, C::zoomGroup },
    { 2, TUMO_TEXT("Menu", "&2×"), cmdZoom2, nullptr, C::zoomGroup },
    { 2, TUMO_TEXT("Menu", "&3×"), cmdZoom3, nullptr, C::zoomGroup },
    { 1, TUMO_TEXT("Menu", "&Teljes képernyő\tAlt+Enter"), cmdFullScreen, "Alt+Return", C::toggle },
    { 1, TUMO_TEXT("Menu", "Si&ma nagyítás"), cmdSmoothScaling, nullptr, C::toggle },
    { 1, TUMO_TEXT("Menu", "&Vblank szinkronizáció"), cmdVblankSync, nullptr, C::toggle },
    { 1, TUMO_TEXT("Menu", "&Kompozit blur"), cmdCompositeBlur, nullptr, C::toggle },
    { 1, TUMO_TEXT("Menu", "&Mindig felül"), cmdAlwaysOnTop, nullptr, C::toggle },
    { 1, TUMO_TEXT("Menu", "Á&llapotsor"), cmdStatusBar, nullptr, C::toggle },
    { 1, nullptr, 0, nullptr, C::none },
    { 1, TUMO_TEXT("Menu", "&32 oszlopos mód"), cmdColumns32, nullptr, C::toggle },
    { 0, TUMO_TEXT("Menu", "&?"), 0, nullptr, C::none },
    { 1, TUMO_TEXT("Menu", "&Log..."), cmdLog, nullptr, C::none },
    { 1, TUMO_TEXT("Menu", "&Tasztatúra..."), cmdKeyboardLayout, nullptr, C::none },
    { 1, TUMO_TEXT("Menu", "&A programról..."), cmdAbout, nullptr, C::none },
};

constexpr int machineCommands[] = {
    cmdExit,
    cmdSnapshotLoad,
    cmdSnapshotSave,
    cmdAutostart,
    cmdMemoryLoad,
    cmdReset,
    cmdRestartToo,
    cmdRestart,
    cmdMonitor,
    cmdResetCpu,
    cmdFrameStep,
    cmdStepBack,
    cmdJumpBack,
    cmdReplay,
    cmdPlayRecord,
    cmdRewind,
    cmdCreateTape,
    cmdCloseTape,
    cmdAttachTape,
    cmdTapeHead,
    cmdSoundOff,
    cmdSymbolicKeyboard,
    cmdCompositeBlur,
    cmdScaledRenderer,
    cmdFullScreen,
    cmdSystemRomLoad,
    cmdSystemRomRestore,
    cmdCharRomLoad,
    cmdCharRomRestore,
};

HomeLab* homeLab()
{
    // A dynamic_cast of a null pointer gives null, so this serves both when there is no machine
    // and when the machine is of another kind.
    return dynamic_cast<HomeLab*>(Machine::instance());
}

bool isAircomp()
{
    return dynamic_cast<Aircomp*>(Machine::instance()) != nullptr;
}

Result autostartFile(Machine* machine, const std::string& path)
{
    return machine ? machine->autostart(path, 1) : Result::failure("there is no machine");
}

// Stores path as the setting; one too long to store leaves the setting as it was.
void keep(PropertiesString& setting, const std::string& path)
{
    static_cast<void>(setting.setText(path));
}

void resetSound()
{
    // The driver is looked up at each call and never kept, so a call made right after the driver
    // was switched reaches the current one. Having no driver is a normal state.
    if (SoundDriver* driver = SoundDriver::instance())
        driver->reset();
}

} // namespace

std::span<const MenuEntry> menuTable()
{
    return menu;
}

bool changesMachine(int command)
{
    // The memory commands run from 134 to 140 and the recent files from 209 to 213. The number 135
    // lies inside the first range without being a command, which does no harm here.
    return (command >= cmdMemory64k && command <= cmdMemory4k)
        || (command >= cmdRecent1 && command <= cmdRecent5)
        || std::find(std::begin(machineCommands), std::end(machineCommands), command)
        != std::end(machineCommands);
}

bool homeLabOnly(int command)
{
    return (command >= cmdMemory64k && command <= cmdMemory4k) || command == cmdColumns32
        || command == cmdSnapshotLoad || command == cmdSnapshotSave;
}

std::string withDefaultExtension(std::string path, std::string_view extensions, int filterIndex)
{
    // Only the file name is searched, so a dot in a folder's name does not count: "a.b/tape" still
    // gets an extension, while "tape.wav" and even "tape." stay as they are.
    if (std::filesystem::path(path).filename().string().find('.') != std::string::npos)
        return path;
    std::string_view entry = extensions;
    // Drops one word for each step beyond index 1. With "bmp gif bmp" and index 2 one word goes
    // and "gif" leads the rest; with the single word "htp" there is no space, so the loop stops
    // and "htp" serves any index.
    for (int index = 1; index < filterIndex; ++index) {
        const size_t space = entry.find(' ');
        if (space == std::string_view::npos)
            break;
        entry.remove_prefix(space + 1);
    }
    // Cuts the rest of the list down to its first word. When no space follows, find() returns npos
    // and the limit of 3 applies. An empty list leaves an empty entry, and the path then goes back
    // unchanged.
    entry = entry.substr(0, std::min<size_t>(3, entry.find(' ')));
    if (!entry.empty())
        path += "." + std::string(entry);
    return path;
}

int tapeHeadOffset(uint8_t level)
{
    // Adding 128 modulo 256 and reading the byte as signed equals subtracting 128: level 200
    // becomes 328, wraps to 72 and gives 72; level 0 becomes 128 and gives -128; level 128 gives
    // 0.
    return static_cast<int8_t>(static_cast<uint8_t>(level + 128));
}

uint8_t tapeHeadLevel(std::string_view typed)
{
    // The starting value matters: from_chars() leaves it untouched when there are no digits or the
    // number does not fit, and the result is then the middle level, 128.
    unsigned value = 0;
    const char* start = typed.data();
    // from_chars() does not skip leading spaces itself, so without this loop " 72" would count as
    // no number. The end is tested before the character is read, since a string_view need not end
    // in a zero.
    while (start != typed.data() + typed.size() && *start == ' ')
        ++start;
    std::from_chars(start, typed.data() + typed.size(), value);
    // The unsigned subtraction may wrap, and the cast keeps its low byte, which undoes
    // tapeHeadOffset(): 72 gives 200. A figure of 300 gives 172.
    return static_cast<uint8_t>(value - 128);
}

CommandHandler::CommandHandler(CommandHost& windowHost, Application& app, Sync& synchroniser,
    ShellSettings& shellSettings, MachineSettings& storedMachine, KeyboardMerged& merged,
    const HostKeyState& hostKeys)
    : host(windowHost)
    , application(app)
    , sync(synchroniser)
    , settings(shellSettings)
    , machineSettings(storedMachine)
    , keyboard(merged)
    , keys(hostKeys)
{
}

void CommandHandler::startedFullScreen()
{
    fullScreen = true;
    if (settings.windowedRenderer.value() == rendererFullScreen)
        settings.windowedRenderer.setValue(rendererFixed);
    host.setChecked(cmdFullScreen, true);
}

bool CommandHandler::succeeded(const Result& result, const char* what, const std::string& path)
{
    if (!result)
        host.messageBox(
            std::string(what) + " '" + path + "': " + result.reason(), "Error", MessageIcon::error, true);
    return result.ok();
}

void CommandHandler::finishTape()
{
    HomeLab* machine = homeLab();
    if (!machine)
        return;
    // The failure comes from the tape, which says it once: the run may have
    // told it as it happened.
    static_cast<void>(machine->finishRecording());
    if (Tape* tape = machine->tapeDevice())
        if (const std::string line = takeRecordingFailureLine(*tape); !line.empty())
            host.messageBox(line, "Error", MessageIcon::error, true);
}

bool CommandHandler::togglePause()
{
    const bool running = application.togglePause();
    host.setChecked(cmdPause, !running);
    host.setTitle(pauseTitle(running, StatusBar::instance() != nullptr));
    // The speed part says so while paused, and shows nothing old after.
    if (StatusBar* bar = StatusBar::instance())
        bar->setSpeedText(running ? std::string() : windowText("StatusBar", "Szünet"));
    // A stopped machine writes no sound; the device must not play its ring on.
    soundFollowsPacing(running, sync, true);
    return running;
}

bool CommandHandler::dropFile(const std::string& path)
{
    if (machineHeld || !succeeded(autostartFile(Machine::instance(), path), "autostart", path))
        return false;
    recent.add(RecentFiles::Kind::autostart, path);
    sync.reset();
    return true;
}

int CommandHandler::onCommand(int command)
{
    if (machineHeld && changesMachine(command))
        return 0;
    Machine* machine = Machine::instance();
    Tape* tape = Tape::instance();
    std::string path;
    switch (command) {
    case cmdAutostart:
        if (host.fileDialog(false, "htp", TUMO_TEXT("Dialog", "Autoload..."),
                TUMO_TEXT("Dialog", "HomeLab állományok (*.htp)"), path)
            && succeeded(autostartFile(machine, path), "autostart", path)) {
            recent.add(RecentFiles::Kind::autostart, path);
            if (StatusBar* bar = StatusBar::instance())
                bar->setText(withArguments(windowText("StatusBar", "Autoload '%1' - ok."), { path }));
        }
        resetSound();
        break;
    case cmdScreenshotBmp:
    case cmdScreenshotGif: numberedScreenshot(command == cmdScreenshotGif); break;
    case cmdScreenshotAs: screenshotAs(); break;
    case cmdExit: host.closeWindow(); break;
    case cmdPause: togglePause(); break;
    case cmdReset:
        if (machine)
            machine->reset();
        resetSound();
        break;
    case cmdRestart:
    case cmdRestartToo:
        if (machine)
            machine->restart();
        resetSound();
        break;
    case cmdResetCpu:
        if (machine)
            machine->resetCpu();
        resetSound();
        break;
    case cmdMonitor:
        host.runMonitor();
        if (Input* input = keyboard.hostInput())
            input->clear();
        // What the user changed there is no input the history or a recording knows.
        if (HomeLab* changed = homeLab())
            changed->noteStateChange();
        break;
    case cmdFrameStep:
        if (!application.isPaused())
            togglePause();
        // A frame of the run, which its history and recording count.
        if (run)
            run->frame(true);
        else if (machine)
            machine->runFrames(1);
        if (Screen* screen = Screen::instance())
            screen->present();
        break;
    case cmdAttachTape:
        if (machine
            && host.fileDialog(false, "htp", TUMO_TEXT("Dialog", "Kazettaállomány csatolása..."),
                TUMO_TEXT("Dialog", "HomeLab kazettaállományok (*.htp;*.wav;*.raw)"), path)) {
            finishTape();
            if (succeeded(machine->attachTape(path), "tape", path)) {
                recent.add(RecentFiles::Kind::tape, path);
                host.tapeChanged(path);
            }
        }
        break;
    case cmdCreateTape:
        if (machine
            && host.fileDialog(true, "htp", TUMO_TEXT("Dialog", "Kazettaállomány készítése......"),
                TUMO_TEXT("Dialog", "HomeLab kazettaállományok (*.htp;*.wav;*.raw)"), path)) {
            finishTape();
            if (succeeded(machine->createTape(path), "tape", path)) {
                host.tapeChanged(path);
                // A new signal tape records at once, as an HTP tape does
                // without its motor: a SAVE goes onto it without F5 first.
                if (Tape* created = Tape::instance(); created && created->hasMedium()) {
                    created->record();
                    host.setChecked(cmdPlayRecord, true);
                }
            }
        }
        break;
    case cmdCloseTape:
        if (machine) {
            finishTape();
            // The menu's close takes an HTP tape out too; to the user it is a
            // tape like the others (the monitor's detach leaves it reading on).
            if (HomeLab* recorder = homeLab())
                recorder->ejectTape();
            else
                machine->closeTape();
        }
        host.tapeChanged({});
        break;
    case cmdPlayRecord:
        if (tape) {
            if (host.isChecked(cmdPlayRecord)) {
                tape->stop();
                host.setChecked(cmdPlayRecord, false);
            } else {
                tape->play();
                tape->record();
                host.setChecked(cmdPlayRecord, true);
            }
        }
        break;
    case cmdTapeHead:
        if (tape)
            host.tapeHeadDialog(*tape);
        else
            host.messageBox(TUMO_TEXT("Message", "Tape device not available."),
                TUMO_TEXT("Message", "Error!"), MessageIcon::warning, true);
        break;
    case cmdRewind:
        if (tape)
            tape->rewind();
        break;
    case cmdFastTapeLoading:
        settings.fastTapeLoading.setValue(!settings.fastTapeLoading.value());
        host.setChecked(cmdFastTapeLoading, settings.fastTapeLoading.value() != 0);
        break;
    case cmdRecent1:
    case cmdRecent1 + 1:
    case cmdRecent1 + 2:
    case cmdRecent1 + 3:
    case cmdRecent5: openRecent(command - cmdRecent1); break;
    case cmdWarp: warpCommand(); break;
    case cmdSpeedMaximum:
    case cmdSpeed20:
    case cmdSpeed50:
    case cmdSpeed100:
    case cmdSpeed200:
    case cmdSpeed500: speedCommand(command); break;
    case cmdSoundOff: soundOffCommand(); break;
    case cmdScaledRenderer:
        host.setScreenRenderer(host.isChecked(cmdScaledRenderer) ? rendererFixed : rendererScaled);
        break;
    case cmdVblankSync:
        settings.vblankSync.setValue(!settings.vblankSync.value());
        host.setChecked(cmdVblankSync, settings.vblankSync.value() != 0);
        break;
    case cmdCompositeBlur:
        settings.compositeBlur.setValue(!settings.compositeBlur.value());
        host.setScreenRenderer(settings.screenRenderer.value());
        break;
    case cmdAlwaysOnTop:
        settings.alwaysOnTop.setValue(!settings.alwaysOnTop.value());
        host.setAlwaysOnTop(settings.alwaysOnTop.value() != 0);
        host.setChecked(cmdAlwaysOnTop, settings.alwaysOnTop.value() != 0);
        break;
    case cmdStatusBar: statusBarCommand(); break;
    case cmdLog:
    case cmdKeyboardLayout:
    case cmdAbout: host.showDialog(command); break;
    case cmdFullScreen:
        if (!fullScreen) {
            settings.windowedRenderer.setValue(settings.screenRenderer.value());
            host.setScreenRenderer(rendererFullScreen);
        } else {
            host.setScreenRenderer(settings.windowedRenderer.value());
        }
        fullScreen = !fullScreen;
        host.setChecked(cmdFullScreen, fullScreen);
        break;
    case cmdMemoryDump:
        if (machine)
            if (std::FILE* file = std::fopen("memdump.bin", "wb")) {
                Cpu& cpu = *machine->cpu();
                for (int address = 0; address < 0x10000; ++address)
                    std::fputc(static_cast<uint8_t>(cpu.readTable[address]->read(address)), file);
                std::fclose(file);
            }
        break;
    case cmdMemoryLoad:
        if (machine)
            if (std::FILE* file = std::fopen("memdump.bin", "rb")) {
                Cpu& cpu = *machine->cpu();
                for (int address = 0; address < 0x10000; ++address) {
                    const int value = std::fgetc(file);
                    cpu.writeTable[address]->write(address, value == EOF ? 0xFF : value);
                }
                std::fclose(file);
                if (HomeLab* changed = homeLab())
                    changed->noteStateChange();
            }
        break;
    case cmdStepBack:
    case cmdJumpBack:
    case cmdHistory: historyCommand(command); break;
    case cmdRecordStart:
    case cmdRecordStop:
    case cmdReplay: recordingCommand(command); break;
    case cmdDriveOne: break;
    case cmdDriveTwo:
        host.messageBox(TUMO_TEXT("Message", "No drive emulation enabled."), TUMO_TEXT("Message", "Error!"),
            MessageIcon::error, false);
        break;
    default: return handleMachineCommand(command);
    }
    sync.reset();
    return 0;
}

int CommandHandler::handleMachineCommand(int command)
{
    HomeLab* machine = homeLab();
    const bool homeLabOnly = machine && !isAircomp();
    std::string path;
    const char romFilter[] = TUMO_TEXT("Dialog", "ROM állományok (*.rom;*.bin);;Minden (*.*)");
    const char snapshotFilter[] = TUMO_TEXT("Dialog", "HomeLab snapshotok (*.hls);;Minden (*.*)");
    switch (command) {
    case cmdMemory64k:
    case cmdMemory32k:
    case cmdMemory16k:
    case cmdMemory8k:
    case cmdMemory6k:
    case cmdMemory4k:
        if (homeLabOnly) {
            finishTape();
            host.setChecked(cmdMemory64k + machine->memorySetup(), false);
            machine->setMemorySetup(command - cmdMemory64k);
            machine->restart();
            machineSettings.memorySetup.setValue(command - cmdMemory64k);
            host.setChecked(command, true);
        }
        break;
    case cmdColumns32:
        if (homeLabOnly) {
            const bool on = !host.isChecked(cmdColumns32);
            machine->setScreenMode(on ? 1 : 0);
            machineSettings.screenMode.setValue(on ? 1 : 0);
            host.setChecked(cmdColumns32, on);
        }
        break;
    // A ROM that loads is kept for the next start; one that does not leaves
    // the built-in image, and the stored choice, in place.
    case cmdSystemRomLoad:
        if (machine && host.fileDialog(false, "rom", TUMO_TEXT("Dialog", "ROM töltése..."), romFilter, path)
            && succeeded(machine->loadSystemRom(path), "system ROM", path))
            keep(machineSettings.systemRom, path);
        break;
    case cmdSystemRomRestore:
        if (machine) {
            static_cast<void>(machine->loadSystemRom({})); // the built-in image, which cannot fail
            keep(machineSettings.systemRom, {});
        }
        break;
    case cmdCharRomLoad:
        if (machine
            && host.fileDialog(false, "chr", TUMO_TEXT("Dialog", "Sajat karakterkészlet betöltése..."),
                TUMO_TEXT("Dialog", "ROM állományok (*.chr;*.bin;*.rom)"), path)
            && succeeded(machine->loadCharacterRom(path), "character set", path))
            keep(machineSettings.characterRom, path);
        break;
    case cmdCharRomRestore:
        if (machine) {
            static_cast<void>(machine->loadCharacterRom({}));
            keep(machineSettings.characterRom, {});
        }
        break;
    case cmdSymbolicKeyboard: {
        const bool symbolic = !host.isChecked(cmdSymbolicKeyboard);
        keyboard.setHost(nullptr);
        keyboard.setHost(makeHostKeyboard(symbolic, isAircomp(), keys));
        host.setChecked(cmdSymbolicKeyboard, symbolic);
        settings.symbolicKeyboard.setValue(symbolic ? 1 : 0);
        break;
    }
    case cmdSnapshotSave:
        if (homeLabOnly
            && host.fileDialog(true, "hls", TUMO_TEXT("Dialog", "Snapshot mentése..."), snapshotFilter, path)
            && succeeded(machine->saveSnapshot(path), "snapshot", path))
            sayWhereSaved(path);
        break;
    case cmdSnapshotLoad:
        if (homeLabOnly
            && host.fileDialog(
                false, "hls", TUMO_TEXT("Dialog", "Snapshot betöltése..."), snapshotFilter, path)
            && succeeded(machine->loadSnapshot(path), "snapshot", path))
            recent.add(RecentFiles::Kind::snapshot, path);
        break;
    default: break;
    }
    sync.reset();
    return 0;
}

void CommandHandler::openRecent(int index)
{
    const std::vector<RecentFiles::Entry> entries = recent.entries();
    Machine* machine = Machine::instance();
    if (!machine || index < 0 || static_cast<size_t>(index) >= entries.size())
        return;
    const RecentFiles::Entry entry = entries[static_cast<size_t>(index)];
    bool opened = false;
    switch (entry.kind) {
    case RecentFiles::Kind::autostart:
        opened = succeeded(autostartFile(machine, entry.path), "autostart", entry.path);
        break;
    case RecentFiles::Kind::tape:
        finishTape();
        opened = succeeded(machine->attachTape(entry.path), "tape", entry.path);
        if (opened)
            host.tapeChanged(entry.path);
        break;
    case RecentFiles::Kind::snapshot:
        opened = !isAircomp() && succeeded(machine->loadSnapshot(entry.path), "snapshot", entry.path);
        break;
    }
    if (opened)
        recent.add(entry.kind, entry.path);
    resetSound();
}

void CommandHandler::historyCommand(int command)
{
    HomeLab* machine = homeLab();
    if (!run || !machine)
        return;
    if (command == cmdHistory) {
        const bool on = !run->keepsHistory();
        run->keepHistory(on);
        machineSettings.history.setValue(on ? 1 : 0);
        host.setChecked(cmdHistory, on);
        return;
    }
    Result back;
    if (command == cmdStepBack) {
        back = run->stepBack(1);
    } else {
        const std::vector<int> kept = run->keptFrames();
        std::vector<std::string> items;
        for (int frame : kept)
            items.push_back(withArguments(windowText("Dialog", "%1 másodperccel ezelőtt"),
                { std::to_string((run->frameCount() - frame + RunHistory::keyframeFrames / 2)
                    / RunHistory::keyframeFrames) }));
        const int chosen = host.chooseItem(
            TUMO_TEXT("Dialog", "Ugrás vissza"), TUMO_TEXT("Dialog", "A megőrzött másodpercek:"), items);
        if (chosen < 0 || static_cast<size_t>(chosen) >= kept.size())
            return;
        back = run->jumpTo(kept[static_cast<size_t>(chosen)]);
    }
    if (!back) {
        host.messageBox(back.reason(), "Error", MessageIcon::error, true);
        return;
    }
    // The machine as it was then, on the screen at once, even while paused.
    machine->drawPicture();
    resetSound();
}

void CommandHandler::recordingCommand(int command)
{
    if (!run)
        return;
    std::string path;
    const char filter[] = TUMO_TEXT("Dialog", "Tumo felvételek (*.tmr);;Minden (*.*)");
    switch (command) {
    case cmdRecordStart:
        if (host.fileDialog(true, "tmr", TUMO_TEXT("Dialog", "Felvétel indítása..."), filter, path)
            && succeeded(run->startRecording(path), "recording", path))
            if (StatusBar* bar = StatusBar::instance())
                bar->setText(withArguments(windowText("StatusBar", "Felvétel: %1"), { path }));
        break;
    case cmdRecordStop:
        if (run->isRecording()) {
            path = run->recordingPath();
            if (succeeded(run->stopRecording(), "recording", path))
                if (StatusBar* bar = StatusBar::instance())
                    bar->setText(withArguments(windowText("StatusBar", "Felvétel mentve: %1"), { path }));
        }
        break;
    case cmdReplay:
        if (host.fileDialog(false, "tmr", TUMO_TEXT("Dialog", "Visszajátszás..."), filter, path)
            && succeeded(run->startReplay(path), "replay", path)) {
            resetSound();
            if (StatusBar* bar = StatusBar::instance())
                bar->setText(withArguments(windowText("StatusBar", "Visszajátszás: %1"), { path }));
        }
        break;
    default: break;
    }
}

void CommandHandler::speedCommand(int command)
{
    // The table must hold its limits in the order of the commands: cmdSpeed100 is 513, so it takes
    // the entry at index 3.
    const int value = speedLimits[command - cmdSpeedMaximum];
    // Nothing here relies on the host to keep the group exclusive: all six marks are cleared, then
    // one is set. The loop needs the numbers 510 to 515 to stay consecutive, with cmdWarp just
    // past the end.
    for (int item = cmdSpeedMaximum; item <= cmdSpeed500; ++item)
        host.setChecked(item, false);
    sync.setSpeed(value);
    sync.setLimitSpeed(value);
    resetSound();
    host.setChecked(command, true);
}

void CommandHandler::warpCommand()
{
    const bool wasOn = sync.warpMode() != 0;
    sync.setWarpMode(wasOn ? 0 : 1);
    soundFollowsPacing(application.isRunning(), sync, true);
    host.setChecked(cmdWarp, !wasOn);
}

void CommandHandler::soundOffCommand()
{
    if (host.isChecked(cmdSoundOff)) {
        host.setSoundDriver(1);
        host.setChecked(cmdSoundOff, false);
    } else {
        host.setSoundDriver(0);
        host.setChecked(cmdSoundOff, true);
    }
    // Comes after the switch, so it is the driver now in place, if there is one, that gets the
    // reset.
    resetSound();
}

void CommandHandler::statusBarCommand()
{
    // The setting is the state here, not the check mark, and it is stored before the host is
    // called, so a host that reads it finds the new value.
    const bool on = !settings.statusBar.value();
    settings.statusBar.setValue(on ? 1 : 0);
    host.showStatusBar(on);
    host.setChecked(cmdStatusBar, on);
    // The title follows the pause rules: with the bar gone the speed figures
    // return to it at the next report.
    host.setTitle(pauseTitle(!application.isPaused(), on));
}

void CommandHandler::numberedScreenshot(bool gif)
{
    Screen* screen = Screen::instance();
    if (!screen)
        return;
    const std::string name = firstFreeName(programTitle, gif ? "gif" : "bmp");
    if (name.empty())
        return;
    if (succeeded(gif ? saveGif(*screen, name) : screen->saveBmp(name), "screenshot", name))
        sayWhereSaved(name);
}

void CommandHandler::sayWhereSaved(const std::string& path)
{
    std::error_code unknown;
    const std::filesystem::path where = std::filesystem::absolute(path, unknown);
    if (StatusBar* bar = StatusBar::instance())
        bar->setText(
            withArguments(windowText("StatusBar", "Mentve: %1"), { unknown ? path : where.string() }));
}

void CommandHandler::screenshotAs()
{
    std::string path;
    Screen* screen = Screen::instance();
    if (screen
        && host.fileDialog(true, "bmp gif png", TUMO_TEXT("Dialog", "Screenshot mentése mint..."),
            TUMO_TEXT("Dialog", "Bitmap file-ok (*.bmp);;GIF képek (*.gif);;PNG képek (*.png)"), path)
        && succeeded(saveScreenshot(*screen, path), "screenshot", path))
        sayWhereSaved(path);
}

} // namespace tumo
