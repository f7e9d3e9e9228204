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
              { "--transcript", &options.transcript }, { "--record-run", &options.recordRun },
              { "--settings", &options.settingsFile } };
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
    aircomp = options.aircomp;
    if (!options.replay.empty()) {
        // The recording names the machine; its start state holds the rest.
        replayFile = std::make_unique<RunRecording>();
        if (Result read = readRunRecording(options.replay, *replayFile); !read) {
            fail(named("replay", options.replay) + ": " + read.reason());
            return exitFailure;
        }
        aircomp = replayFile->machine == 0;
    }
    if (aircomp) {
        emulated = std::make_unique<Aircomp>(&merged);
    } else if (replayFile) {
        emulated = std::make_unique<HomeLab>(&merged);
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
    typist = std::make_unique<KeyboardTypist>(merged, aircomp ? aircompTypistLayout : homeLabTypistLayout);
    // Every key waits for the machine to read the keyboard, so text typed
    // while a program runs is not lost.
    typist->waitForReads(merged.reads());
    typist->setResetHandler([this]() {
        if (onReset)
            onReset();
        else
            emulated->reset();
    });
    keepHistory(options.history || (!options.headless && stored->history.value() != 0));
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
    if (debugger && options.monitor) {
        debugger->enter(nullptr);
        machine.noteStateChange();
    }
    if (replayFile) {
        if (Result begun = beginReplay(std::move(*replayFile)); !begun) {
            fail(named("replay", options.replay) + ": " + begun.reason());
            return exitFailure;
        }
        replayFile.reset();
    }
    if (!options.recordRun.empty())
        if (Result begun = startRecording(options.recordRun); !begun) {
            fail(named("recording", options.recordRun) + ": " + begun.reason());
            return exitFailure;
        }
    if (readsScreen)
        readScreen();
    return exitSuccess;
}

bool RunDriver::done() const
{
    if (replayEndsRun())
        return untilShown || replayEnded;
    const bool limited = options.headless || options.framesGiven;
    return untilShown || (limited && frames >= options.frames);
}

