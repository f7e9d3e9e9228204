// One run of the machine, the same under both front ends. The driver builds
// the keyboard and the machine from the command line over the stored settings,
// boots it and opens the start-up files, runs the script (typing when the
// machine reads the keyboard, waiting for texts on the screen), counts the
// frames, tells when the run is over, and writes what the run leaves behind.
// It keeps the run's history for stepping back, records the run, or replays a
// recording in place of the script and the user's keys.
// A front end only paces the frames, presents them and passes events on: the
// headless loop and the window's main loop call frame() and nothing else of the
// run, so a script gives the same screen, files and text in both.
#pragma once

#include "app/CommandLine.h"
#include "app/MachineSettings.h"
#include "app/RunHistory.h"
#include "app/RunJournal.h"
#include "app/RunRecording.h"
#include "app/ScreenTranscript.h"
#include "core/ReplaceFile.h"
#include "core/Result.h"
#include "machines/KeyboardMerged.h"
#include "machines/KeyboardTypist.h"
#include "sound/SoundDriverWav.h"
#include "tape/TapeImage.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tumo {

class HomeLab;
class Monitor;
class Tape;

// Frames the firmware needs from power-on to its prompt, before it reads the
// keyboard: the script starts at this frame of the run.
inline constexpr int bootFrames = 10;
// The run counts frames of both machines, 50 a second.
inline constexpr int framesPerSecond = 50;

// The most the recordings of a run hold: what their formats hold, unless a
// test lowers it to reach it in a few frames.
struct OutputLimits {
    uint64_t soundBytes = SoundDriverWav::dataLimit; // --audio-wav
    size_t tapeSamples = TapeImage::sampleLimit; // --record to a signal image
};

// Every output file the options name, checked before the run so that a long
// run cannot end in a failure known at its start. exitSuccess when all are
// usable; else the exit status (2 when two options name one file, which would
// overwrite each other, or when the frames of the run hold more than a
// recording's format does; 1 for a file that cannot be written) and the line
// saying why.
int checkOutputs(const RunOptions& options, std::string& problem, const OutputLimits& limits = {});

// The line that says how the tape's recording failed, taken once from the
// tape (Tape::takeRecordingFailure); empty when there is nothing to say.
std::string takeRecordingFailureLine(Tape& tape);

// Saves the machine's picture as a renderer that does not scale shows it: one
// bit a pixel, as the window draws it, unless the blur needs the grey levels
// (the Aircomp has only the byte renderer).
Result saveMachineScreenshot(HomeLab& machine, const std::string& path);

// Where the run's lines go. Each line is said once, whole, after "tumo: ".
struct RunStreams {
    std::FILE* out = stdout; // the printed screen
    std::FILE* err = stderr; // failures and the script's reports
    // A notice the user must read, with the run going on (a stored ROM that
    // did not load); the window shows a message box. Null: a line on err.
    std::function<void(const std::string&)> notice;
    // Each failure line said on err, for a front end that shows it too.
    std::function<void(const std::string&)> failure;
};

class RunDriver {
public:
    RunDriver(const RunOptions& options, RunStreams streams, OutputLimits limits = {});
    ~RunDriver();
    RunDriver(const RunDriver&) = delete;
    RunDriver& operator=(const RunDriver&) = delete;

    // Builds the machine: the kind, memory setup, columns, ROM and character
    // set the command line gives, the stored settings for the rest. A ROM or
    // character set of the command line that does not load fails the run
    // (exitFailure, its line said); a stored one that does not load is a
    // notice, and the built-in image takes its place for this run.
    int build();
    HomeLab& machine() { return *emulated; }
    KeyboardMerged& keyboard() { return merged; }
    MachineSettings& settings() { return *stored; }

    // What the Reset key of typed text does; by default the machine's reset.
    void setResetHandler(std::function<void()> handler);
    // Who else is told each failure line (a front end that shows it too);
    // it replaces the streams' failure.
    void setFailureHandler(std::function<void(const std::string&)> handler);
    // Gives the run the monitor the front end built: the breakpoints go in,
    // and it opens before the first frame when the options ask.
    void setMonitor(Monitor* monitor) { debugger = monitor; }

    // Before the first frame: the sound file, the breakpoints, the snapshot
    // (after booting), the autostart, the tape and the recording, in this
    // order, and the monitor. exitSuccess, or the status of the first that
    // failed with its line said; a run that fails here writes nothing.
    int start();
    // The sound file the options ask for instead of a device; null otherwise.
    SoundDriverWav* soundFile() const { return wavFile.get(); }

