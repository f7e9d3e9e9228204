// The fixture of the HomeLab 4 firmware's end-to-end tests: the tumo binary
// runs headless in a folder of the test's own, text is typed on the emulated
// keyboard and the screen it prints at the end is what the test looks at;
// and the tape records and signals the tests build and take apart.
#pragma once

#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tumo::test {

struct Screen {
    int status = -1;
    std::vector<std::string> rows; // the screen's rows, without trailing blanks and the cursor
    std::string err;
};

class HeadlessHomeLab : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path()
            / ("tumo-firmware-" + std::string(info->name()) + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Runs tumo headless with args, then the screen is printed.
    Screen tumo(std::vector<std::string> args)
    {
        args.insert(args.begin(), "--headless");
        args.push_back("--print-screen");
        const ProgramRun run = runProgram(TUMO_BINARY, args, dir);
        Screen screen { run.status, {}, run.err };
        std::istringstream text(run.out);
        // The cursor blinks; the rows leave it out, so they do not depend on its phase.
        const std::string cursor = "▒";
        for (std::string line; std::getline(text, line);) {
            for (size_t at; (at = line.find(cursor)) != std::string::npos;)
                line.erase(at, cursor.size());
            screen.rows.push_back(line);
        }
        return screen;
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

    std::filesystem::path dir;
};

// Expects the lines in this order among the rows, each one a whole row.
inline void expectRows(const Screen& run, const std::vector<std::string>& expected)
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

// How a record carries its name: with the mark and check the firmware writes
// now, or plain, as firmware 0.1 and 0.2 wrote it.
enum class NameForm { checked, plain };

// The name field of a record: the name, then (checked) the mark 01h and the
// 8-bit sum of the name's bytes (1 in place of 0), then the 0 that ends it.
inline std::vector<uint8_t> nameField(const std::string& name, NameForm form = NameForm::checked)
{
    std::vector<uint8_t> bytes(name.begin(), name.end());
    if (form == NameForm::checked) {
        uint8_t sum = 0;
        for (char c : name)
            sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
        bytes.push_back(0x01);
        bytes.push_back(sum ? sum : 1);
    }
    bytes.push_back(0);
    return bytes;
}

// A tape record as the firmware writes it, with one block.
inline std::vector<uint8_t> record(const std::string& name, uint16_t address,
    const std::vector<uint8_t>& data, int checkOffset = 0, NameForm form = NameForm::checked)
{
    std::vector<uint8_t> bytes(256, 0x00);
    bytes.push_back(0xA5);
    const std::vector<uint8_t> field = nameField(name, form);
    bytes.insert(bytes.end(), field.begin(), field.end());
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

// Runs of equal samples in a raw tape image: level and length.
inline std::vector<std::pair<uint8_t, size_t>> runsOf(const std::string& samples)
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

inline std::string samplesOf(const std::vector<std::pair<uint8_t, size_t>>& runs)
{
    std::string samples;
    for (const auto& [level, length] : runs)
        samples.append(length, static_cast<char>(level));
    return samples;
}

} // namespace tumo::test
