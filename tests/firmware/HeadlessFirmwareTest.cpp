// The HomeLab 4 firmware end to end: the tumo binary runs headless in a folder
// of its own, text is typed on the emulated keyboard and the screen it prints
// at the end is compared with what the firmware should have shown.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace tumo {
namespace {

namespace fs = std::filesystem;

struct Screen {
    int status = -1;
    std::vector<std::string> rows; // the screen's rows, without trailing blanks and the cursor
    std::string err;
};

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

class HeadlessFirmware : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path()
            / ("tumo-firmware-" + std::string(info->name()) + "-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs tumo headless with args, then the screen is printed.
    Screen tumo(std::vector<std::string> args)
    {
        args.insert(args.begin(), { TUMO_BINARY, "--headless" });
        args.push_back("--print-screen");
        const fs::path out = dir / ".out", err = dir / ".err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        Screen run;
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, TUMO_BINARY, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << TUMO_BINARY;
            return run;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::istringstream text(readFile(out));
        // The cursor blinks; the rows leave it out, so they do not depend on its phase.
        const std::string cursor = "▒";
        for (std::string line; std::getline(text, line);) {
            for (size_t at; (at = line.find(cursor)) != std::string::npos;)
                line.erase(at, cursor.size());
            run.rows.push_back(line);
        }
        run.err = readFile(err);
        return run;
    }

    // Types text and runs until the typing has long been done. The frames
    // are fixed rather than waiting for a text, so that the screen is never
    // caught halfway through printing or scrolling.
    Screen typed(const std::string& text, std::vector<std::string> more = {}, int frames = 0)
    {
        frames = std::max(frames, 100 + 8 * static_cast<int>(text.size()));
        std::vector<std::string> args { "--type", text, "--frames", std::to_string(frames) };
        args.insert(args.end(), more.begin(), more.end());
        Screen run = tumo(args);
        EXPECT_EQ(run.status, 0) << run.err;
        return run;
    }

    void writeFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    fs::path dir;
};

// Expects the lines in this order among the rows, each one a whole row.
void expectRows(const Screen& run, const std::vector<std::string>& expected)
{
    size_t at = 0;
    for (const std::string& line : expected) {
        while (at < run.rows.size() && run.rows[at] != line)
            ++at;
        ASSERT_LT(at, run.rows.size()) << "missing row \"" << line << "\" in order; the screen:\n"
                                       << testing::PrintToString(run.rows);
        ++at;
    }
}

// A tape record as the firmware writes it, with one block.
std::vector<uint8_t> record(
    const std::string& name, uint16_t address, const std::vector<uint8_t>& data, int checkOffset = 0)
{
    std::vector<uint8_t> bytes(256, 0x00);
    bytes.push_back(0xA5);
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.push_back(0);
    bytes.push_back(address & 0xFF);
    bytes.push_back(address >> 8);
    bytes.push_back(data.size() & 0xFF);
    bytes.push_back(data.size() >> 8);
    uint8_t sum = 0;
    for (uint8_t byte : data)
        sum = static_cast<uint8_t>(sum + byte);
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.push_back(static_cast<uint8_t>(sum + checkOffset));
    bytes.push_back(0);
    return bytes;
}

TEST_F(HeadlessFirmware, MonitorCommandsShowTheirResults)
{
    Screen memory = typed("E 5000 48 65 6c 6C 6F 0 7F 41\\n"
                          "D 5000 5007\\n"
                          "F 5008,500B 2A\\n"
                          "C 5000 5003 500C\\n"
                          "C 500C 500F 500D\\n" // overlapping, upwards
                          "d 5008 5010\\n"
                          "E 5020 3E C1 32 00 51 C9\\n" // LD A,0C1h / LD (5100h),A / RET
                          "G 5020\\n"
                          "D 5100 5100\\n");
    expectRows(memory,
        { ">E 5000 48 65 6c 6C 6F 0 7F 41", ">D 5000 5007", "5000 48 65 6C 6C 6F 00 7F 41 Hello..A",
            ">d 5008 5010", "5008 2A 2A 2A 2A 48 48 65 6C ****HHel", "5010 6C l", ">G 5020", ">D 5100 5100",
            "5100 C1 Á", ">" });

    Screen errors = typed("X\\nD 5000 4FFF\\nE 5000 123\\nF 5000\\nG\\nD 12345\\nH\\n");
    expectRows(errors,
        { ">X", "Unknown command", ">D 5000 4FFF", "Bad argument", ">E 5000 123", "Bad argument", ">F 5000",
            "Bad argument", ">G", "Bad argument", ">D 12345", "Bad argument", ">H", "D a [b]    dump",
            "E a x ...  enter bytes", "F a b x    fill", "C a b d    copy a-b to d", "G a        go",
            "L [name]   load from tape", "S a b name save to tape", "B beep  CL clear  H help", ">" });
}

TEST_F(HeadlessFirmware, MonitorClearsTheScreenAndDumpsIn32Columns)
{
    Screen cleared = typed("H\\nCL\\nB\\n");
    EXPECT_EQ(cleared.rows.at(0), ">B");
    EXPECT_EQ(cleared.rows.at(1), ">");
    Screen narrow = typed("E 6000 41 42 43 44 45 2E\\nD 6000 6005\\n", { "--columns", "32" });
    expectRows(narrow, { ">D 6000 6005", "6000 41 42 43 44 ABCD", "6004 45 2E E.", ">" });
}

TEST_F(HeadlessFirmware, MonitorSavesAndLoadsThroughAnHtpTape)
{
    writeFile("t.htp", {});
    typed("E 5000 11 22 33 44 55\\nS 5000 5004 AB\\n", { "--tape", "t.htp" });
    const std::string bytes = readFile(dir / "t.htp");
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()),
        record("AB", 0x5000, { 0x11, 0x22, 0x33, 0x44, 0x55 }));

    // Two records on the tape: a named load reads past the first.
    auto tape = record("AB", 0x5000, { 1, 2, 3 });
    auto second = record("CD", 0x6000, { 4, 5 });
    tape.insert(tape.end(), second.begin(), second.end());
    writeFile("two.htp", tape);
    Screen named = typed("L CD\\nD 6000 6001\\n", { "--tape", "two.htp" });
    expectRows(named, { ">L CD", "Found: AB", "Found: CD", "6000-6001", ">D 6000 6001", "6000 04 05 .." });
    Screen next = typed("L\\nD 5000 5002\\n", { "--tape", "two.htp" });
    expectRows(next, { ">L", "Found: AB", "5000-5002", ">D 5000 5002", "5000 01 02 03 ..." });

    writeFile("bad.htp", record("AB", 0x5000, { 1, 2, 3 }, 1));
    Screen damaged = typed("L\\n", { "--tape", "bad.htp" });
    expectRows(damaged, { ">L", "Found: AB", "Check error", ">" });
}

