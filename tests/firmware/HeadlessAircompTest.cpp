// The Aircomp firmware end to end: the tumo binary boots the Aircomp headless
// in a folder of its own and prints its screen, which must show the built-in
// ROM's banner and the monitor's prompt, keep showing them while the editor
// waits for keys, and run what is typed on the Aircomp's own keyboard.
#include "firmware/Firmware.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace tumo {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::vector<std::string> rows;
    std::string err;
};

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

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

    // Runs tumo --headless --aircomp --print-screen with args in the test's
    // folder, with a home of its own.
    Outcome tumo(std::vector<std::string> args)
    {
        args.insert(args.begin(), { TUMO_BINARY, "--headless", "--aircomp", "--print-screen" });
        const fs::path out = dir / "out", err = dir / "err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            const std::string variable = *entry;
            if (!variable.starts_with("TUMO_SETTINGS=") && !variable.starts_with("HOME=")
                && !variable.starts_with("XDG_CONFIG_HOME="))
                environment.push_back(variable);
        }
        environment.push_back("HOME=" + dir.string());
        environment.push_back("XDG_CONFIG_HOME=" + (dir / "config").string());
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);

        Outcome run;
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            return run;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::istringstream text(readFile(out));
        for (std::string line; std::getline(text, line);)
            run.rows.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
        run.err = readFile(err);
        return run;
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
