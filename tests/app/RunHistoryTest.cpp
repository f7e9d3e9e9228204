// The run's history and its recordings through the run driver: a run that
// steps back and goes on on the same inputs ends as the run that never
// stepped back; the history keeps its minute within its memory; a recording,
// stepped back into or not, replays to the machine the run ended with.
#include "app/RunDriver.h"
#include "config/Repository.h"
#include "machines/Aircomp.h"
#include "machines/HomeLab.h"
#include "machines/ScreenText.h"
#include "support/MachineStateBytes.h"
#include "support/ScratchFolder.h"
#include "tape/Tape.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace tumo {
namespace {

using test::machinePart;
using Bytes = std::vector<uint8_t>;

// What a session does at a frame of the run: at the top of the frame, before
// it runs. The typist must be idle where a session steps back to: it stands
// outside the machine and goes on from where it was.
struct Action {
    int frame;
    std::function<void(RunDriver&)> act;
};

struct Session {
    const char* what;
    bool aircomp;
    std::vector<Action> actions;
    int frames;
    int backAt; // the frame at which the second run steps back
    int backTo; // and the frame it lands on
    const char* shows = ""; // what the screen shows at the end
};

class RunHistoryTest : public testing::Test {
protected:
    RunOptions options(bool aircomp) const
    {
        RunOptions given;
        given.headless = true;
        given.history = true;
        given.aircomp = aircomp;
        return given;
    }
    // Runs the session's frames; when stepping, goes back once at backAt.
    // The actions are tied to frames, so after the step they come again.
    Bytes run(const Session& session, bool stepping, const std::string& recording = {})
    {
        const RunOptions given = options(session.aircomp);
        RunDriver driver(given, { out, err, nullptr, nullptr });
        EXPECT_EQ(driver.build(), exitSuccess);
        EXPECT_EQ(driver.start(), exitSuccess);
        if (!recording.empty()) {
            EXPECT_TRUE(driver.startRecording(recording));
        }
        bool stepped = false;
        while (driver.frameCount() < session.frames) {
            const int frame = driver.frameCount();
            if (stepping && !stepped && frame == session.backAt) {
                stepped = true;
                const int target = session.backTo;
                const Result back = (session.backAt - target) % RunHistory::keyframeFrames == 0
                    ? driver.stepBack((session.backAt - target) / RunHistory::keyframeFrames)
                    : driver.jumpTo(target);
                EXPECT_TRUE(back) << back.reason();
                EXPECT_EQ(driver.frameCount(), target);
                continue;
            }
            for (const Action& action : session.actions)
                if (action.frame == frame)
                    action.act(driver);
            driver.frame(false);
        }
        if (!recording.empty()) {
            EXPECT_TRUE(driver.stopRecording());
        }
        EXPECT_NE(screenText(driver.machine()).find(session.shows), std::string::npos)
            << screenText(driver.machine());
        return machinePart(driver.machine());
    }
    // Replays the recording headless to its end.
    Bytes replay(const std::string& recording, bool aircomp)
    {
        RunOptions given;
        given.headless = true;
        given.replay = recording;
        RunDriver driver(given, { out, err, nullptr, nullptr });
        EXPECT_EQ(driver.build(), exitSuccess);
        EXPECT_EQ(driver.machine().kind(), aircomp ? 0 : 1);
        EXPECT_EQ(driver.start(), exitSuccess);
        while (!driver.done())
            driver.frame(false);
        EXPECT_EQ(driver.replayFailure(), "");
        return machinePart(driver.machine());
    }
    // A WAV recording of a saved one-line program, made by a run of its own.
    std::string savedProgram()
    {
        const std::string path = (scratch / "p.wav").string();
        RunOptions given = options(false);
        given.record = path;
        ScriptStep typed;
        typed.typed = U"10 PRINT 6*7\nSAVE \"P\"\n";
        given.script.push_back(typed);
        given.frames = 700;
        RunDriver driver(given, { out, err, nullptr, nullptr });
        EXPECT_EQ(driver.build(), exitSuccess);
        EXPECT_EQ(driver.start(), exitSuccess);
        while (!driver.done())
            driver.frame(false);
        EXPECT_EQ(driver.finish(std::nullopt), exitSuccess);
        return path;
    }

