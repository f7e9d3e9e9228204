// The run driver in the process: the machine built from the options over the
// settings, which the options never change; a stored ROM that does not load as
// a notice; the script's order, its waits and its end; and the two helpers it
// stands on, the screen's transcript and the escaping of the lines it writes.
#include "app/RunDriver.h"
#include "app/Report.h"
#include "app/ScreenTranscript.h"
#include "config/Repository.h"
#include "machines/HomeLab.h"
#include "machines/ScreenText.h"
#include "support/FileSizeLimit.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tumo {
namespace {

using Rows = std::vector<std::string>;

TEST(ReportTest, ControlBytesAndBrokenUtf8BecomeEscapes)
{
    const std::pair<std::string, std::string> cases[] = {
        { "plain 'file.rom': it is empty", "plain 'file.rom': it is empty" },
        { std::string("a\0b", 3), "a\\x00b" }, { "line\nbreak\ttab\rreturn", "line\\nbreak\\ttab\\rreturn" },
        { "back\\slash", "back\\\\slash" }, { "\x1B[2J\x7F", "\\x1B[2J\\x7F" },
        { "árvíztűrő ▒", "árvíztűrő ▒" }, // well-formed UTF-8 stays
        { "\xC2\x9B", "\\xC2\\x9B" }, // a C1 control, as UTF-8
        { "latin1 \xE9t\xE9", "latin1 \\xE9t\\xE9" }, { "cut \xE2\x96", "cut \\xE2\\x96" },
        { "\xED\xA0\x80", "\\xED\\xA0\\x80" }, // a surrogate's encoding
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(printable(text), shown) << shown;
}

// The screen before, and after a frame, each row a text.
struct MoveCase {
    const char* what;
    Rows before;
    Rows after;
    bool found;
    size_t gone;
};

TEST(ScreenTranscriptTest, MovesAreToldFromTheRows)
{
    const MoveCase cases[] = {
        { "unchanged", { "A", "B", "C", "" }, { "A", "B", "C", "" }, true, 0 },
        { "the cursor's row written", { "A", "B", ">P", "" }, { "A", "B", ">PRINT", "" }, true, 0 },
        { "new rows below the cursor", { "A", "B", ">", "", "" }, { "A", "B", ">RUN", " 1", " 2" }, true, 0 },
        { "one row up", { "A", "B", "C", ">" }, { "B", "C", ">X", " 1" }, true, 1 },
        { "two rows up, rows written after", { "A", "B", "C", "D", ">" }, { "C", "D", ">R", " 1", " 2" },
            true, 2 },
        { "caught moving: the top row gone, the seam twice", { "A", "B", "C", "D", "E" },
            { "B", "C", "C", "D", "E" }, true, 1 },
        { "caught moving after a whole move", { "A", "B", "C", "D", "E", "F" },
            { "C", "D", "D", "E", "F", "G" }, true, 2 },
        { "cleared", { "A", "B", "C", "" }, { "", "", "", "" }, false, 0 },
        { "redrawn", { "A", "B", "C", "" }, { "X", "Y", "Z", "" }, false, 0 },
        { "the cursor's row alone is written in place", { "A", "", "", "" }, { "", "", "", "" }, true, 0 },
        { "blank rows moving prove nothing", { "A", "B", "", "" }, { "", "", "", "" }, false, 0 },
    };
    for (const MoveCase& c : cases) {
        const ScreenTranscript::Move move = ScreenTranscript::moveOf(c.before, c.after);
        EXPECT_EQ(move.found, c.found) << c.what;
        EXPECT_EQ(move.gone, c.gone) << c.what;
    }
}

TEST(ScreenTranscriptTest, EveryRowThatScrollsOffOnceInOrder)
{
    // Rows printed one a frame and scrolled, with a frame now and then caught
    // in the middle of the move.
    ScreenTranscript transcript;
    Rows screen { "0", "1", "2", "3" };
    transcript.update(screen);
    std::vector<std::string> gone;
    for (int next = 4; next < 30; ++next) {
        if (next % 3 == 0) {
            Rows caught = screen;
            caught[0] = screen[1];
            transcript.update(caught);
            for (const std::string& row : transcript.takeScrolled())
                gone.push_back(row);
        }
        screen.erase(screen.begin());
        screen.push_back(std::to_string(next));
        transcript.update(screen);
        for (const std::string& row : transcript.takeScrolled())
            gone.push_back(row);
    }
    std::vector<std::string> expected;
    for (int row = 0; row < 26; ++row)
        expected.push_back(std::to_string(row));
    EXPECT_EQ(gone, expected);
}

TEST(ScreenTranscriptTest, EachWaitFindsItsTextAfterTheLastOne)
{
    ScreenTranscript transcript;
    transcript.keepHistory(true);
    transcript.update({ ">LOAD", "", "", "" });
    EXPECT_TRUE(transcript.findAfterMark(">"));
    EXPECT_FALSE(transcript.findAfterMark(">")) << "the same prompt again";
    EXPECT_FALSE(transcript.findAfterMark("Found"));
    transcript.update({ ">LOAD", "Found: P", "", "" });
    EXPECT_TRUE(transcript.findAfterMark("Found"));
    EXPECT_FALSE(transcript.findAfterMark(">"));
    // The prompt after the load, and a text across a row's end.
    transcript.update({ ">LOAD", "Found: P", ">", "" });
    EXPECT_TRUE(transcript.findAfterMark(">"));
    // Rows that scrolled off still count after the mark.
    transcript.update({ ">LOAD", "Found: P", ">RUN", " 42" });
    transcript.update({ "Found: P", ">RUN", " 42", ">" });
    transcript.update({ ">RUN", " 42", ">", "" });
    EXPECT_TRUE(transcript.findAfterMark("RUN\n 42"));
    EXPECT_FALSE(transcript.findAfterMark("Found"));
}

class RunDriverTest : public testing::Test {
protected:
    // A driver over options, built, whose lines are kept.
    struct Run {
        explicit Run(const RunOptions& options, OutputLimits limits = {})
            : driver(options,
                { out, err, [this](const std::string& line) { notices.push_back(line); }, nullptr }, limits)
        {
        }
        ~Run()
        {
            std::fclose(out);
            std::fclose(err);
            std::free(errText);
        }
        std::string errors() const
        {
            std::fflush(err);
            return { errText, errSize };
        }

        // Runs frames; the lines said meanwhile.
        std::string runFrames(int count)
        {
            const size_t before = errors().size();
            for (int frame = 0; frame < count; ++frame)
                driver.frame(false);
            return errors().substr(before);
        }

        std::FILE* out = std::tmpfile();
        // In memory, out of reach of a file-size limit.
        char* errText = nullptr;
        size_t errSize = 0;
        std::FILE* err = open_memstream(&errText, &errSize);
        std::vector<std::string> notices;
        RunDriver driver;
    };

    RepositoryMemory store { "Tumo!" };
    test::ScratchFolder scratch { "run-driver" };
};

TEST_F(RunDriverTest, TheOptionsBuildTheMachineAndLeaveTheSettings)
{
    ASSERT_EQ(store.writeInt(pnHomeLabMemSetup, HomeLab::setup16k), 0);
    ASSERT_EQ(store.writeText(pnHomeLabSystemROM, (scratch / "gone.rom").string()), 0);
    RunOptions options;
    options.memorySetup = HomeLab::setup32k;
    options.columns = 32;
    {
        Run run(options);
        ASSERT_EQ(run.driver.build(), exitSuccess);
        EXPECT_EQ(run.driver.machine().memorySetup(), HomeLab::setup32k);
        EXPECT_EQ(run.driver.machine().screenMode(), 1);
        EXPECT_EQ(run.driver.settings().memorySetup.value(), HomeLab::setup16k) << "stored, not given";
        EXPECT_EQ(run.driver.settings().screenMode.value(), 0);
        // The stored ROM that has gone is a notice; the built-in one runs.
        ASSERT_EQ(run.notices.size(), 1u);
        EXPECT_EQ(run.notices[0],
            "system ROM '" + (scratch / "gone.rom").string()
                + "': No such file or directory; the built-in one is used");
        EXPECT_EQ(run.driver.settings().systemRom.text(), (scratch / "gone.rom").string());
    }
    // A ROM the command line names fails the run instead.
    std::ofstream(scratch / "empty.rom").close();
    options.systemRom = (scratch / "empty.rom").string();
    Run refused(options);
    EXPECT_EQ(refused.driver.build(), exitFailure);
    EXPECT_EQ(refused.errors(), "tumo: system ROM '" + *options.systemRom + "': it is empty\n");
}

TEST_F(RunDriverTest, TheScriptRunsInTheOrderGivenAndEndsTheRun)
{
    RunOptions options;
    options.headless = true;
    options.frames = 400;
    options.untilGiven = true;
    options.untilText = " 3";
    ScriptStep step;
    step.typed = U"PRINT 1\n";
    options.script.push_back(step);
    ScriptStep wait;
    wait.kind = ScriptStep::Kind::wait;
    wait.shown = " 1";
    options.script.push_back(wait);
    step.typed = U"PRINT 1+2\n";
    options.script.push_back(step);
    Run run(options);
    ASSERT_EQ(run.driver.build(), exitSuccess);
    ASSERT_EQ(run.driver.start(), exitSuccess);
    while (!run.driver.done())
        run.driver.frame(false);
    EXPECT_LT(run.driver.frameCount(), options.frames) << "the until-text ended the run";
    EXPECT_EQ(run.driver.finish(std::nullopt), exitSuccess);
    const Rows rows = screenRows(run.driver.machine());
    EXPECT_EQ(rows[2], ">PRINT 1");
    EXPECT_EQ(rows[3], " 1");
    EXPECT_EQ(rows[4], ">PRINT 1+2");
    EXPECT_EQ(rows[5], " 3");
    EXPECT_NE(run.errors().find("the screen showed ' 3' at frame "), std::string::npos) << run.errors();
}

// Where the frame count shows that a recording cannot fit its format, the
// run is refused before it starts, naming the option and the limit; HTP
// tapes and a window without --frames have no such count.
TEST(OutputLimitTest, ARunTooLongForItsRecordingsIsRefusedBeforeItStarts)
{
    struct Case {
        const char* what;
        const char* record;
        const char* audioWav;
        int frames;
        bool headless;
        std::string problem; // empty: the run may start
    };
    const std::string tape = "option '--record': ";
    const std::string sound = "option '--audio-wav': ";
    const Case cases[] = {
        { "a raw tape of 400,000 frames", "r.raw", "", 400'000, true,
            tape + "400000 frames are more than a tape image holds (304348 frames, 6086 s)" },
        { "a WAV tape one frame too long", "r.wav", "", 304'349, true,
            tape + "304349 frames are more than a tape image holds (304348 frames, 6086 s)" },
        { "a tape that just fits", "r.raw", "", 304'348, true, "" },
        { "an HTP tape has no signal to hold", "r.htp", "", 400'000, true, "" },
        { "a sound file over 4 GiB", "", "a.wav", 3'000'000, true,
            sound + "3000000 frames are more than a WAV file holds (2434788 frames, 48695 s)" },
        { "a sound file that just fits", "", "a.wav", 2'434'788, true, "" },
        { "the window runs until closed", "r.raw", "a.wav", 400'000'000, false, "" },
    };
    const test::ScratchFolder scratch { "output-limits" };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions options;
        options.headless = c.headless;
        options.frames = c.frames;
        if (*c.record)
            options.record = (scratch / c.record).string();
        if (*c.audioWav)
            options.audioWav = (scratch / c.audioWav).string();
        std::string problem;
        EXPECT_EQ(checkOutputs(options, problem), c.problem.empty() ? exitSuccess : exitUsage);
        EXPECT_EQ(problem, c.problem);
    }
    // The window's --frames counts as well.
    RunOptions window;
    window.framesGiven = true;
    window.frames = 400'000;
    window.record = (scratch / "r.raw").string();
    std::string problem;
    EXPECT_EQ(checkOutputs(window, problem), exitUsage);
    EXPECT_TRUE(test::namesIn(scratch.path()).empty());
}

// A recording that reaches its limit during the run (here lowered to a second
// or less) says so at once, once, and fails the run; the tape keeps what fits,
// the sound file is not written.
TEST_F(RunDriverTest, ARecordingThatReachesItsLimitSaysSoDuringTheRun)
{
    RunOptions options;
    options.headless = true;
    options.frames = 150;
    options.record = (scratch / "r.raw").string();
    options.audioWav = (scratch / "a.wav").string();
    ScriptStep save;
    save.typed = U"SAVE \"Q\"\n"; // on the tape from frame 70 to 180
    options.script.push_back(save);
    OutputLimits limits;
    limits.tapeSamples = 100 * 882; // 100 frames, within the SAVE
    limits.soundBytes = 30 * 882 * 2; // 30 frames
    Run run(options, limits);
    ASSERT_EQ(run.driver.build(), exitSuccess);
    ASSERT_EQ(run.driver.start(), exitSuccess);
    const std::string soundLine = "tumo: sound file '" + options.audioWav
        + "': the sound ran past the longest a WAV file holds (52920 bytes, 0 s); the file is not written\n";
    const std::string tapeLine = "tumo: tape '" + options.record
        + "': the recording ran past the longest a tape image holds (88200 samples, 0 min 2 s); the rest of "
          "it is not on the tape\n";
    EXPECT_EQ(run.runFrames(29), "") << "30 fragments fit";
    // The sound source hands its first fragments over a few frames late.
    EXPECT_EQ(run.runFrames(11), soundLine) << "soon after the fragment that does not fit";
    EXPECT_EQ(run.runFrames(57), "");
    EXPECT_EQ(run.runFrames(options.frames - 97), tapeLine);
    EXPECT_EQ(run.driver.finish(std::nullopt), exitFailure);
    EXPECT_EQ(run.errors(), soundLine + tapeLine) << "each said once";
    EXPECT_EQ(test::namesIn(scratch.path()), std::vector<std::string> { "r.raw" });
    EXPECT_EQ(std::filesystem::file_size(scratch / "r.raw"), 100u * 882);
}

// A small ROM of a maker's kind: it saves a whole record through the trapped
// tape routines and never looks at the carry they return, then waits.
std::string savingRom()
{
    std::string rom(HomeLab::systemRomSize, '\0');
    const uint8_t code[] = {
        0xF3, // DI
        0x31, 0x00, 0x80, // LD SP,8000h
        0xCD, 0xAD, 0x06, // CALL the header routine
        0x21, 0x00, 0x01, // LD HL,record
        0x06, 14, // LD B,14
        0x7E, // next: LD A,(HL)
        0xCD, 0xCC, 0x06, // CALL the byte routine
        0x23, // INC HL
        0x10, 0xF9, // DJNZ next
        0x18, 0xFE, // JR $
    };
    std::copy(std::begin(code), std::end(code), rom.begin());
    const uint8_t record[] = { 0x55, 0x00, 0x00, 0xA5, 'Q', 0x00, 0x16, 0x40, 1, 0, 0x42, 0x42, 0x00, 0x00 };
    std::copy(std::begin(record), std::end(record), rom.begin() + 0x100);
    rom[0x66] = '\xED'; // RETN for the frame's NMI
    rom[0x67] = '\x45';
    rom[0x06B3] = '\xC9'; // the routines' ends, where the traps go on
    rom[0x06E2] = '\xC9';
    return rom;
}

// Whatever ROM runs, a SAVE the tape did not take is said by the emulator at
// the frame it failed, once, and the run exits 1: here a ROM that ignores the
// trap's carry, as a maker's does.
TEST_F(RunDriverTest, ASaveTheTapeDidNotTakeIsSaidWhateverTheRom)
{
    const std::string rom = (scratch / "maker.rom").string();
    std::ofstream(rom, std::ios::binary) << savingRom();
    std::ofstream(scratch / "t.htp").close();
    std::filesystem::create_directory(scratch / "locked");
    std::ofstream(scratch / "locked" / "t.htp").close();
    std::filesystem::permissions(scratch / "locked",
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec,
        std::filesystem::perm_options::replace);
    std::filesystem::create_directory(scratch / "cwd");
    std::filesystem::create_symlink("/dev/full", scratch / "full.htp");
    struct Case {
        const char* what;
        std::string tape; // empty: the numbered file in the working folder
        std::string record;
        std::string line;
        bool forUsersOnly = false; // root writes anywhere
    };
    const std::string beside = "cannot create a temporary file beside it: ";
    const Case cases[] = {
        { "a full disk", (scratch / "full.htp").string(), "",
            "tape '" + (scratch / "full.htp").string() + "': No space left on device" },
        { "the file-size limit", (scratch / "t.htp").string(), "",
            "tape '" + (scratch / "t.htp").string() + "': File too large" },
        { "a folder that cannot be written", (scratch / "locked" / "t.htp").string(), "",
            "tape '" + (scratch / "locked" / "t.htp").string() + "': folder " + (scratch / "locked").string()
                + ": Permission denied",
            true },
        { "a recording whose folder went", "", (scratch / "gone" / "t.htp").string(),
            "tape '" + (scratch / "gone" / "t.htp").string() + "': folder " + (scratch / "gone").string()
                + ": No such file or directory" },
        { "the numbered file in a working folder that went", "", "",
            "tape '0000.htp': " + beside + "No such file or directory" },
    };
    const std::filesystem::path previous = std::filesystem::current_path();
    for (const Case& c : cases) {
        if (c.forUsersOnly && ::geteuid() == 0)
            continue;
        SCOPED_TRACE(c.what);
        RunOptions options;
        options.headless = true;
        options.frames = 5;
        options.systemRom = rom;
        options.tape = c.tape;
        options.record = c.record;
        Run run(options);
        ASSERT_EQ(run.driver.build(), exitSuccess);
        ASSERT_EQ(run.driver.start(), exitSuccess);
        test::FileSizeLimit limit(0);
        std::filesystem::current_path(scratch / "cwd");
        std::filesystem::remove(scratch / "cwd");
        const std::string said = run.runFrames(options.frames);
        std::filesystem::current_path(previous);
        std::filesystem::create_directory(scratch / "cwd");
        limit.lift();
        EXPECT_EQ(said, "tumo: " + c.line + "\n") << "said at the frame of the SAVE";
        EXPECT_EQ(run.driver.finish(std::nullopt), exitFailure);
        EXPECT_EQ(run.errors(), said) << "and not again at the end";
    }
    EXPECT_EQ(std::filesystem::file_size(scratch / "t.htp"), 0u);
    std::filesystem::permissions(scratch / "locked", std::filesystem::perms::owner_all);
}

} // namespace
} // namespace tumo
