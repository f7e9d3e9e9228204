// A monitor on a scripted console over the test machine.
#pragma once

#include "ConsoleProbe.h"
#include "core/Clock.h"
#include "debugger/Monitor.h"
#include "support/FlatRamMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace tumo {

inline constexpr const char* welcome = "Welcome to the monitor!\nType ? for help!\n";

class MonitorFixture : public ::testing::Test {
protected:
    MonitorFixture()
        : console(new ConsoleProbe)
        , monitor(std::unique_ptr<Console>(console), &machine, machine.cpu())
    {
        cycleCount = 0;
        cycleBudget = 0;
        monitor.setHostCommandsEnabled(false);
    }

    ~MonitorFixture() override
    {
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }

    // Opens the monitor from the menu, types lines and returns what it wrote.
    std::string session(const std::vector<std::string>& lines)
    {
        console->add(lines);
        monitor.enter(nullptr);
        return console->takeOutput();
    }

    // The output of one session after its greeting.
    std::string reply(const std::vector<std::string>& lines)
    {
        std::string text = session(lines);
        EXPECT_EQ(text.substr(0, std::string(welcome).size()), welcome);
        return text.substr(std::min(text.size(), std::string(welcome).size()));
    }

    // A fresh folder of this test for files.
    std::filesystem::path scratch()
    {
        if (folder.empty()) {
            const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
            folder = std::filesystem::temp_directory_path()
                / ("tumo-debugger-" + std::to_string(::getpid()) + "-" + test->name());
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder);
        }
        return folder;
    }

    Cpu& cpu() { return *machine.cpu(); }

    test::FlatRamMachine machine;
    ConsoleProbe* console;
    Monitor monitor;
    std::filesystem::path folder;
};

} // namespace tumo