    // Whether the run is over: the frames given have run, or the screen
    // showed the --until-text.
    bool done() const;
    // Runs one frame: the script's next steps, the typist (held back while the
    // user holds a machine key), the machine's frame, drawn when draw is set,
    // and the screen's text. A recording that lost something in the frame (a
    // SAVE the tape did not take, whatever the ROM made of it; a recording
    // past its format's limit) is said at once and fails the run.
    void frame(bool draw);
    int frameCount() const { return frames; }
    // A run that ends by itself (--frames, --until-text) has nobody to answer a message box.
    bool endsByItself() const { return options.framesGiven || options.untilGiven || replayEndsRun(); }

    // Types text as a paste does: what has no key is skipped and counted.
    size_t paste(const std::u32string& text) { return typist->typeWhatFits(text); }
    // Whether typed text is still being typed.
    bool typing() const { return typist && !typist->idle(); }

    // Writes what the tape recorded so far, saying a failure not said yet; a
    // front end calls it while it can still show the failure, finish() does
    // in any case.
    void endRecording();

    // The history: kept or not (a run without it forgets what it held).
    bool keepsHistory() const { return history != nullptr; }
    void keepHistory(bool on);
    // Back seconds (as far as the history reaches), or to the top of a frame
    // the history holds: the machine as it was then, the run going on from
    // there; a recording in progress forgets what came after, a replay ends.
    Result stepBack(int seconds);
    Result jumpTo(int frame);
    // The frames of the seconds kept, newest first, and the memory they take.
    std::vector<int> keptFrames() const;
    size_t historyBytes() const { return history ? history->bytes() : 0; }

    // Records the run from now on, into path when it stops (or the run ends).
    // A failure when a replay runs, a recording is made already, or path
    // cannot be written.
    Result startRecording(const std::string& path);
    Result stopRecording();
    bool isRecording() const { return recording != nullptr; }
    const std::string& recordingPath() const;
    // Replays the recording in path from its start state in place of the
    // script and the keyboard. A failure, changing nothing, for a file that
    // is broken, of the other machine, or whose tapes are missing or changed.
    Result startReplay(const std::string& path);
    bool isReplaying() const { return replaying != nullptr; }
    // Why the last replay stopped short, or empty when it ran to its end.
    const std::string& replayFailure() const { return replayProblem; }

    // After the last frame: the script's outcome, the outputs (screenshot,
    // recording, snapshot, sound file, transcript), the printed screen, and
    // the settings, when the settings file to save them in is named. Returns
    // the exit status: a failure said during the run counts too.
    int finish(const std::optional<std::string>& settingsFile);

private:
    struct Recording {
        RunRecording file;
        std::string path;
        int startFrame = 0;
    };
    struct Replay {
        RunRecording file;
        size_t next = 0; // the next input to do
        int frames = 0; // frames replayed
    };

    void fail(const std::string& line) const;
    // A failure during the run: said now, the exit status at the end.
    void failDuringRun(const std::string& line);
    void checkRecordings();
    void advanceScript();
    // A replay of the command line ends the run when it ends: headless, or
    // with outputs to write as the recorded run wrote them. In the window
    // without them the machine runs on from where the recording ended.
    bool replayEndsRun() const;
    // The machine tells the journal while a log wants its inputs.
    void updateListener();
    Result beginReplay(RunRecording file);
    void replayInputs();
    void endReplay(const std::string& problem);
    Result seek(int frame);
    void readScreen();
    int loadRomImage(const std::optional<std::string>& given, const char* stored, const char* what,
        size_t size, std::vector<uint8_t>& image);

    const RunOptions& options;
    RunStreams streams;
    OutputLimits limits;
    int runStatus = exitSuccess;
    bool soundCutSaid = false;
    std::unique_ptr<MachineSettings> stored;
    KeyboardMerged merged;
    std::unique_ptr<HomeLab> emulated;
    std::unique_ptr<KeyboardTypist> typist;
    std::function<void()> onReset;
    Monitor* debugger = nullptr;
    std::unique_ptr<SoundDriverWav> wavFile;
    FileReplacement transcriptFile;
    ScreenTranscript transcript;
    bool keepsTranscript = false; // a script waits, or a transcript is written
    bool readsScreen = false; // that, or --until-text is given
    size_t nextStep = 0;
    bool untilShown = false;
    int frames = 0;

    bool aircomp = false;
    RunJournal journal;
    std::unique_ptr<RunHistory> history;
    std::unique_ptr<Recording> recording;
    std::unique_ptr<Replay> replaying;
    std::unique_ptr<RunRecording> replayFile; // --replay's, read at build
    bool replayEnded = false;
    std::string replayProblem;
};

} // namespace tumo