// Runs of equal samples in a raw tape image: level and length.
std::vector<std::pair<uint8_t, size_t>> runsOf(const std::string& samples)
{
    std::vector<std::pair<uint8_t, size_t>> runs;
    for (char c : samples) {
        const auto level = static_cast<uint8_t>(c);
        if (runs.empty() || runs.back().first != level)
            runs.push_back({ level, 0 });
        ++runs.back().second;
    }
    return runs;
}

std::string samplesOf(const std::vector<std::pair<uint8_t, size_t>>& runs)
{
    std::string samples;
    for (const auto& [level, length] : runs)
        samples.append(length, static_cast<char>(level));
    return samples;
}

TEST_F(HeadlessFirmware, MonitorSavesToTheSignalAndLoadsItBackAfterResampling)
{
    // A raw image takes the recording; sox makes the WAV files from it.
    writeFile("t.raw", {});
    typed("E 5000 11 22 33 44 55 66 77 7E\\nS 5000 501F PROG\\n", { "--tape", "t.raw", "--play" }, 500);
    const std::string recorded = readFile(dir / "t.raw");
    ASSERT_GT(recorded.size(), 44100u);
    std::string loadKeys = "L\\n";
    for (int i = 0; i < 80; ++i)
        loadKeys += "\\n"; // keys typed while the tape loads are lost; empty lines wait for it
    loadKeys += "D 5000 5007\\n";
    auto sox = [&](const std::vector<std::string>& args) {
        std::string command = "cd '" + dir.string() + "' && sox";
        for (const std::string& arg : args)
            command += " " + arg;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    };
    sox({ "-t", "raw", "-r", "44100", "-e", "unsigned", "-b", "8", "-c", "1", "t.raw", "t.wav" });
    sox({ "t.wav", "-r", "48000", "-b", "16", "-c", "2", "quiet.wav", "vol", "-6dB" });
    for (const std::string tape : { "t.raw", "t.wav", "quiet.wav" }) {
        Screen loaded = typed(loadKeys, { "--tape", tape, "--play" });
        SCOPED_TRACE(tape);
        expectRows(loaded,
            { ">L", "Found: PROG", "5000-501F", ">D 5000 5007", "5000 11 22 33 44 55 66 77 7E .\"3DUfw~" });
    }

    // One bit of the first data byte (11h) flipped from 0 to 1: both its halves made long.
    auto runs = runsOf(recorded);
    size_t markers = 0, at = 0;
    for (; at < runs.size(); ++at)
        if (runs[at].second > 32 && runs[at].second < 1000 && ++markers == 256 + 1 + 5 + 5)
            break; // leader, sync, "PROG" and its end, the block's address and length
    ASSERT_LT(at + 4, runs.size());
    runs[at + 2].second = runs[at + 3].second = 24; // the first bit, a 0, becomes a 1
    const std::string damaged = samplesOf(runs);
    writeFile("damaged.raw", std::vector<uint8_t>(damaged.begin(), damaged.end()));
    Screen bad = typed("L\\n", { "--tape", "damaged.raw", "--play" }, 700);
    expectRows(bad, { ">L", "Found: PROG", "Check error", ">" });
}

} // namespace
} // namespace tumo
