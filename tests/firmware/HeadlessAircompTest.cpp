// The Aircomp firmware end to end: the tumo binary boots the Aircomp headless
// in a folder of its own and prints its screen, which must show the built-in
// ROM's banner and the monitor's prompt, keep showing them while the editor
// waits for keys, and run what is typed on the Aircomp's own keyboard.
#include "firmware/Firmware.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace tumo {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::vector<std::string> rows;
    std::string err;
};

class HeadlessAircomp : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        dir = fs::temp_directory_path() / ("tumo-aircomp-" + name + "-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs tumo --headless --aircomp --print-screen with args in the test's folder.
    Outcome tumo(std::vector<std::string> args)
    {
        args.insert(args.begin(), { "--headless", "--aircomp", "--print-screen" });
        const test::ProgramRun run = test::runProgram(TUMO_BINARY, args, dir);
        Outcome outcome { run.status, {}, run.err };
        std::istringstream text(run.out);
        for (std::string line; std::getline(text, line);)
            outcome.rows.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
        return outcome;
    }

    fs::path dir;
};

TEST_F(HeadlessAircomp, BootsToItsBannerAndThePromptAndWaitsThere)
{
    std::vector<std::string> screen(25);
    screen[0] = "Tumo " + std::string(firmware::version) + " Aircomp";
    screen[1] = ">▒";
    for (const char* frames : { "15", "500" }) {
        SCOPED_TRACE(frames);
        const Outcome run = tumo({ "--frames", frames });
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.rows, screen);
    }
}

TEST_F(HeadlessAircomp, ThePromptIsReadyWithinAFewFrames)
{
    const Outcome run = tumo({ "--frames", "5", "--until-text", ">▒" });
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(HeadlessAircomp, TypedCommandsRunInTheMonitor)
{
    const Outcome run = tumo({ "--type", "D 0 7\\n", "--frames", "200" });
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_GE(run.rows.size(), 4u);
    EXPECT_EQ(run.rows[1], ">D 0 7");
    EXPECT_EQ(run.rows[2].substr(0, 6), ":0000 ");
    EXPECT_EQ(run.rows[3], ">▒");
}

TEST_F(HeadlessAircomp, EditingKeysCorrectTheCommand)
{
    // Rub out left of the cursor, and delete under it after moving left.
    const Outcome first = tumo({ "--type", "D 0 8\\I7\\n", "--frames", "300" });
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_GE(first.rows.size(), 3u);
    EXPECT_EQ(first.rows[1], ">D 0 7");
    EXPECT_EQ(first.rows[2].substr(0, 6), ":0000 ");
    const Outcome second = tumo({ "--type", "D 1 7\\L\\L\\X\\n", "--frames", "300" });
    ASSERT_EQ(second.status, 0) << second.err;
    ASSERT_GE(second.rows.size(), 3u);
    EXPECT_EQ(second.rows[1], ">D 17");
    EXPECT_EQ(second.rows[2].substr(0, 6), ":0017 ");
}

TEST_F(HeadlessAircomp, TextWithoutKeysIsRefused)
{
    const Outcome run = tumo({ "--type", "á" });
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("has no key on the Aircomp keyboard"), std::string::npos) << run.err;
}

} // namespace
} // namespace tumo
