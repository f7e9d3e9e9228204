// The CP/M instruction exercisers run on the processor through the CP/M system,
// and the tumo-cpm runner's answers to files it cannot run.
//
// Each exerciser prints one line per test group, "<name>....  OK" or
// "<name>....  ERROR **** crc expected:xxxxxxxx found:xxxxxxxx", and ends with
// "Tests complete" before it jumps to the warm boot.
#include "CpmSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tumo {
namespace {

// A full run of either exerciser takes about 46.7 billion T-states; the cap only
// stops a processor that has lost its way.
constexpr uint64_t exerciserCycleLimit = 50'000'000'000;
constexpr size_t exerciserLineCount = 67;

// A test line that fails on this processor because one of its rules departs
// from the chip the exerciser's CRCs were taken from. `name` is the line's text
// before its dots; `rule` says which rule of the processor makes it fail.
struct ExpectedFailure {
    std::string_view name;
    std::string_view rule;
};

// ZEXALL checks the undocumented flag bits 3 and 5 too. Every one of its lines
// passes on this processor, so nothing is listed.
constexpr std::array<ExpectedFailure, 0> zexallExpectedFailures {};

struct ProgramRun {
    bool loaded = false;
    std::string error;
    bool ended = false;
    std::string output;
};

ProgramRun runProgram(const std::string& name, uint64_t maxCycles)
{
    ProgramRun result;
    CpmSystem system([&result](std::string_view text) { result.output += text; });
    result.loaded = system.loadFile(std::string(TUMO_TESTDATA) + "/z80/" + name, result.error);
    if (result.loaded)
        result.ended = system.run(maxCycles);
    return result;
}

struct TestLine {
    std::string name;
    bool ok;
    std::string text;
};

struct ExerciserReport {
    std::vector<TestLine> lines;
    bool complete = false;
    std::vector<std::string> otherLines; // neither banner nor test line nor the closing text
};

// The exercisers end their lines with LF CR.
ExerciserReport parseReport(std::string_view output)
{
    ExerciserReport report;
    bool bannerSeen = false;
    while (!output.empty()) {
        size_t end = output.find('\n');
        std::string_view line = output.substr(0, end);
        output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
        while (!line.empty() && line.front() == '\r')
            line.remove_prefix(1);
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        size_t verdict = line.find("  OK");
        bool ok = verdict != std::string_view::npos && verdict + 4 == line.size();
        if (!ok)
            verdict = line.find("  ERROR");
        if (verdict != std::string_view::npos) {
            std::string_view name = line.substr(0, verdict);
            while (!name.empty() && name.back() == '.')
                name.remove_suffix(1);
            report.lines.push_back({ std::string(name), ok, std::string(line) });
        } else if (line == "Tests complete") {
            report.complete = true;
        } else if (!bannerSeen && line == "Z80 instruction exerciser") {
            bannerSeen = true;
        } else {
            report.otherLines.emplace_back(line);
        }
    }
    return report;
}

// Everything in the report that is not as it should be, one problem per entry.
std::vector<std::string> checkReport(const ExerciserReport& report, std::span<const ExpectedFailure> expected)
{
    std::vector<std::string> problems;
    if (!report.complete)
        problems.emplace_back("\"Tests complete\" was not printed");
    if (report.lines.size() != exerciserLineCount)
        problems.push_back("printed " + std::to_string(report.lines.size()) + " test lines instead of "
            + std::to_string(exerciserLineCount));
    for (const std::string& line : report.otherLines)
        problems.push_back("unexpected output: " + line);
    for (const TestLine& line : report.lines) {
        const ExpectedFailure* listed = nullptr;
        for (const ExpectedFailure& failure : expected) {
            if (failure.name == line.name)
                listed = &failure;
        }
        if (!line.ok && !listed)
            problems.push_back("fails: " + line.text);
        if (line.ok && listed)
            problems.push_back(
                "passes although listed as failing (" + std::string(listed->rule) + "): " + line.text);
    }
    for (const ExpectedFailure& failure : expected) {
        bool found = false;
        for (const TestLine& line : report.lines)
            found = found || line.name == failure.name;
        if (!found)
            problems.push_back("listed failure is not a line of the report: " + std::string(failure.name));
    }
    return problems;
}

std::string joinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

void expectExerciserPasses(const std::string& program, std::span<const ExpectedFailure> expected)
{
    ProgramRun run = runProgram(program, exerciserCycleLimit);
    ASSERT_TRUE(run.loaded) << run.error;
    EXPECT_TRUE(run.ended) << program << " did not jump to the warm boot within " << exerciserCycleLimit
                           << " T-states";
    std::vector<std::string> problems = checkReport(parseReport(run.output), expected);
    EXPECT_TRUE(problems.empty()) << joinLines(problems) << "output:\n" << run.output;
}

TEST(Exerciser, Prelim)
{
    ProgramRun run = runProgram("prelim.com", 10'000'000);
    ASSERT_TRUE(run.loaded) << run.error;
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.output, "Preliminary tests complete");
}

TEST(Exerciser, Zexdoc)
{
    expectExerciserPasses("zexdoc.com", {});
}

