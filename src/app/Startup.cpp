// The machine of the command line, its settings from the options, the check of
// the files the run will write, and the files both front ends open before the
// run and write after it, each failure said with the reason the machine logged.
#include "app/Startup.h"

#include "app/CommandLine.h"
#include "app/Headless.h"
#include "config/CmdLineParser.h"
#include "core/Log.h"
#include "core/ReplaceFile.h"
#include "machines/Aircomp.h"
#include "machines/KeyTables.h"
#include "machines/Keyboard.h"
#include "sound/SoundDriverWav.h"
#include "tape/Tape.h"
#include "video/Screen.h"
#include "video/Screenshot.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <utility>

namespace tumo {

// Carries a command-line run from its options to its files: a machine is built and set up, its
// output paths are checked, its input files are opened, and its results are written at the end.
// The opening and writing steps share one way of explaining failures: logMark notes the log's
// length before an operation, and failureLine turns what was logged since into a single line.
// StartupFiles takes the recording's mark from openStartupFiles to writeRunOutputs.
std::unique_ptr<HomeLab> buildMachine(const CmdLineParser& parser, Input* keyboard)
{
    if (parser.has("aircomp"))
        return std::make_unique<Aircomp>(keyboard);
    return std::make_unique<HomeLab>(keyboard);
}

const TypistLayout& typistLayout(HomeLab& machine)
{
    return dynamic_cast<Aircomp*>(&machine) ? aircompTypistLayout : homeLabTypistLayout;
}

void applyMachineOptions(const RunOptions& options, HomeLab& machine)
{
    if (options.memorySetup >= 0) {
        machine.setMemorySetup(options.memorySetup);
        machine.restart();
    }
    if (options.columns)
        machine.setScreenMode(options.columns == 32 ? 1 : 0);
}

int checkOutputs(const RunOptions& options, std::string& problem)
{
    const std::pair<const char*, const std::string*> outputs[] = { { "--screenshot", &options.screenshot },
        { "--save-snapshot", &options.saveSnapshot }, { "--audio-wav", &options.audioWav },
        { "--record", &options.record }, { "--settings", &options.settingsFile } };
    for (size_t index = 0; index < std::size(outputs); ++index) {
        const auto& [option, path] = outputs[index];
        if (path->empty())
            continue;
        for (size_t other = index + 1; other < std::size(outputs); ++other)
            if (!outputs[other].second->empty() && sameOutputFile(*path, *outputs[other].second)) {
                problem = "options '" + std::string(option) + "' and '" + outputs[other].first
                    + "' name the same file '" + *path + "'";
                return exitUsage;
            }
        if (auto reason = outputProblem(*path)) {
            problem = std::string(option).substr(2) + " '" + *path + "': " + *reason;
            return exitFailure;
        }
    }
    return exitSuccess;
}

bool saveMachineScreenshot(HomeLab& machine, const std::string& path)
{
    // This one flag chooses both the screen's depth and the renderer, which have to match: 1 bit
    // with renderMono, 8 bits with renderBytes.
    const bool mono = !dynamic_cast<Aircomp*>(&machine) && !machine.blurs();
    ScreenOffscreen screen(mono ? 1 : 8, machine.outputWidth, machine.outputHeight);
    if (mono)
        machine.renderMono();
    else
        machine.renderBytes();
    screen.present();
    return saveScreenshot(screen, path);
}

// Without a log the mark is 0 and logReasonSince finds nothing, so failureLine uses its fallback.
size_t logMark()
{
    Log* log = Log::instance();
    return log ? log->text().size() : 0;
}

std::string logReasonSince(size_t mark)
{
    Log* log = Log::instance();
    // A log that is no longer than the mark, even one that has become shorter, counts as having no
    // new text.
    std::string_view added = log && log->text().size() > mark ? log->text().substr(mark) : std::string_view();
    while (!added.empty() && added.back() == '\n')
        added.remove_suffix(1);
    // The trailing newlines are gone by now, so the last one left stands before the final line:
    // "a\nb\n" gives "b", and a single line is taken whole.
    const size_t start = added.rfind('\n');
    return std::string(start == std::string_view::npos ? added : added.substr(start + 1));
}

// The mark has to be taken before the operation starts, otherwise its own log lines are missed.
std::string failureLine(const std::string& what, size_t mark, const char* fallback)
{
    const std::string reason = logReasonSince(mark);
    return what + ": " + (reason.empty() ? fallback : reason);
}

bool openStartupFiles(const RunOptions& options, const CmdLineParser& parser, HomeLab& machine,
    const std::function<void()>& boot, StartupFiles& files, std::string& problem)
{
    if (!options.loadSnapshot.empty()) {
        boot();
        files.booted = true;
        const size_t mark = logMark();
        errno = 0;
        if (!machine.loadSnapshot(options.loadSnapshot)) {
            std::error_code error;
            const auto size = std::filesystem::file_size(options.loadSnapshot, error);
            const bool isShort = !error && size < static_cast<uintmax_t>(HomeLab::snapshotSize - 1);
            problem = failureLine("snapshot '" + options.loadSnapshot + "'", mark,
                isShort ? "too short for a HomeLab 4 snapshot" : std::strerror(errno ? errno : EIO));
            return false;
        }
    }
    if (!options.autostart.empty()) {
        const size_t mark = logMark();
        if (!machine.autostart(options.autostart, 0)) {
            problem = failureLine("autostart '" + options.autostart + "'", mark, "not a loadable HTP tape");
            return false;
        }
        files.booted = true;
    }
    if (parser.hasValue("tape")) {
        const std::string path = parser.value("tape");
        const size_t mark = logMark();
        if (!machine.attachTape(path)) {
            problem = failureLine("tape '" + path + "'", mark, "cannot be attached");
            return false;
        }
        if (options.play && machine.tapeDevice())
            machine.tapeDevice()->play();
    }
    // An HTP recording may be written, or fail, in the middle of the run.
    files.recordMark = logMark();
    if (!options.record.empty()) {
        if (!machine.createTape(options.record)) {
            problem = failureLine("tape '" + options.record + "'", files.recordMark, "cannot be created");
            return false;
        }
        if (machine.tapeDevice())
            machine.tapeDevice()->record();
    }
    return true;
}

bool writeRunOutputs(const RunOptions& options, HomeLab& machine, SoundDriverWav* wav,
    const StartupFiles& files, const std::function<void(const std::string&)>& fail)
{
    bool written = true;
    auto failed = [&](const std::string& what, size_t mark, const char* fallback) {
        fail(failureLine(what, mark, fallback));
        written = false;
    };
    if (!options.screenshot.empty()) {
        const size_t mark = logMark();
        errno = 0;
        if (!saveMachineScreenshot(machine, options.screenshot))
            failed("screenshot '" + options.screenshot + "'", mark,
                errno ? std::strerror(errno) : "cannot be written");
    }
    if (!options.record.empty()) {
        // A recording is written when its tape is closed.
        const bool recorded = machine.finishRecording();
        machine.closeTape();
        if (!recorded)
            failed("tape '" + options.record + "'", files.recordMark, "cannot be written");
    }
    if (!options.saveSnapshot.empty()) {
        const size_t mark = logMark();
        if (!machine.saveSnapshot(options.saveSnapshot))
            failed("snapshot '" + options.saveSnapshot + "'", mark, "cannot be written");
    }
    if (wav) {
        const size_t mark = logMark();
        if (!wav->finish())
            failed("sound file '" + options.audioWav + "'", mark, "cannot be written");
    }
    return written;
}

} // namespace tumo