    static std::function<void(RunDriver&)> typing(const char32_t* text)
    {
        return [text](RunDriver& driver) { EXPECT_EQ(driver.paste(text), 0u); };
    }
    static std::function<void(RunDriver&)> attaching(const std::string& path)
    {
        return [path](RunDriver& driver) {
            EXPECT_TRUE(driver.machine().attachTape(path));
            driver.machine().tapeDevice()->play();
        };
    }

    RepositoryMemory store { "Tumo!" };
    test::ScratchFolder scratch { "run-history" };
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
};

TEST_F(RunHistoryTest, SteppingBackAndGoingOnOnTheSameInputsEndsAlike)
{
    const std::string wav = savedProgram();
    const Session sessions[] = {
        { "typing, RUN, Reset and a memory setup", false,
            { { 20, typing(U"10 FOR I=1 TO 40:PRINT I:NEXT\n") }, { 280, typing(U"RUN\n") },
                { 460, [](RunDriver& driver) { driver.machine().reset(); } },
                { 520,
                    [](RunDriver& driver) {
                        driver.machine().setMemorySetup(HomeLab::setup16k);
                        driver.machine().restart();
                    } },
                { 560, typing(U"PRINT 5\n") } },
            800, 670, 470, "\n 5\n" },
        { "back into a load from a WAV recording", false,
            { { 0, attaching(wav) }, { 20, typing(U"LOAD\n") }, { 600, typing(U"RUN\n") } }, 700, 350, 270,
            "\n 42\n" },
        { "to a frame between keyframes", false,
            { { 20, typing(U"10 PRINT 1\n") }, { 155, typing(U"\n") }, { 200, typing(U"LIST\n") } }, 400, 300,
            187, "\n10 PRINT 1\n" },
        { "the Aircomp", true, { { 20, typing(U"HELLO\n") }, { 160, typing(U"WORLD\n") } }, 300, 250, 100 },
    };
    for (const Session& session : sessions) {
        SCOPED_TRACE(session.what);
        const Bytes straight = run(session, false);
        EXPECT_EQ(run(session, true), straight);
    }
}

TEST_F(RunHistoryTest, RecordingsReplayToTheMachineTheRunEndedWith)
{
    const Session sessions[] = {
        { "typing and RUN, Reset", false,
            { { 20, typing(U"10 PRINT 6*7\nRUN\n") },
                { 200, [](RunDriver& driver) { driver.machine().reset(); } }, { 230, typing(U"PRINT 2\n") } },
            400, 300, 180 },
        { "the Aircomp", true, { { 20, typing(U"AB\n") } }, 200, 150, 50 },
    };
    for (const Session& session : sessions) {
        SCOPED_TRACE(session.what);
        const std::string recording = (scratch / "run.tmr").string();
        for (bool stepping : { false, true }) {
            // A step back in the middle leaves the run as it went on.
            const Bytes live = run(session, stepping, recording);
            EXPECT_EQ(replay(recording, session.aircomp), live) << (stepping ? "stepped back" : "straight");
        }
    }
}

TEST_F(RunHistoryTest, TheHistoryKeepsTheLastMinuteWithinItsMemory)
{
    RunOptions given = options(false);
    RunDriver driver(given, { out, err, nullptr, nullptr });
    ASSERT_EQ(driver.build(), exitSuccess);
    ASSERT_EQ(driver.start(), exitSuccess);
    driver.paste(U"10 FOR I=1 TO 99999:PRINT I:NEXT\nRUN\n");
    constexpr int frames = 3700;
    while (driver.frameCount() < frames)
        driver.frame(false);
    const std::vector<int> kept = driver.keptFrames();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.front(), frames - RunHistory::keyframeFrames);
    // A keyframe at least a minute back, and none much older.
    EXPECT_LE(kept.back(), frames - RunHistory::keptSeconds * RunHistory::keyframeFrames);
    EXPECT_GT(kept.back(), frames - (RunHistory::keptSeconds + 2) * RunHistory::keyframeFrames);
    ASSERT_TRUE(driver.stepBack(RunHistory::keptSeconds + 10));
    EXPECT_EQ(driver.frameCount(), kept.back()) << "as far as it reaches";
    EXPECT_EQ(driver.keptFrames(), std::vector<int> { kept.back() }) << "what came after is dropped";

    driver.keepHistory(false);
    EXPECT_FALSE(driver.stepBack(1));
    EXPECT_EQ(driver.stepBack(1).reason(), "the run keeps no history");
}

} // namespace
} // namespace tumo
