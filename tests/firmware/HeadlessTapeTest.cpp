// The HomeLab 4 firmware's tape records end to end, through the headless tumo
// binary: loads that fail keep a working BASIC, names carry a check, the end
// of an HTP tape and a SAVE the tape refused are said, and signal recordings
// load on a full screen and after their end was cut.
#include "HeadlessHomeLab.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tumo {
namespace {

using test::expectRows;
using test::nameField;
using test::NameForm;
using test::record;
using test::runsOf;
using test::samplesOf;
using test::Screen;
using HeadlessTape = test::HeadlessHomeLab;

using Bytes = std::vector<uint8_t>;
using Runs = std::vector<std::pair<uint8_t, size_t>>;

// The bytes without their last dropped ones.
Bytes cut(Bytes bytes, size_t dropped)
{
    bytes.erase(bytes.end() - static_cast<std::ptrdiff_t>(dropped), bytes.end());
    return bytes;
}

// Empty lines, each a prompt when the machine reads it.
std::string waiting(int lines)
{
    std::string keys;
    for (int i = 0; i < lines; ++i)
        keys += "\\n";
    return keys;
}

// The index of the run that starts the marker of a recording's byte (from 0):
// a marker's low lasts 40 samples, longer than any bit's half and shorter than
// the silence before the record, with which the first byte's marker merges.
size_t markerRun(const Runs& runs, size_t byte)
{
    size_t markers = 0;
    for (size_t at = 0; at < runs.size(); ++at)
        if (runs[at].second > 32 && runs[at].second < 1000 && ++markers == byte)
            return at;
    ADD_FAILURE() << "the recording has fewer than " << byte + 1 << " bytes";
    return runs.size();
}

// The recording without the bytes first to last (from 0): their runs are an
// even number, so the levels still alternate.
std::string withoutBytes(Runs runs, size_t first, size_t last)
{
    const size_t from = markerRun(runs, first), to = markerRun(runs, last + 1);
    runs.erase(
        runs.begin() + static_cast<std::ptrdiff_t>(from), runs.begin() + static_cast<std::ptrdiff_t>(to));
    return samplesOf(runs);
}

constexpr size_t leaderAndSync = 256 + 1;

// An HTP tape, the keys typed with it and the rows expected in order.
struct LoadCase {
    const char* what;
    Bytes tape;
    std::string keys;
    std::vector<std::string> rows;
};

// A failed load leaves the program it found, or an empty one when it had
// begun to store the record's data over it; the editor goes on working.
TEST_F(HeadlessTape, AFailedLoadLeavesAWorkingProgram)
{
    const Bytes garbage(300, 0x55); // no program at all: lines of any length
    const Bytes good = record("P", 0x4016, garbage);
    Bytes wrongName = good;
    wrongName[leaderAndSync + 2] ^= 0x40; // the name's check
    const LoadCase cases[] = {
        // Where the program could not be kept, LIST shows nothing.
        { "cut inside the data", cut(good, 100), "LOAD\\n",
            { ">LOAD", "Found: P", "End of tape", ">LIST", ">20 PRINT 5", ">RUN", " 5", ">" } },
        { "a wrong check byte", record("P", 0x4016, garbage, 1), "LOAD\\n",
            { ">LOAD", "Found: P", "Check error", ">LIST", ">20 PRINT 5", ">RUN", " 5", ">" } },
        { "a wrong name check: nothing was stored", wrongName, "LOAD\\n",
            { ">LOAD", "Found: P", "Check error", ">LIST", "10 PRINT 7", ">20 PRINT 5", ">RUN", " 7", " 5",
                ">" } },
        { "cut inside the block's header", cut(good, 303), "LOAD\\n",
            { ">LOAD", "Found: P", "End of tape", ">LIST", "10 PRINT 7", ">20 PRINT 5", ">RUN", " 7", " 5",
                ">" } },
        { "the monitor's L, cut inside the data", cut(good, 2), "MON\\nL\\nBA\\n",
            { "*L", "Found: P", "End of tape", "*BA", ">LIST", ">20 PRINT 5", ">RUN", " 5", ">" } },
        { "the monitor's L of code elsewhere", record("C", 0x6000, garbage, 1), "MON\\nL\\nBA\\n",
            { "*L", "Found: C", "Check error", "*BA", ">LIST", "10 PRINT 7", ">20 PRINT 5", ">RUN", " 7",
                " 5", ">" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("t.htp", c.tape);
        const Screen run
            = typed("10 PRINT 7\\n" + c.keys + "LIST\\n20 PRINT 5\\nRUN\\n", { "--tape", "t.htp" });
        expectRows(run, c.rows);
        const auto list = std::find(run.rows.begin(), run.rows.end(), ">LIST");
        ASSERT_NE(list, run.rows.end());
        const bool kept = std::find(c.rows.begin(), c.rows.end(), "10 PRINT 7") != c.rows.end();
        EXPECT_EQ(list[1] == "10 PRINT 7", kept) << testing::PrintToString(run.rows);
    }
}

// A name is followed by a mark and its check, so that a name misread from the
// signal is no longer taken for another record's; names without them, as
// firmware 0.1 and 0.2 wrote them, load as before.
TEST_F(HeadlessTape, NamesCarryACheck)
{
    writeFile("empty.htp", {});
    typed("MON\\nE 5000 11\\nS 5000 5000 \\n", { "--tape", "empty.htp" });
    const std::string saved = test::readFileText(dir / "empty.htp");
    EXPECT_EQ(Bytes(saved.begin(), saved.end()), record("", 0x5000, { 0x11 }))
        << "an empty name has its check too";
    EXPECT_EQ(nameField(""), (Bytes { 0x01, 0x01, 0x00 }));

    Bytes plain = record("OLD", 0x6000, { 4, 5 }, 0, NameForm::plain);
    Bytes tape = record("TESTPROG", 0x5000, { 0x11, 0x22, 0x33 });
    tape.insert(tape.end(), plain.begin(), plain.end());
    writeFile("t.htp", tape);
    expectRows(typed("MON\\nL OLD\\nD 6000 6001\\n", { "--tape", "t.htp" }),
        { "*L OLD", "Found: TESTPROG", "Found: OLD", "6000-6001", "*D 6000 6001", "6000 04 05 .." });

    // On the signal: a recording of TESTPROG that lost the name's first byte.
    writeFile("t.raw", {});
    typed("MON\\nE 5000 11 22 33\\nS 5000 5002 TESTPROG\\n", { "--tape", "t.raw", "--play" }, 800);
    const Runs runs = runsOf(test::readFileText(dir / "t.raw"));
    const std::string lost = withoutBytes(runs, leaderAndSync, leaderAndSync);
    writeFile("lost.raw", Bytes(lost.begin(), lost.end()));
    expectRows(typed("MON\\nL TESTPROG\\n", { "--tape", "lost.raw", "--play" }, 900),
        { "*L TESTPROG", "Found: ESTPROG", "Check error", "*" });
    // A copy played 15 % fast: the first byte behind the pause used to go missing.
    const std::string convert = "cd '" + dir.string()
        + "' && sox -R -t raw -r 44100 -e unsigned -b 8 -c 1 t.raw t.wav && sox -R t.wav fast.wav speed 1.15";
    ASSERT_EQ(std::system(convert.c_str()), 0);
    expectRows(typed("MON\\nL TESTPROG\\n", { "--tape", "fast.wav", "--play" }, 900),
        { "*L TESTPROG", "Found: TESTPROG", "5000-5002", "*" });
    // The same recording as firmware 0.2 made it: no mark and no check.
    const std::string old = withoutBytes(runs, leaderAndSync + 8, leaderAndSync + 9);
    writeFile("old.raw", Bytes(old.begin(), old.end()));
    expectRows(typed("MON\\nL TESTPROG\\nD 5000 5002\\n", { "--tape", "old.raw", "--play" }, 1000),
        { "*L TESTPROG", "Found: TESTPROG", "5000-5002", "*D 5000 5002", "5000 11 22 33 .\"3" });
}

// The "Found:" line may scroll the screen, and a long name wrap: all of it
// happens in the pause behind the sync byte, never while bytes arrive.
TEST_F(HeadlessTape, SignalLoadsOnAFullScreen)
{
    const std::string name32 = "A NAME THAT WRAPS IN 32 COLUMNS";
    for (const std::string& columns : { std::string("64"), std::string("32") }) {
        SCOPED_TRACE(columns + " columns");
        const std::string name = columns == "32" ? name32 : "PROG";
        writeFile("t.raw", {});
        typed("MON\\nE 5000 11 22 33 44 55 66 77 7E\\nS 5000 501F " + name + "\\n",
            { "--tape", "t.raw", "--play" }, 800);
        // Empty prompts fill the screen first, so that the Found: line scrolls it.
        Screen loaded = typed(
            "MON\\n" + waiting(31) + "L\\n", { "--tape", "t.raw", "--play", "--columns", columns }, 900);
        std::vector<std::string> rows { "*L", "Found: " + name, "5000-501F", "*" };
        if (columns == "32")
            rows = { "*L", "Found: " + name.substr(0, 25), name.substr(25), "5000-501F", "*" };
        expectRows(loaded, rows);
        EXPECT_EQ(loaded.rows.at(31 - rows.size()), "*") << "the screen was full";
    }
}

// A recording ends with half a second of the idle level behind its last edge,
// so a copy that loses some of its end (a codec's padding, a fade) loads.
TEST_F(HeadlessTape, RecordingsEndWithHalfASecondOfIdleLevel)
{
    writeFile("t.raw", {});
    typed("MON\\nE 5000 11 22 33 44 55 66 77 7E\\nS 5000 501F PROG\\n", { "--tape", "t.raw", "--play" }, 800);
    const Runs runs = runsOf(test::readFileText(dir / "t.raw"));
    ASSERT_GT(runs.size(), 2u);
    EXPECT_GE(runs.back().second, 22050u);
    EXPECT_EQ(runs.back().first, runs.front().first) << "the level before the recording began";
    const std::string convert = "cd '" + dir.string()
        + "' && sox -R -t raw -r 44100 -e unsigned -b 8 -c 1 t.raw t.wav && sox -R t.wav cut.wav trim 0 -0.25"
          " && sox -R t.wav faded.wav fade t 0 -0 0.3";
    ASSERT_EQ(std::system(convert.c_str()), 0);
    for (const std::string tape : { "cut.wav", "faded.wav" }) {
        SCOPED_TRACE(tape);
        expectRows(typed("MON\\nL\\nD 5000 5007\\n", { "--tape", tape, "--play" }, 1250),
            { "*L", "Found: PROG", "5000-501F", "*D 5000 5007", "5000 11 22 33 44 55 66 77 7E .\"3DUfw~" });
    }
}

// A SAVE the HTP tape could not write says so instead of "Saved:".
TEST_F(HeadlessTape, ASaveTheTapeRefusedIsReported)
{
    // A full disk: the record is refused at its end. The exit status is the application's to give.
    std::filesystem::create_symlink("/dev/full", dir / "full.htp");
    expectRows(tumo({ "--type", "10 REM X\\nSAVE \"Q\"\\n", "--frames", "200", "--tape", "full.htp" }),
        { ">SAVE \"Q\"", "Not saved", ">" });
    expectRows(tumo({ "--type", "MON\\nS 5000 5004 AB\\n", "--frames", "200", "--tape", "full.htp" }),
        { "*S 5000 5004 AB", "Not saved", "*" });

    // A file-size limit refuses the larger record; the smaller one fits.
    writeFile("big.htp", {});
    test::FileSizeLimit limit(8192);
    ASSERT_TRUE(limit.ok());
    Screen big = tumo({ "--type", "MON\\nS 4000 7FFF BIG\\n", "--frames", "300", "--tape", "big.htp" });
    Screen small = tumo({ "--type", "MON\\nS 4000 4FFF SMALL\\n", "--frames", "300", "--tape", "big.htp" });
    limit.lift();
    expectRows(big, { "*S 4000 7FFF BIG", "Not saved", "*" });
    expectRows(small, { "*S 4000 4FFF SMALL", "Saved: SMALL", "*" });
}

// A tape in a folder that cannot be written (as the numbered tape's
// working folder may be) refuses the record from its first byte.
TEST_F(HeadlessTape, ASaveToAFolderThatCannotBeWrittenIsReported)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "a folder that cannot be written needs a user other than root";
    std::filesystem::create_directory(dir / "locked");
    writeFile("locked/t.htp", {});
    std::filesystem::permissions(
        dir / "locked", std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    Screen run = tumo({ "--type", "MON\\nS 5000 5004 AB\\n", "--frames", "200", "--tape", "locked/t.htp" });
    std::filesystem::permissions(
        dir / "locked", std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    expectRows(run, { "*S 5000 5004 AB", "Not saved", "*" });
}

// The end of an HTP file ends a load with "End of tape", wherever it comes.
TEST_F(HeadlessTape, LoadStopsAtTheEndOfAnHtpTape)
{
    Bytes leader(256, 0x00);
    leader.push_back(0xA5);
    const Bytes ab = record("AB", 0x5000, { 1, 2, 3 });
    const LoadCase cases[] = {
        { "leader and sync only", leader, "LOAD\\n", { ">LOAD", "Found:", "End of tape", ">" } },
        { "missing its last byte", cut(ab, 1), "MON\\nL\\n", { "*L", "Found: AB", "End of tape", "*" } },
        { "without the name wanted", ab, "MON\\nL CD\\n", { "*L CD", "Found: AB", "End of tape", "*" } },
        { "empty", {}, "MON\\nL\\n", { "*L", "End of tape", "*" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("t.htp", c.tape);
        expectRows(typed(c.keys, { "--tape", "t.htp" }), c.rows);
    }
    // BREAK stops a load from the numbered tape, which has no file yet.
    expectRows(typed("MON\\nL\\n\\B"), { "*L", "Break", "*" });

    // The autostart loader refuses a file cut inside a block.
    writeFile("cut.htp", cut(ab, 2));
    Screen refused = tumo({ "--autostart", "cut.htp", "--frames", "10" });
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("it ends inside a block"), std::string::npos) << refused.err;
}

// D dumps up to the top of memory (the video RAM there, so only the
// addresses are known), and the whole of memory from 0 in rows of 8.
TEST_F(HeadlessTape, MonitorDumpsUpToTheTopOfMemory)
{
    const auto rowAfter = [](const Screen& run, const std::string& command, size_t offset) {
        size_t at = 0;
        while (at < run.rows.size() && run.rows[at] != command)
            ++at;
        return at + offset < run.rows.size() ? run.rows[at + offset] : std::string();
    };
    Screen top = typed("MON\\nD FFC1\\n");
    for (size_t row = 0; row < 8; ++row) {
        char address[8];
        std::snprintf(address, sizeof address, "%04X", static_cast<unsigned>(0xFFC1 + 8 * row));
        EXPECT_EQ(rowAfter(top, "*D FFC1", row + 1).substr(0, 4), address)
            << testing::PrintToString(top.rows);
    }
    EXPECT_LE(rowAfter(top, "*D FFC1", 8).size(), 4u + 7 * 3 + 1 + 7) << "the last row has FFF9-FFFF";
    EXPECT_EQ(rowAfter(top, "*D FFC1", 9), "*");

    Screen whole = typed("MON\\nD 0 FFFF\\n\\B");
    EXPECT_EQ(rowAfter(whole, "*D 0 FFFF", 1).substr(0, 5), "0000 ");
    EXPECT_EQ(rowAfter(whole, "*D 0 FFFF", 2).substr(0, 5), "0008 ") << testing::PrintToString(whole.rows);
}

} // namespace
} // namespace tumo
