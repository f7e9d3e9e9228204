// The tumo program under faults around it: closed standard streams, signals,
// the temporary files of earlier runs, an unusable temporary folder and
// several instances on one settings file. Each test runs the real binary in a
// folder of its own.
#include "support/RunProgram.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tumo {
namespace {

namespace fs = std::filesystem;

using test::readFileText;

class ProgramFault : public testing::Test {
protected:
    // Runs the program through the shell, with redirections or limits in
    // front of it: "$@" holds the binary and args.
    test::ProgramRun shell(const std::string& setUp, const std::vector<std::string>& args)
    {
        std::vector<std::string> command { "-c", setUp, "sh", TUMO_BINARY };
        command.insert(command.end(), args.begin(), args.end());
        return test::runProgram("sh", command, dir);
    }

    // The files the run left in the folder, sorted.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    const test::ScratchFolder scratch { "program-fault" };
    const fs::path& dir = scratch.path();
};

// With a standard stream closed, the files the run opens must not take its
// number: the sound file holds sound only, and the message goes nowhere.
TEST_F(ProgramFault, ClosedStandardStreamsNeverReceiveTheOutputFiles)
{
    const struct {
        const char* closing;
    } cases[] = { { "0<&-" }, { ">&-" }, { "2>&-" }, { ">&- 2>&-" }, { "0<&- >&- 2>&-" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.closing);
        const test::ProgramRun run = shell(std::string("exec \"$@\" ") + c.closing,
            { "--headless", "--frames", "100", "--until-text", "Tumo", "--print-screen", "--audio-wav",
                "a.wav", "--save-snapshot", "a.hls" });
        EXPECT_EQ(run.status, 0);
        const std::string wav = readFileText(dir / "a.wav");
        ASSERT_GE(wav.size(), 44u);
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_EQ(wav.find("tumo:"), std::string::npos) << "a message landed in the sound file";
        EXPECT_EQ(wav.find("Tumo"), std::string::npos) << "the screen landed in the sound file";
        EXPECT_EQ(readFileText(dir / "a.hls").find("tumo:"), std::string::npos);
        EXPECT_EQ(leftovers(), (std::vector<std::string> { "a.hls", "a.wav" }));
        fs::remove(dir / "a.wav");
        fs::remove(dir / "a.hls");
    }
}

} // namespace
} // namespace tumo
