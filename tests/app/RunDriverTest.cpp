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
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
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
        explicit Run(const RunOptions& options)
            : driver(
                options, { out, err, [this](const std::string& line) { notices.push_back(line); }, nullptr })
        {
        }
        ~Run()
        {
            std::fclose(out);
            std::fclose(err);
        }
        std::string errors() const
        {
            std::rewind(err);
            std::string text;
            for (int c; (c = std::fgetc(err)) != EOF;)
                text.push_back(static_cast<char>(c));
            return text;
        }

        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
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

} // namespace
} // namespace tumo