void RunDriver::advanceScript()
{
    while (nextStep < options.script.size()) {
        const ScriptStep& step = options.script[nextStep];
        if (step.kind == ScriptStep::Kind::type) {
            static_cast<void>(typist->type(step.typed)); // every character was checked while parsing
        } else if (step.kind == ScriptStep::Kind::back) {
            if (!typist->idle())
                return;
            if (Result back = stepBack(step.seconds); !back)
                fail("option '--step-back': " + back.reason());
        } else if (!typist->idle() || !transcript.findAfterMark(step.shown)) {
            return;
        }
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
    // A step back of the script lands before this frame is noted.
    if (frames >= bootFrames && !replaying)
        advanceScript();
    journal.prepareFrame();
    if (history)
        history->frameStarts(frames);
    if (replaying) {
        replayInputs();
    } else if (!merged.hostHoldsKey()) {
        // Typing waits while the user holds a key of the machine (the paste
        // shortcut's Shift), which would change what it types.
        typist->frame();
    }
    emulated->runFrame(draw);
    ++frames;
    checkRecordings();
    if (replaying && ++replaying->frames >= static_cast<int>(replaying->file.frames))
        endReplay({});
    if (readsScreen)
        readScreen();
}

bool RunDriver::replayEndsRun() const
{
    return !options.replay.empty()
        && (options.headless || !options.screenshot.empty() || !options.saveSnapshot.empty()
            || !options.transcript.empty() || !options.audioWav.empty() || options.printScreen);
}

// ---------------------------------------------------------------- history

void RunDriver::updateListener()
{
    emulated->setInputListener(history || recording ? &journal : nullptr);
}

void RunDriver::keepHistory(bool on)
{
    if (on == (history != nullptr))
        return;
    history = on ? std::make_unique<RunHistory>(*emulated, journal) : nullptr;
    updateListener();
}

std::vector<int> RunDriver::keptFrames() const
{
    return history ? history->keyframes() : std::vector<int>();
}

Result RunDriver::stepBack(int seconds)
{
    if (!history)
        return Result::failure("the run keeps no history");
    return seek(std::max(history->oldestFrame(), frames - seconds * RunHistory::keyframeFrames));
}

Result RunDriver::jumpTo(int frame)
{
    if (!history)
        return Result::failure("the run keeps no history");
    return seek(frame);
}

Result RunDriver::seek(int target)
{
    // A replay ends where the step back lands: what follows is the user's.
    if (replaying) {
        emulated->keyRecorder().stopReplay();
        emulated->keepTapesInMemory(false);
        replaying.reset();
    }
    if (Result reached = history->seek(target); !reached)
        return reached;
    frames = target;
    if (recording) {
        if (recording->startFrame > target) {
            // Back before the recording began: it begins here instead.
            emulated->saveState(recording->file.start);
            recording->file.log.clear(journal.counts());
            recording->startFrame = target;
        } else {
            recording->file.log.cut(journal.counts());
        }
    }
    return {};
}

// ---------------------------------------------------------------- recordings

const std::string& RunDriver::recordingPath() const
{
    static const std::string none;
    return recording ? recording->path : none;
}

Result RunDriver::startRecording(const std::string& path)
{
    if (replaying)
        return Result::failure("a replay is running");
    if (recording)
        return Result::failure("a recording is being made already");
    if (auto problem = outputProblem(path))
        return Result::failure(*problem);
    recording = std::make_unique<Recording>();
    recording->path = path;
    recording->startFrame = frames;
    recording->file.machine = static_cast<uint8_t>(emulated->kind());
    emulated->saveState(recording->file.start);
    recording->file.log.clear(journal.counts());
    journal.addLog(recording->file.log);
    updateListener();
    return {};
}

Result RunDriver::stopRecording()
{
    if (!recording)
        return Result::failure("no recording is being made");
    journal.removeLog(recording->file.log);
    const std::unique_ptr<Recording> made = std::move(recording);
    updateListener();
    RunRecording& file = made->file;
    file.frames = static_cast<uint32_t>(frames - made->startFrame);
    file.endCycle = cycleCount;
    file.log.first = {};
    file.listTapes();
    return writeRunRecording(made->path, file);
}

Result RunDriver::startReplay(const std::string& path)
{
    if (recording)
        return Result::failure("a recording is being made");
    RunRecording file;
    if (Result read = readRunRecording(path, file); !read)
        return read;
    if (file.machine != emulated->kind())
        return Result::failure(std::string("it is a recording of the ")
            + (file.machine == 0 ? "Aircomp" : "HomeLab 4") + ", and this is the "
            + (aircomp ? "Aircomp" : "HomeLab 4"));
    return beginReplay(std::move(file));
}

Result RunDriver::beginReplay(RunRecording file)
{
    if (Result present = file.checkTapes(); !present)
        return present;
    // The replay's tapes are its own: what the run recorded names files, and
    // a recording from outside must not write any.
    emulated->keepTapesInMemory(true);
    // The history sees the start put in place as any state is.
    const uint64_t before = cycleCount;
    if (Result loaded = emulated->loadState(file.start, false); !loaded) {
        emulated->keepTapesInMemory(false);
        return Result::failure("its start state: " + loaded.reason());
    }
    emulated->noteStateChange(before);
    replaying = std::make_unique<Replay>();
    replaying->file = std::move(file);
    emulated->keyRecorder().replay(replaying->file.log.keys, 0);
    replayProblem.clear();
    replayEnded = false;
    if (replaying->file.frames == 0)
        endReplay({});
    return {};
}

// The inputs met at the cycle count the frame begins at, in their order.
void RunDriver::replayInputs()
{
    const std::vector<MachineInput>& inputs = replaying->file.log.inputs;
    while (replaying && replaying->next < inputs.size() && inputs[replaying->next].cycle <= cycleCount)
        if (Result done = applyMachineInput(*emulated, inputs[replaying->next++]); !done)
            endReplay(done.reason());
}

void RunDriver::endReplay(const std::string& problem)
{
    std::string why = problem;
    const RunRecording& file = replaying->file;
    if (why.empty()
        && (cycleCount != file.endCycle || replaying->next != file.log.inputs.size()
            || emulated->keyRecorder().replayPosition() != file.log.keys.size()))
        why = "the replay went out of step with the recording at its end";
    if (!why.empty())
        why = "the replay stopped after " + std::to_string(replaying->frames) + " frames: " + why;
    emulated->keyRecorder().stopReplay();
    emulated->keepTapesInMemory(false);
    replaying.reset();
    replayEnded = true;
    replayProblem = why;
    // A replay that ends the run is said at its end; any other at once.
    if (!why.empty() && !replayEndsRun()) {
        if (streams.notice)
            streams.notice(why);
        else
            fail(why);
    }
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
    if (!replayProblem.empty() && replayEndsRun())
        failed(named("replay", options.replay) + ": " + replayProblem);
    if (recording) {
        const std::string path = recording->path;
        if (Result written = stopRecording(); !written)
            failed(named("recording", path) + ": " + written.reason());
    }
    if (options.untilGiven && !untilShown)
        failed("the screen did not show '" + options.untilText + "'" + within);
    if (nextStep < options.script.size() && options.script[nextStep].kind == ScriptStep::Kind::back)
        failed("option '--step-back': the typing before it did not end" + within);
    else if (nextStep < options.script.size())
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