TEST(Exerciser, Zexall)
{
    expectExerciserPasses("zexall.com", zexallExpectedFailures);
}

// The checker itself, on made-up output: the exercisers' own runs only reach
// the branches that a fault in the processor would take.
TEST(Exerciser, ReportChecker)
{
    auto report = [](std::string_view last, bool complete = true) {
        std::string text = "Z80 instruction exerciser\n\r";
        for (size_t n = 1; n < exerciserLineCount; ++n)
            text += "test " + std::to_string(n) + "........  OK\n\r";
        text += std::string(last) + "\n\r";
        return complete ? text + "Tests complete" : text;
    };
    const std::string failing
        = "cpi<r>........................  ERROR **** crc expected:a87e6cfa found:01234567";
    const std::array<ExpectedFailure, 1> listed { { { "cpi<r>", "a rule" } } };

    EXPECT_TRUE(checkReport(parseReport(report("cpi<r>......  OK")), {}).empty());
    EXPECT_TRUE(checkReport(parseReport(report(failing)), listed).empty());

    struct Case {
        std::string output;
        std::span<const ExpectedFailure> expected;
        std::string problem;
    };
    const std::vector<Case> cases {
        { report(failing), {}, "fails: " + failing },
        { report("cpi<r>......  OK"), listed,
            "passes although listed as failing (a rule): cpi<r>......  OK" },
        { report("other......  OK"), listed, "listed failure is not a line of the report: cpi<r>" },
        { report("garbage"), {}, "unexpected output: garbage" },
        { report("x..  OK", false), {}, "\"Tests complete\" was not printed" },
    };
    for (const Case& c : cases) {
        std::vector<std::string> problems = checkReport(parseReport(c.output), c.expected);
        EXPECT_NE(std::find(problems.begin(), problems.end(), c.problem), problems.end())
            << "expected \"" << c.problem << "\" among:\n"
            << joinLines(problems);
    }
}

// ---------------------------------------------------------------- the tumo-cpm runner

struct ToolRun {
    int status = -1; // exit status, -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

std::string shellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CpmRunner : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() / ("tumo-cpm-test-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        ASSERT_TRUE(std::filesystem::create_directory(folder));
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    ToolRun runTool(const std::vector<std::string>& arguments)
    {
        std::string command = shellQuote(TUMO_CPM_EXECUTABLE);
        for (const std::string& argument : arguments)
            command += " " + shellQuote(argument);
        command += " >" + shellQuote((folder / "stdout").string()) + " 2>"
            + shellQuote((folder / "stderr").string());
        ToolRun run;
        int result = std::system(command.c_str());
        if (result != -1 && WIFEXITED(result))
            run.status = WEXITSTATUS(result);
        run.out = readFile(folder / "stdout");
        run.err = readFile(folder / "stderr");
        return run;
    }

    std::filesystem::path folder;
};

// Exactly one line, ending in a newline.
bool isOneLine(const std::string& text)
{
    return !text.empty() && text.find('\n') == text.size() - 1;
}

TEST_F(CpmRunner, RefusesWhatItCannotRunWithStatus2AndOneLine)
{
    std::filesystem::path missing = folder / "missing.com";
    std::filesystem::path empty = folder / "empty.com";
    std::ofstream(empty).close();
    std::filesystem::path directory = folder / "directory.com";
    std::filesystem::create_directory(directory);

    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Case> cases {
        { { missing.string() }, "tumo-cpm: cannot open " + missing.string() + "\n" },
        { { empty.string() }, "tumo-cpm: " + empty.string() + " is empty\n" },
        { { directory.string() }, "tumo-cpm: cannot read " + directory.string() + "\n" },
        { {}, "usage: tumo-cpm [--tstates N] PROGRAM.COM\n" },
        { { "--tstates", "100" }, "usage: tumo-cpm [--tstates N] PROGRAM.COM\n" },
        { { "--tstates", "0", empty.string() }, "tumo-cpm: --tstates takes a positive number, not '0'\n" },
        { { "--tstates", "9x", empty.string() }, "tumo-cpm: --tstates takes a positive number, not '9x'\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ToolRun run = runTool(c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, c.message);
        EXPECT_TRUE(isOneLine(run.err));
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(CpmRunner, RunsAProgramAndReportsItsSpeed)
{
    ToolRun run = runTool({ std::string(TUMO_TESTDATA) + "/z80/prelim.com" });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Preliminary tests complete\n");
    EXPECT_TRUE(isOneLine(run.err)) << run.err;
    EXPECT_NE(run.err.find(" T-states in "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" emulated MHz"), std::string::npos) << run.err;
}

TEST_F(CpmRunner, StopsAfterTheTStatesItIsGiven)
{
    ToolRun run = runTool({ "--tstates", "3000000", std::string(TUMO_TESTDATA) + "/z80/zexdoc.com" });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.find("Tests complete"), std::string::npos) << run.out;
    // The processor runs in slices of a million T-states: the run ends with the slice that reaches the limit.
    EXPECT_EQ(run.err.rfind("300", 0), 0u) << run.err;
    EXPECT_LT(std::stoull(run.err), 3'000'100u) << run.err;
}

} // namespace
} // namespace tumo
