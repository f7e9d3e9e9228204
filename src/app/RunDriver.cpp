// The run: the machine built from values, the start-up files in a fixed order,
// the script on the frame count, and the outputs at the end, each failure said
// once with the reason the operation gave.
#include "app/RunDriver.h"

#include "app/Report.h"
#include "config/Properties.h"
#include "core/FileInput.h"
#include "core/FileName.h"
#include "debugger/Monitor.h"
#include "machines/Aircomp.h"
#include "machines/HomeLab.h"
#include "machines/ScreenText.h"
#include "sound/SoundDriverWav.h"
#include "tape/Tape.h"
#include "video/Screen.h"
#include "video/Screenshot.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <utility>

namespace tumo {

namespace {

// "what 'path'", as the lines name a file.
std::string named(const char* what, const std::string& path)
{
    return std::string(what) + " '" + path + "'";
}

std::span<const uint8_t> asBytes(std::string_view text)
{
    return { reinterpret_cast<const uint8_t*>(text.data()), text.size() };
}

// Why the frames of the run cannot fit a recording of its options, or nothing:
// what the frame count alone shows, so that a long run does not end in it.
std::optional<std::string> overlongRecording(const RunOptions& options, const OutputLimits& limits)
{
    if (!options.headless && !options.framesGiven)
        return std::nullopt; // the window runs until closed: its recordings say so when they fill
    const auto frames = static_cast<uint64_t>(std::max(options.frames, 0));
    auto tooMany = [&](const char* option, const char* what, uint64_t held) {
        return "option '" + std::string(option) + "': " + std::to_string(frames) + " frames are more than "
            + what + " holds (" + std::to_string(held) + " frames, " + std::to_string(held / framesPerSecond)
            + " s)";
    };
    if (!options.record.empty() && !hasExtension(options.record, ".htp")) {
        const uint64_t held = limits.tapeSamples / (Tape::sampleRate / framesPerSecond);
        if (frames > held)
            return tooMany("--record", "a tape image", held);
    }
    if (!options.audioWav.empty()) {
        // A fragment of the sound file is a frame of the machine.
        const uint64_t held = SoundDriverWav::fragmentsHeld(SoundDriverWav::defaultRate, limits.soundBytes);
        if (frames > held)
            return tooMany("--audio-wav", "a WAV file", held);
    }
    return std::nullopt;
}

} // namespace

int checkOutputs(const RunOptions& options, std::string& problem, const OutputLimits& limits)
{
    if (auto reason = overlongRecording(options, limits)) {
        problem = *reason;
        return exitUsage;
    }
    const std::pair<const char*, const std::string*> outputs[]
        = { { "--screenshot", &options.screenshot }, { "--save-snapshot", &options.saveSnapshot },
              { "--audio-wav", &options.audioWav }, { "--record", &options.record },
              { "--transcript", &options.transcript }, { "--settings", &options.settingsFile } };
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

Result saveMachineScreenshot(HomeLab& machine, const std::string& path)
{
    const bool mono = !dynamic_cast<Aircomp*>(&machine) && !machine.blurs();
    ScreenOffscreen screen(mono ? 1 : 8, machine.outputWidth, machine.outputHeight);
    if (mono)
        machine.renderMono();
    else
        machine.renderBytes();
    screen.present();
    return saveScreenshot(screen, path);
}

std::string takeRecordingFailureLine(Tape& tape)
{
    const Result lost = tape.takeRecordingFailure();
    if (lost)
        return {};
    const std::string file = tape.fileName();
    return (file.empty() ? std::string("tape") : named("tape", file)) + ": " + lost.reason();
}

RunDriver::RunDriver(const RunOptions& runOptions, RunStreams runStreams, OutputLimits outputLimits)
    : options(runOptions)
    , streams(std::move(runStreams))
    , limits(outputLimits)
{
}

RunDriver::~RunDriver()
{
    // The sound file stops taking fragments before it goes.
    if (emulated)
        emulated->setSoundDriver(nullptr);
}

void RunDriver::fail(const std::string& line) const
{
    reportLine(streams.err, line);
    if (streams.failure)
        streams.failure(line);
}

void RunDriver::failDuringRun(const std::string& line)
{
    fail(line);
    runStatus = exitFailure;
}

void RunDriver::setFailureHandler(std::function<void(const std::string&)> handler)
{
    streams.failure = std::move(handler);
}

int RunDriver::loadRomImage(const std::optional<std::string>& given, const char* storedPath, const char* what,
    size_t size, std::vector<uint8_t>& image)
{
    const std::string path = given ? *given : std::string(storedPath);
    if (path.empty())
        return exitSuccess;
    const Result read = readImage(path, size, image);
    if (read)
        return exitSuccess;
    if (given) {
        fail(named(what, path) + ": " + read.reason());
        return exitFailure;
    }
    const std::string line = named(what, path) + ": " + read.reason() + "; the built-in one is used";
    if (streams.notice)
        streams.notice(line);
    else
        fail(line);
    return exitSuccess;
}

int RunDriver::build()
{
    stored = std::make_unique<MachineSettings>();
    if (options.aircomp) {
        emulated = std::make_unique<Aircomp>(&merged);
    } else {
        HomeLabSetup setup;
        setup.memorySetup = options.memorySetup >= 0 ? options.memorySetup : stored->memorySetup.value();
        setup.thirtyTwoColumns = options.columns ? options.columns == 32 : stored->screenMode.value() != 0;
        if (const int status = loadRomImage(options.systemRom, stored->systemRom.text(), "system ROM",
                HomeLab::systemRomSize, setup.systemRom))
            return status;
        if (const int status = loadRomImage(options.characterRom, stored->characterRom.text(),
                "character set", HomeLab::characterRomSize, setup.characterRom))
            return status;
        emulated = std::make_unique<HomeLab>(&merged, setup);
    }
    typist = std::make_unique<KeyboardTypist>(
        merged, options.aircomp ? aircompTypistLayout : homeLabTypistLayout);
    // Every key waits for the machine to read the keyboard, so text typed
    // while a program runs is not lost.
    typist->waitForReads(merged.reads());
    typist->setResetHandler([this]() {
        if (onReset)
            onReset();
        else
            emulated->reset();
    });
    // The window picks its sound driver as it is built: the file must be there by then.
    if (!options.audioWav.empty())
        wavFile = std::make_unique<SoundDriverWav>(
            options.audioWav, SoundDriverWav::defaultRate, limits.soundBytes);
    return exitSuccess;
}

void RunDriver::setResetHandler(std::function<void()> handler)
{
    onReset = std::move(handler);
}

int RunDriver::start()
{
    HomeLab& machine = *emulated;
    if (wavFile) {
        if (Result started = wavFile->start(); !started) {
            fail(named("sound file", options.audioWav) + ": " + started.reason());
            return exitFailure;
        }
        machine.setSoundDriver(wavFile.get());
    }
    if (!options.transcript.empty())
        if (Result opened = transcriptFile.open(options.transcript); !opened) {
            fail(named("transcript", options.transcript) + ": " + opened.reason());
            return exitFailure;
        }
    if (debugger)
        for (uint16_t address : options.breakpoints)
            static_cast<void>(debugger->breakpoints().addBreakpoint(address, *debugger, *machine.cpu()));

    // The firmware comes up before a snapshot replaces what it set up.
    if (!options.loadSnapshot.empty()) {
        machine.runFrames(bootFrames);
        if (Result loaded = machine.loadSnapshot(options.loadSnapshot); !loaded) {
            fail(named("snapshot", options.loadSnapshot) + ": " + loaded.reason());
            return exitFailure;
        }
    }
    if (!options.autostart.empty())
        if (Result started = machine.autostart(options.autostart, 0); !started) {
            fail(named("autostart", options.autostart) + ": " + started.reason());
            return exitFailure;
        }
    if (!options.tape.empty()) {
        if (Result attached = machine.attachTape(options.tape); !attached) {
            fail(named("tape", options.tape) + ": " + attached.reason());
            return exitFailure;
        }
        if (options.play && machine.tapeDevice())
            machine.tapeDevice()->play();
    }
    if (!options.record.empty()) {
        if (Result created = machine.createTape(options.record); !created) {
            fail(named("tape", options.record) + ": " + created.reason());
            return exitFailure;
        }
        if (auto* image = dynamic_cast<TapeImageRaw*>(machine.tapeImage))
            image->limitRecording(limits.tapeSamples);
        if (machine.tapeDevice())
            machine.tapeDevice()->record();
    }

    bool waits = false;
    for (const ScriptStep& step : options.script)
        waits = waits || step.kind == ScriptStep::Kind::wait;
    transcript.keepHistory(waits);
    keepsTranscript = waits || !options.transcript.empty();
    readsScreen = keepsTranscript || options.untilGiven;
    if (readsScreen)
        readScreen();
    if (debugger && options.monitor)
        debugger->enter(nullptr);
    return exitSuccess;
}

bool RunDriver::done() const
{
    const bool limited = options.headless || options.framesGiven;
    return untilShown || (limited && frames >= options.frames);
}

void RunDriver::advanceScript()
{
    while (nextStep < options.script.size()) {
        const ScriptStep& step = options.script[nextStep];
        if (step.kind == ScriptStep::Kind::type)
            static_cast<void>(typist->type(step.typed)); // every character was checked while parsing
        else if (!typist->idle() || !transcript.findAfterMark(step.shown))
            return;
        ++nextStep;
    }
}

void RunDriver::readScreen()
{
    const std::vector<std::string> rows = screenRows(*emulated);
    if (keepsTranscript) {
        transcript.update(rows);
        for (const std::string& row : transcript.takeScrolled())
            if (transcriptFile.isOpen())
                transcriptFile.write(asBytes(row + "\n"));
    }
    if (!options.untilGiven || untilShown)
        return;
    std::string text;
    for (const std::string& row : rows)
        text += row + "\n";
    if (text.find(options.untilText) != std::string::npos) {
        untilShown = true;
        // The frame tells how long the machine took, e.g. for a benchmark.
        fail("the screen showed '" + options.untilText + "' at frame " + std::to_string(frames));
    }
}

void RunDriver::frame(bool draw)
{
    if (frames >= bootFrames)
        advanceScript();
    // Typing waits while the user holds a key of the machine (the paste
    // shortcut's Shift), which would change what it types.
    if (!merged.hostHoldsKey())
        typist->frame();
    emulated->runFrame(draw);
    ++frames;
    checkRecordings();
    if (readsScreen)
        readScreen();
}

void RunDriver::checkRecordings()
{
    // The emulator says it itself: a maker's ROM shows a SAVE as done whatever
    // the tape made of it.
    if (Tape* tape = emulated->tapeDevice())
        if (const std::string line = takeRecordingFailureLine(*tape); !line.empty())
            failDuringRun(line);
    if (wavFile && !soundCutSaid)
        if (Result cut = wavFile->result(); !cut) {
            soundCutSaid = true;
            failDuringRun(named("sound file", options.audioWav) + ": " + cut.reason());
        }
}

void RunDriver::endRecording()
{
    if (!emulated)
        return;
    // The failure is taken from the tape, said once.
    static_cast<void>(emulated->finishRecording());
    checkRecordings();
}

int RunDriver::finish(const std::optional<std::string>& settingsFile)
{
    HomeLab& machine = *emulated;
    int status = exitSuccess;
    auto failed = [&](const std::string& line) {
        fail(line);
        status = exitFailure;
    };
    const std::string within = " within " + std::to_string(frames) + " frames";
    if (options.untilGiven && !untilShown)
        failed("the screen did not show '" + options.untilText + "'" + within);
    if (nextStep < options.script.size())
        failed("option '--wait-text': the screen did not show '" + options.script[nextStep].shown + "'"
            + within);

    if (!options.screenshot.empty())
        if (Result saved = saveMachineScreenshot(machine, options.screenshot); !saved)
            failed(named("screenshot", options.screenshot) + ": " + saved.reason());
    // Whatever tape recorded (the one of --record, one attached, the numbered
    // HTP file) is written now, not silently when the machine goes.
    endRecording();
    if (!options.record.empty())
        machine.closeTape();
    if (!options.saveSnapshot.empty())
        if (Result saved = machine.saveSnapshot(options.saveSnapshot); !saved)
            failed(named("snapshot", options.saveSnapshot) + ": " + saved.reason());
    if (wavFile)
        if (Result written = wavFile->finish(); !written && !soundCutSaid) // that was said as it came
            failed(named("sound file", options.audioWav) + ": " + written.reason());
    if (transcriptFile.isOpen()) {
        transcriptFile.write(asBytes(screenText(machine)));
        if (Result written = transcriptFile.commit(); !written)
            failed(named("transcript", options.transcript) + ": " + written.reason());
    }
    if (options.printScreen)
        std::fputs(screenText(machine).c_str(), streams.out);
    if (settingsFile)
        if (Result saved = saveAll(); !saved)
            failed(named("settings file", *settingsFile) + ": cannot be written: " + saved.reason());
    // Output that did not arrive (the screen, the monitor's) is a failure, as
    // with the standard tools.
    std::string reason;
    if (!flushedCleanly(streams.out, reason))
        failed("standard output: " + reason);
    return status == exitSuccess ? runStatus : status;
}

} // namespace tumo
