// The tumo program end to end: each test runs the real binary in a folder of
// its own and looks at its exit status, its output and the files it leaves,
// decoding pictures and sound with the system's own tools.
#include "firmware/Firmware.h"
#include "support/RunProgram.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace tumo {
namespace {

namespace fs = std::filesystem;

// Taken from the firmware's own version constant, so the expected first screen row follows a new
// version by itself.
const std::string banner = "Tumo " + std::string(firmware::version);

using Result = test::ProgramRun;
using test::readFileText;

// The string carries its own length, so zero bytes are written too. The temporary stream closes at
// the end of the statement, which makes the file complete before a program is started on it.
void writeBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The address the built HomeLab 4 firmware gives a label ("Name EQU 01234H"), or -1.
int homeLabSymbol(const std::string& name)
{
    std::istringstream symbols(readFileText(TUMO_HOMELAB_SYMBOLS));
    std::string label, equ, value;
    // Words are taken in threes and line ends do not count, so the list must hold three words for
    // each label. The closing H is cut off before the hex conversion: 01234H becomes 01234, which
    // is 0x1234, and the mask keeps it within 16 bits.
    while (symbols >> label >> equ >> value)
        if (label == name && equ == "EQU" && value.size() > 1)
            return static_cast<int>(std::stoul(value.substr(0, value.size() - 1), nullptr, 16) & 0xFFFF);
    // No address can be mistaken for this, since the mask above leaves only 0 to FFFF.
    return -1;
}

// One block of an HTP file: load address, length, data, check byte, and
// whether a block follows.
std::string htpBlock(uint16_t address, const std::string& data, bool more)
{
    std::string bytes { char(address & 0xFF), char(address >> 8), char(data.size()), 0 };
    uint8_t check = 0;
    for (char c : data)
        check = uint8_t(check + uint8_t(c));
    return bytes + data + char(check) + char(more ? 1 : 0);
}

// An HTP file of the blocks: lead-in, leader, sync byte and the name before them.
std::string htpTape(const std::string& blocks)
{
    return std::string(4, '\xFF') + std::string(8, '\0') + "\xA5" + "PROG" + '\0' + blocks;
}

// Splits at newlines and drops them. A newline at the very end adds no empty row, while blank rows
// in between are kept, so the size of the result is the number of printed rows. Empty text gives
// an empty vector.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

class TumoProgram : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The suite and test names together with the process number give tests that run side by
        // side different folders. A slash, which the names of parameterised tests contain, would
        // make a nested path, so it becomes a dash.
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name)
            if (c == '/')
                c = '-';
        dir = fs::temp_directory_path() / ("tumo-program-" + name + "-" + std::to_string(getpid()));
        // A process number can come round again, so a folder left by an interrupted run is cleared
        // first; leftovers() relies on starting from nothing.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    Result spawn(
        const std::string& program, const std::vector<std::string>& args, const std::string& input = {})
    {
        return test::runProgram(program, args, dir, input);
    }

    // Headless unless the test says otherwise: without it the program opens its window.
    Result tumo(std::vector<std::string> args, const std::string& input = {})
    {
        // Added only when missing, so a test can put the option where it likes. A test that needs
        // the program without it calls spawn() or window() instead.
        if (std::find(args.begin(), args.end(), "--headless") == args.end())
            args.insert(args.begin(), "--headless");
        return spawn(TUMO_BINARY, args, input);
    }

    // The window, on Qt's offscreen platform with SDL's silent audio driver
    // unless another is named; a window that never ends is stopped (status 124).
    Result window(const std::vector<std::string>& args, const std::string& audioDriver = "dummy")
    {
        // The first word is timeout's limit in seconds, and env sets the two variables for this
        // one program. When the program ends in time, timeout passes on its exit status, so the
        // tests can compare it with a headless run.
        std::vector<std::string> command { "120", "env", "QT_QPA_PLATFORM=offscreen",
            "SDL_AUDIODRIVER=" + audioDriver, TUMO_BINARY };
        command.insert(command.end(), args.begin(), args.end());
        return spawn("timeout", command);
    }

    // The first line a tool printed, which must have succeeded.
    std::string tool(const std::string& program, const std::vector<std::string>& args)
    {
        // A failure is noted but does not stop the test, because a function with a result cannot
        // use ASSERT. Tools that write a file and print nothing give an empty string.
        Result result = spawn(program, args);
        EXPECT_EQ(result.status, 0) << program << ": " << result.err;
        return lines(result.out).empty() ? std::string() : lines(result.out).front();
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    // A snapshot too short, a tape with no sync byte, a WAV file that is none.
    void writeUnloadableFiles() const
    {
        writeBytes(dir / "short.hls", "HL01 too short");
        // The run of 0xFF and then zero bytes is the same kind of leader as in the good tape of
        // the autostart test, but no 0xA5 follows it, so the sync byte is what the file lacks.
        writeBytes(dir / "bad.htp", std::string(8, '\xFF') + std::string(8, '\0') + "no sync here");
        writeBytes(dir / "bad.wav", "this is no RIFF file");
    }

    // The files the run left in the folder, sorted.
    std::vector<std::string> leftovers() const { return test::namesIn(dir); }

    fs::path dir;
};

// Exactly one line on stderr, holding the text.
void expectOneLine(const Result& result, const std::string& text)
{
    // Newlines are counted, so a message without its line end fails as well as a second line does.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_NE(result.err.find(text), std::string::npos) << result.err;
}

TEST_F(TumoProgram, BootsToTheBannerInEveryForm)
{
    struct Case {
        std::vector<std::string> args;
        std::string ramLine;
        size_t width; // the longest line the screen can print
    };
    // RAM starts at 4000, so 16 KB end at 7FFF and 4 KB at 4FFF. The rows also mix the two ways of
    // giving a value, after a space and after an equals sign, and one names --headless itself.
    const Case cases[] = {
        { { "--print-screen", "--frames", "20" }, "RAM 4000-BFFF", 64 },
        { { "--headless", "--memory", "16", "--print-screen", "--frames=20" }, "RAM 4000-7FFF", 64 },
        { { "--memory=4", "--columns", "32", "--print-screen", "--frames", "20" }, "RAM 4000-4FFF", 32 },
    };
    for (const Case& c : cases) {
        Result result = tumo(c.args);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        const auto rows = lines(result.out);
        // Unused rows are printed as blank lines, so the count is the height of the screen and not
        // of the text on it.
        ASSERT_EQ(rows.size(), 32u);
        EXPECT_EQ(rows[0], banner);
        EXPECT_EQ(rows[1], c.ramLine);
        EXPECT_EQ(rows[2], ">▒");
        // The size is in bytes, and the cursor character takes three of them in UTF-8. The row
        // that holds it is short enough for this not to matter.
        for (const std::string& row : rows)
            EXPECT_LE(row.size(), c.width);
    }
    // In 32 columns a long typed line wraps after 31 characters behind the prompt.
    Result narrow
        = tumo({ "--columns", "32", "--type", std::string(40, 'x'), "--frames", "300", "--print-screen" });
    const auto rows = lines(narrow.out);
    ASSERT_EQ(rows.size(), 32u);
    // The prompt and 31 letters fill the 32 columns. The other 9 of the 40 letters go to the next
    // row, with the cursor behind them.
    EXPECT_EQ(rows[2], ">" + std::string(31, 'x'));
    EXPECT_EQ(rows[3], std::string(9, 'x') + "▒");
}

TEST_F(TumoProgram, TypedTextIsEchoedFromTheOptionAndFromAFile)
{
    // The doubled backslash hands the program a backslash and an n, which it has to turn into
    // Enter itself. The run ends when the last letters are echoed behind a prompt, and 600 frames
    // are only the upper limit.
    Result typed = tumo(
        { "--type", "Hello, World!\\nábc", "--until-text", ">ábc", "--frames", "600", "--print-screen" });
    ASSERT_EQ(typed.status, 0) << typed.err;
    auto rows = lines(typed.out);
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(rows[2], ">Hello, World!");
    EXPECT_EQ(rows[3], "Syntax error");
    EXPECT_EQ(rows[4], ">ábc▒");

    // Here the newline is a real one, unlike the two characters given to --type, yet the screen
    // must come out the same.
    writeBytes(dir / "text.txt", "Hello, World!\nábc");
    Result fromFile
        = tumo({ "--type-file", "text.txt", "--until-text", ">ábc", "--frames", "600", "--print-screen" });
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_EQ(fromFile.out, typed.out);
}

TEST_F(TumoProgram, UntilTextStopsEarlyOrFailsWithStatusOne)
{
    Result found = tumo({ "--until-text", "RAM 4000", "--frames", "250", "--audio-wav", "w.wav" });
    ASSERT_EQ(found.status, 0) << found.err;
    // The sound's length tells how many frames were run: one frame is 882 samples, which is 44100
    // a second divided by 50 frames.
    const int samples = std::stoi(tool("soxi", { "-s", path("w.wav") }));
    EXPECT_GT(samples, 0);
    // The limit is 20 frames or 17,640 samples, far below the 220,500 that the full 250 frames
    // would give.
    EXPECT_LT(samples, 20 * 882) << "the run went on after the text appeared";
    // The frame it appeared at goes to standard error, and matches the sound's length.
    const std::string at = "the screen showed 'RAM 4000' at frame ";
    const size_t where = found.err.find(at);
    ASSERT_NE(where, std::string::npos) << found.err;
    // The conversion stops at the first character that is no digit, so whatever follows the frame
    // number on the line does not disturb it.
    const int frame = std::stoi(found.err.substr(where + at.size()));
    EXPECT_GE(frame, 1);
    // One frame of difference is allowed either way: for frame 10 the length may be from 7,938 to
    // 9,702 samples.
    EXPECT_NEAR(samples, frame * 882, 882);

    Result missed = tumo({ "--until-text", "NOWHERE", "--frames", "20", "--print-screen" });
    EXPECT_EQ(missed.status, 1);
    expectOneLine(missed, "NOWHERE");
    // The closing actions still happen, to show what the screen held instead.
    EXPECT_EQ(lines(missed.out).at(0), banner);
}

TEST_F(TumoProgram, ScreenshotsDecodeToTheSamePictureInEveryFormat)
{
    struct Case {
        std::vector<std::string> machine;
        int width;
        int height;
        int textRows; // pixel rows the banner and prompt take
        uintmax_t bmpBytes; // one bit a pixel for the HomeLab 4 without the blur
    };
    // The BMP sizes are headers and palette plus pixels. With two colours that is 62 bytes and 512
    // * 384 / 8, or 24,638 in all; with a palette of 256 it is 1,078 bytes and one byte a pixel,
    // or 65,078. A text row is 12 pixels high on the HomeLab 4 and 8 on the Aircomp.
    const Case cases[] = {
        { {}, 512, 384, 3 * 12, 62 + 512 * 384 / 8 },
        { { "--aircomp" }, 320, 200, 2 * 8, 1078 + 320 * 200 },
    };
    for (const Case& c : cases) {
        std::vector<std::string> decoded;
        for (const char* name : { "shot.bmp", "shot.gif", "shot.png" }) {
            auto args = c.machine;
            args.insert(args.end(), { "--frames", "50", "--screenshot", name });
            Result result = tumo(args);
            ASSERT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(tool("identify", { "-format", "%w %h", path(name) }),
                std::to_string(c.width) + " " + std::to_string(c.height));
            // Each picture is turned into bare RGB bytes, three a pixel and without a header, so
            // pictures from different formats can be compared as strings.
            const std::string raw = path(std::string(name) + ".rgb");
            if (std::string(name).ends_with(".gif"))
                tool("gif2rgb", { "-1", "-o", raw, path(name) });
            else
                tool("convert", { path(name), "-depth", "8", "rgb:" + raw });
            if (std::string(name).ends_with(".bmp")) {
                EXPECT_EQ(fs::file_size(path(name)), c.bmpBytes);
            }
            decoded.push_back(readFileText(raw));
        }
        // Checked before the slices below, which are cut by position and need the full picture.
        // For the HomeLab 4 it is 589,824 bytes.
        ASSERT_EQ(decoded[0].size(), size_t(c.width) * size_t(c.height) * 3);
        EXPECT_TRUE(decoded[0] == decoded[1]) << "the BMP and the GIF show different pictures";
        EXPECT_TRUE(decoded[0] == decoded[2]) << "the BMP and the PNG show different pictures";
        const std::string& rgb = decoded[0];
        const size_t rowBytes = size_t(c.width) * 3;
        // At least one colour byte in the text rows must be fully lit; otherwise three equally
        // black pictures would pass the comparisons above.
        EXPECT_NE(rgb.substr(0, rowBytes * size_t(c.textRows)).find('\xFF'), std::string::npos);
        // The search starts 8 pixel rows below the text: on the HomeLab 4 the text takes 36 rows,
        // so everything from row 44 down must be black.
        EXPECT_EQ(rgb.find_first_not_of('\0', rowBytes * size_t(c.textRows + 8)), std::string::npos)
            << "lit pixels below the text";
        // A colour byte is either 0 or FF, with no shades between. The length 2 is needed because
        // the set begins with a zero byte, which would otherwise end the string at once.
        EXPECT_EQ(rgb.find_first_not_of(std::string("\0\xFF", 2)), std::string::npos);
    }
}

TEST_F(TumoProgram, SnapshotSavedAndLoadedShowsTheSameScreen)
{
    Result saved = tumo({ "--type", "abc", "--frames", "100", "--save-snapshot", "s.hls", "--print-screen" });
    ASSERT_EQ(saved.status, 0) << saved.err;
    // The size is the same whatever the machine holds; the autostart test expects it too, and the
    // program refuses longer files as snapshots.
    EXPECT_EQ(fs::file_size(dir / "s.hls"), 117'295u);
    // The cursor blinks, so the frame run after loading may show or hide it.
    auto withoutCursor = [](std::string text) {
        // The cursor is several bytes in UTF-8, so its whole size is erased, and the search
        // repeats until none is left.
        for (size_t at; (at = text.find("▒")) != std::string::npos;)
            text.erase(at, std::string("▒").size());
        return text;
    };
    EXPECT_EQ(withoutCursor(lines(saved.out).at(2)), ">abc");
    // A snapshot can be named with the option or as a bare argument, and both must lead to the
    // same screen.
    for (const std::vector<std::string>& load :
        { std::vector<std::string> { "--load-snapshot", "s.hls" }, std::vector<std::string> { "s.hls" } }) {
        auto args = load;
        args.insert(args.end(), { "--frames", "1", "--print-screen" });
        Result loaded = tumo(args);
        ASSERT_EQ(loaded.status, 0) << loaded.err;
        EXPECT_EQ(withoutCursor(loaded.out), withoutCursor(saved.out));
    }
}

TEST_F(TumoProgram, AutostartLoadsTheBlocksOfAnHtpFile)
{
    // A block in RAM and one into video RAM (bank 1 is selected after boot in
    // the 64 KB setup), last, so that the firmware keeps its prompt.
    const std::string program = "\x3E\x2A\xC9";
    writeBytes(dir / "prog.htp",
        htpTape(htpBlock(0x5000, program, true) + htpBlock(0xF000 + 10 * 64, "HTP OK", false)));

    for (const std::vector<std::string>& start :
        { std::vector<std::string> { "--autostart", "prog.htp" }, std::vector<std::string> { "prog.htp" } }) {
        auto args = start;
        args.insert(args.end(), { "--frames", "5", "--print-screen", "--save-snapshot", "s.hls" });
        Result result = tumo(args);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(lines(result.out).at(10), "HTP OK");
        const std::string snapshot = readFileText(dir / "s.hls");
        ASSERT_EQ(snapshot.size(), 117'295u);
        EXPECT_EQ(snapshot.substr(46 + 0x5000, program.size()), program);
    }
}

TEST_F(TumoProgram, SoundGoesToAWavFileOfTheRunsLength)
{
    for (const std::vector<std::string>& machine :
        { std::vector<std::string> {}, std::vector<std::string> { "--aircomp" } }) {
        auto args = machine;
        args.insert(args.end(), { "--frames", "30", "--audio-wav", "sound.wav" });
        Result result = tumo(args);
        ASSERT_EQ(result.status, 0) << result.err;
        // 30 frames of 882 samples make 26,460, the same for both machines.
        EXPECT_EQ(tool("soxi", { "-s", path("sound.wav") }), std::to_string(30 * 882));
        EXPECT_EQ(tool("soxi", { "-r", path("sound.wav") }), "44100");
        EXPECT_EQ(tool("soxi", { "-b", path("sound.wav") }), "16");
        EXPECT_EQ(tool("soxi", { "-c", path("sound.wav") }), "1");
        EXPECT_EQ(tool("soxi", { "-e", path("sound.wav") }), "Signed Integer PCM");
        // Nothing but the sound file may remain, so a temporary file left behind would fail here.
        // The second machine writes over the first one's file.
        EXPECT_EQ(leftovers(), std::vector<std::string> { "sound.wav" });
    }
}

TEST_F(TumoProgram, RunsAreDeterministic)
{
    std::vector<std::string> outputs;
    std::vector<std::string> files[2];
    for (int run = 0; run < 2; ++run) {
        std::vector<std::string> args { "--type", "10 PRINT\\n", "--frames", "120", "--screenshot", "x.gif",
            "--audio-wav", "x.wav", "--save-snapshot", "x.hls", "--print-screen" };
        if (run == 0)
            args.insert(args.begin(), "--headless");
        Result result = tumo(args);
        ASSERT_EQ(result.status, 0) << result.err;
        outputs.push_back(result.out);
        for (const char* name : { "x.gif", "x.wav", "x.hls" }) {
            files[run].push_back(readFileText(dir / name));
            // Removed after reading, so the second run cannot pass with a file of the first.
            fs::remove(dir / name);
        }
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(lines(outputs[0]).at(2), ">10 PRINT");
    for (size_t file = 0; file < files[0].size(); ++file) {
        // Two empty files would be equal too, so each must hold something for the comparison to
        // mean anything.
        EXPECT_FALSE(files[0][file].empty());
        EXPECT_TRUE(files[0][file] == files[1][file]) << "file " << file << " differs";
    }
}

TEST_F(TumoProgram, CommandLineErrorsNameTheOptionAndExitWithTwo)
{
    // This file exists, so the cases that name it fail for their combination of options and not
    // for a missing file.
    writeBytes(dir / "t.htp", std::string(16, '\0'));
    struct Case {
        std::vector<std::string> args;
        std::string named;
    };
    // The cases cover unknown options, missing, unwanted and bad values, files that are not there,
    // and options that do not go together. The text \xC3 is the first byte of a two-byte UTF-8
    // character without its second.
    const Case cases[] = {
        { { "--frobnicate" }, "--frobnicate" },
        { { "-frobnicate" }, "-frobnicate" },
        { { "-" }, "'-'" },
        { { "--tape" }, "--tape" },
        { { "--print-screen=yes" }, "--print-screen" },
        { { "--tape", "missing.htp" }, "missing.htp" },
        { { "--tape=missing.wav" }, "missing.wav" },
        { { "-tape:missing.htp" }, "missing.htp" },
        { { "-systemrom:missing.rom" }, "missing.rom" },
        { { "--charrom", "missing.bin" }, "missing.bin" },
        { { "missing.hls" }, "missing.hls" },
        { { "--autostart", "missing.htp" }, "missing.htp" },
        { { "--autostart", "t.bin" }, "--autostart" },
        { { "--type-file", "missing.txt" }, "missing.txt" },
        { { "--settings", "" }, "--settings" },
        { { "--memory", "12" }, "--memory" },
        { { "--columns", "40" }, "--columns" },
        { { "--frames", "many" }, "--frames" },
        { { "--frames", "-1" }, "--frames" },
        { { "--break", "12345" }, "--break" },
        { { "--break", "XY" }, "--break" },
        { { "--screenshot", "x.jpg" }, "--screenshot" },
        { { "--type", "ß" }, "--type" },
        { { "--type", "\xC3" }, "--type" },
        { { "--play" }, "--play" },
        { { "--audio", "--audio-wav", "x.wav" }, "--audio-wav" },
        { { "--aircomp", "--memory", "16" }, "--memory" },
        { { "-aircomp", "--tape", "t.htp" }, "--tape" },
        { { "--aircomp", "t.htp" }, "t.htp" },
        { { "--aircomp", "--save-snapshot", "x.hls" }, "--save-snapshot" },
        { { "--aircomp", "--record", "x.wav" }, "--record" },
        { { "--record", "x.wav", "--tape", "t.htp" }, "--record" },
        { { "--record" }, "--record" },
    };
    for (const Case& c : cases) {
        Result result = tumo(c.args);
        EXPECT_EQ(result.status, 2) << c.args.front();
        expectOneLine(result, c.named);
        EXPECT_EQ(result.out, "");
        // Several cases name an output such as x.wav, so this also shows that the command line is
        // refused before an output is created.
        EXPECT_EQ(leftovers(), std::vector<std::string> { "t.htp" }) << c.args.front();
    }
}

TEST_F(TumoProgram, FailedFileOperationsExitWithOneAndLeaveNothingBehind)
{
    writeUnloadableFiles();
    // A folder that already has the output's name stops the program from putting a file there,
    // whoever runs the test; file permissions would not stop root.
    fs::create_directory(dir / "taken.bmp");
    fs::create_directory(dir / "taken.hls");
    fs::create_directory(dir / "taken.wav");
    const std::vector<std::string> before = leftovers();
    struct Case {
        std::vector<std::string> args;
        std::string named;
    };
    const Case cases[] = {
        { { "--load-snapshot", "short.hls" }, "short.hls" },
        { { "--autostart", "bad.htp" }, "bad.htp" },
        { { "--tape", "bad.wav" }, "bad.wav" },
        { { "--screenshot", "taken.bmp" }, "taken.bmp" },
        { { "--screenshot", "no/such/folder/x.gif" }, "x.gif" },
        { { "--save-snapshot", "taken.hls" }, "taken.hls" },
        { { "--audio-wav", "taken.wav" }, "taken.wav" },
        { { "--audio-wav", "no/such/folder/x.wav" }, "x.wav" },
        { { "--record", "taken.wav" }, "taken.wav" },
        { { "--record", "no/such/folder/x.raw" }, "x.raw" },
    };
    for (const Case& c : cases) {
        auto args = c.args;
        // A short run is asked for, so a case that wrongly gets past its failure still ends soon.
        args.insert(args.end(), { "--frames", "5" });
        Result result = tumo(args);
        EXPECT_EQ(result.status, 1) << c.args.back();
        expectOneLine(result, c.named);
        // The list from before the runs is compared, so a partly written file and a lost folder
        // are both noticed.
        EXPECT_EQ(leftovers(), before) << c.args.back();
    }
}

TEST_F(TumoProgram, AircompBootsInEverySpelling)
{
    std::string first;
    for (const char* spelling : { "--aircomp", "-aircomp", "-AirComp" }) {
        Result result = tumo({ spelling, "--frames", "50", "--print-screen" });
        ASSERT_EQ(result.status, 0) << result.err;
        const auto rows = lines(result.out);
        // The Aircomp's picture is 200 pixels high and its text rows 8, which makes 25 rows.
        ASSERT_EQ(rows.size(), 25u);
        EXPECT_EQ(rows[0], banner + " Aircomp");
        EXPECT_EQ(rows[1], ">▒");
        // The first spelling's screen becomes the pattern for the others, so the three runs must
        // agree in every row and not just in the two checked above.
        if (first.empty())
            first = result.out;
        EXPECT_EQ(result.out, first);
    }
}

TEST_F(TumoProgram, RomAndTapeOptionsReachTheMachineInEveryForm)
{
    // A character ROM with every pixel lit makes the whole picture white.
    writeBytes(dir / "char rom.bin", std::string(2048, '\xFF'));
    // The space in the name shows that a path reaches the program whole, in whichever form it is
    // given.
    const std::string charRom = path("char rom.bin");
    // The last form has quotation marks inside the argument. No shell takes them off here, so the
    // program must do it, and it must accept the option in capitals.
    const std::vector<std::string> characterForms[] = {
        { "--charrom", charRom },
        { "--charrom=" + charRom },
        { "-charrom:" + charRom },
        { "-CHARROM:\"" + charRom + "\"" },
    };
    for (const auto& form : characterForms) {
        auto args = form;
        args.insert(args.end(), { "--frames", "1", "--screenshot", "white.bmp" });
        Result result = tumo(args);
        ASSERT_EQ(result.status, 0) << result.err;
        // The expression gives the smallest colour value in the picture on a scale from 0 to 1, so
        // the answer is 1 only if no pixel is darker than white.
        EXPECT_EQ(tool("convert", { path("white.bmp"), "-format", "%[fx:minima]", "info:" }), "1")
            << form.front();
    }

    // A system ROM of HALT instructions never draws the banner.
    writeBytes(dir / "halt.rom", std::string(16384, '\x76'));
    for (const auto& form : { std::vector<std::string> { "--systemrom", "halt.rom" },
             std::vector<std::string> { "-systemrom:halt.rom" } }) {
        auto args = form;
        args.insert(args.end(), { "--frames", "20", "--print-screen" });
        Result result = tumo(args);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(lines(result.out).at(0), banner);
    }

    writeBytes(dir / "t.htp", std::string(16, '\0'));
    writeBytes(dir / "t.raw", std::string(4410, '\x80'));
    // Tapes are given by option, with either dash style, and as a bare argument. The last form has
    // an empty name, which is accepted and must leave the machine booting as usual.
    for (const auto& form :
        { std::vector<std::string> { "--tape", "t.htp", "--play" },
            std::vector<std::string> { "--tape=t.raw", "--play" }, std::vector<std::string> { "-tape:t.htp" },
            std::vector<std::string> { "t.raw", "--play" }, std::vector<std::string> { "-tape:" } }) {
        auto args = form;
        args.insert(args.end(), { "--frames", "10", "--print-screen" });
        Result result = tumo(args);
        EXPECT_EQ(result.status, 0) << form.front() << ": " << result.err;
        EXPECT_EQ(lines(result.out).at(0), banner);
    }
}

// What the command line gives the machine holds for its run only: the stored
// settings stay as they were, in the window as headless, and the next plain
// start boots as they say.
TEST_F(TumoProgram, TheCommandLineHoldsForItsRunOnly)
{
    const std::string stored = "[General]\nHomeLabMemSetup=3\nHomelabScreenMode=0\n";
    for (bool windowed : { false, true }) {
        writeBytes(dir / "s.ini", stored);
        auto run = [&](std::vector<std::string> args) {
            args.insert(args.end(), { "--settings", "s.ini", "--frames", "20", "--print-screen" });
            return windowed ? window(args) : tumo(args);
        };
        Result given = run({ "--memory", "32", "--columns", "32" });
        ASSERT_EQ(given.status, 0) << given.err;
        EXPECT_EQ(lines(given.out).at(1), "RAM 4000-BFFF") << windowed;
        EXPECT_NE(readFileText(dir / "s.ini").find("HomeLabMemSetup=3"), std::string::npos)
            << readFileText(dir / "s.ini");
        EXPECT_NE(readFileText(dir / "s.ini").find("HomelabScreenMode=0"), std::string::npos)
            << readFileText(dir / "s.ini");
        Result next = run({});
        ASSERT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(lines(next.out).at(1), "RAM 4000-7FFF") << windowed;
    }
    Result plain = tumo({ "--frames", "20", "--print-screen" });
    EXPECT_EQ(lines(plain.out).at(1), "RAM 4000-BFFF");
    EXPECT_FALSE(fs::exists(dir / "config")) << "a headless run wrote the user's settings";
}

TEST_F(TumoProgram, MonitorOpensBeforeTheRunAndOnABreakpoint)
{
    // The second argument is what the monitor reads as its standard input, here two commands on a
    // line each.
    Result opened = tumo({ "--monitor", "--frames", "1" }, "reg\nx\n");
    ASSERT_EQ(opened.status, 0) << opened.err;
    EXPECT_NE(opened.out.find("Welcome to the monitor!"), std::string::npos) << opened.out;

    // The processor starts at 0000, so a breakpoint there fires on the first fetch.
    Result hit = tumo({ "--break", "0", "--frames", "1" }, "x\n");
    ASSERT_EQ(hit.status, 0) << hit.err;
    EXPECT_NE(hit.out.find("Breakpoint at 0000 reached!"), std::string::npos) << hit.out;
}

TEST_F(TumoProgram, RealtimePacesFiftyFramesASecond)
{
    // The steady clock is used because the wall clock can be set while the test runs.
    const auto start = std::chrono::steady_clock::now();
    Result result = tumo({ "--realtime", "--frames", "10" });
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(result.status, 0) << result.err;
    // Ten frames last 200 ms, and the nine intervals between them 180, so the test holds whether
    // or not the program waits after the last frame. There is no upper limit, since a busy host
    // may take longer.
    EXPECT_GE(elapsed, std::chrono::milliseconds(180));
}

TEST_F(TumoProgram, HelpListsEveryOptionAndVersionNamesTheProgram)
{
    Result help = tumo({ "--help" });
    ASSERT_EQ(help.status, 0);
    for (const char* option : { "--headless", "--aircomp", "--tape", "--systemrom", "--charrom", "--settings",
             "--memory", "--columns", "--load-snapshot", "--autostart", "--play", "--record", "--type",
             "--type-file", "--frames", "--until-text", "--realtime", "--audio", "--audio-wav", "--monitor",
             "--break", "--screenshot", "--save-snapshot", "--print-screen", "--help", "--version" }) {
        const std::string start = std::string("  ") + option + " ";
        EXPECT_NE(help.out.find("\n" + start), std::string::npos) << option;
    }
    Result version = tumo({ "--version" });
    ASSERT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("Tumo ")) << version.out;
    EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1);
    // One version: the program's is the firmware's, which its banner shows.
    EXPECT_TRUE(version.out.starts_with(banner + " ")) << version.out << " against the banner " << banner;
}

TEST_F(TumoProgram, TheWindowWithoutADisplayAdvisesHeadless)
{
    Result run
        = spawn("env", { "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", TUMO_BINARY });
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--headless"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

// Devices stay devices whatever writes to them; /dev/stdout takes the bytes
// in place; a replaced file keeps its permissions.
TEST_F(TumoProgram, OutputsToDevicesAreWrittenInPlace)
{
    struct Case {
        std::vector<std::string> args;
    };
    const Case cases[] = {
        { { "--audio-wav", "/dev/null" } },
        { { "--screenshot", "null.bmp" } },
        { { "--save-snapshot", "/dev/null" } },
        { { "--settings", "/dev/null" } },
        { { "--record", "/dev/null" } },
    };
    // A screenshot's format comes from the ending of its name, which /dev/null does not have, so
    // the device is reached through a link with the right ending.
    fs::create_symlink("/dev/null", dir / "null.bmp");
    for (const Case& c : cases) {
        auto args = c.args;
        args.insert(args.end(), { "--frames", "5" });
        Result result = tumo(args);
        EXPECT_EQ(result.status, 0) << c.args.front() << ": " << result.err;
        // Replacing the output by renaming a finished file over it would turn the device into an
        // ordinary file if the user may do so, as root may. The type is therefore looked at after
        // each run.
        EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character) << c.args.front();
    }
    // The BMP goes down the standard output the shell set up.
    fs::create_symlink("/dev/stdout", dir / "out.bmp");
    Result linked = tumo({ "--frames", "5", "--screenshot", "out.bmp" });
    EXPECT_EQ(linked.status, 0) << linked.err;
    // The size is that of the BMP alone, 24,638 bytes, so nothing else may be printed into the
    // same stream.
    EXPECT_EQ(linked.out.size(), 62u + 512 * 384 / 8);
    EXPECT_EQ(linked.out.substr(0, 2), "BM");
    // The link must stay a link: the bytes go through it, and no new file takes its place.
    EXPECT_TRUE(fs::is_symlink(dir / "out.bmp"));

    writeBytes(dir / "private.hls", "old");
    fs::permissions(
        dir / "private.hls", fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    ASSERT_EQ(tumo({ "--frames", "5", "--save-snapshot", "private.hls" }).status, 0);
    // Only the owner's read and write bits may be set, as before the run, although the content is
    // now a whole snapshot.
    EXPECT_EQ(fs::status(dir / "private.hls").permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::file_size(dir / "private.hls"), 117'295u);
    // Root may write to a read-only file, so the refusal can only be tested as another user.
    if (::geteuid() != 0) {
        fs::permissions(dir / "private.hls", fs::perms::owner_read, fs::perm_options::replace);
        Result refused = tumo({ "--frames", "5", "--save-snapshot", "private.hls" });
        EXPECT_EQ(refused.status, 1);
        expectOneLine(refused, "private.hls");
        // The earlier snapshot still has its full length, so the refused run did not cut it short.
        EXPECT_EQ(fs::file_size(dir / "private.hls"), 117'295u);
    }
}

// Under a file-size limit every output fails like any write: one line, exit 1,
// the old file as it was and nothing left beside it.
TEST_F(TumoProgram, AFileSizeLimitFailsTheWriteAndKeepsTheOldFile)
{
    struct Case {
        std::vector<std::string> args;
        std::string target;
    };
    // Each output is larger than the limit set below: the snapshot has 117,295 bytes, 200 frames
    // of 16-bit sound take 352,800, and the saved range 5000 to 5FFF is 4,096 bytes even before it
    // becomes sound.
    const Case cases[] = {
        { { "--frames", "5", "--save-snapshot", "old.hls" }, "old.hls" },
        { { "--frames", "200", "--audio-wav", "old.wav" }, "old.wav" },
        { { "--frames", "5", "--screenshot", "old.bmp" }, "old.bmp" },
        { { "--type", "MON\\nS 5000 5FFF PROG\\n", "--frames", "300", "--record", "old.htp" }, "old.htp" },
        { { "--type", "MON\\nS 5000 5FFF PROG\\n", "--frames", "300", "--record", "old.raw" }, "old.raw" },
    };
    for (const Case& c : cases) {
        writeBytes(dir / c.target, "old");
        // The shell sets the limit for itself and then becomes the program, which inherits it. The
        // word after the script is its $0, the program, and the rest are its arguments. Going over
        // the limit normally ends a process with SIGXFSZ, so the expected status 1 means that the
        // program met a failed write and reported it.
        std::vector<std::string> args { "-c", "ulimit -f 2; exec \"$0\" \"$@\"", TUMO_BINARY, "--headless" };
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result result = spawn("sh", args);
        EXPECT_EQ(result.status, 1) << c.target;
        expectOneLine(result, c.target);
        EXPECT_EQ(readFileText(dir / c.target), "old") << c.target;
        EXPECT_EQ(leftovers(), std::vector<std::string> { c.target });
        // Removed so that the next case finds only its own target in the folder.
        fs::remove(dir / c.target);
    }
}

// A run ended by a signal leaves the old file and no temporary file beside it.
TEST_F(TumoProgram, ARunEndedByASignalLeavesNoTemporaryFile)
{
    // A background job of a shell script starts with SIGINT ignored, and so it stays.
    for (const char* signal : { "TERM", "HUP" }) {
        writeBytes(dir / "x.wav", "old");
        const std::string script = "\"$0\" --headless --realtime --frames 500 --audio-wav x.wav & pid=$!; "
                                   "until ls x.wav.*.tmp >/dev/null 2>&1; do sleep 0.05; done; kill -"
            + std::string(signal) + " $pid; wait $pid";
        Result result = spawn("sh", { "-c", script, TUMO_BINARY });
        EXPECT_NE(result.status, 0) << signal;
        EXPECT_EQ(readFileText(dir / "x.wav"), "old") << signal;
        EXPECT_EQ(leftovers(), std::vector<std::string> { "x.wav" }) << signal;
    }
}

// What cannot be written is said before the run; two outputs to one file are refused.
TEST_F(TumoProgram, OutputsAreCheckedBeforeTheRun)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string named;
    };
    // Status 1 stands for an output that cannot be written, 2 for a command line that contradicts
    // itself. The pair x.wav and ./x.wav is the same file under two spellings, so comparing the
    // text of the names is not enough.
    const Case cases[] = {
        { { "--screenshot", "no/such/x.bmp" }, 1, "x.bmp" },
        { { "--audio-wav", "no/such/x.wav" }, 1, "x.wav" },
        { { "--save-snapshot", "." }, 1, "folder" },
        { { "--screenshot", "x.bmp", "--save-snapshot", "x.bmp" }, 2, "same file" },
        { { "--audio-wav", "x.wav", "--record", "./x.wav" }, 2, "same file" },
        { { "--settings", "x.ini", "--save-snapshot", "x.ini" }, 2, "same file" },
    };
    // The window checks them as the headless run does, before it opens.
    for (bool windowed : { false, true })
        for (const Case& c : cases) {
            auto args = c.args;
            // The screen is asked for so that a run that did start would print something; the
            // empty output checked below depends on it.
            args.insert(args.end(), { "--frames", "5", "--print-screen" });
            Result result = windowed ? window(args) : tumo(args);
            EXPECT_EQ(result.status, c.status) << c.args.back() << (windowed ? " in the window" : "");
            expectOneLine(result, c.named);
            EXPECT_EQ(result.out, "") << "the run did not start";
            EXPECT_TRUE(leftovers().empty()) << c.args.back();
        }
}

TEST_F(TumoProgram, TheWindowWritesTheSoundToAWavFile)
{
    // The settings file is named so that the window keeps its settings in the test's folder. It is
    // therefore also expected among the files left.
    Result result = window({ "--settings", "s.ini", "--frames", "30", "--audio-wav", "sound.wav" });
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(tool("soxi", { "-s", path("sound.wav") }), std::to_string(30 * 882));
    EXPECT_EQ(tool("soxi", { "-r", path("sound.wav") }), "44100");
    EXPECT_EQ(leftovers(), (std::vector<std::string> { "s.ini", "sound.wav" }));
}

// A window whose sound device does not open says so once, on standard error
// too, and runs on silently: no box waits to be clicked away.
TEST_F(TumoProgram, AWindowWithoutASoundDeviceSaysSoAndRunsOn)
{
    struct Case {
        const char* driver; // the "SoundDriver" setting
        std::vector<std::string> end;
        const char* line;
    };
    // Either driver names the call and SDL's reason.
    const char* queueFailure
        = "tumo: no sound device: SDL_InitSubSystem failed: Audio target 'no-such-driver' not available\n";
    const Case cases[] = {
        { "1", { "--frames", "20" }, queueFailure },
        { "1", { "--until-text", "Tumo " }, queueFailure },
        { "2", { "--frames", "20" }, queueFailure },
    };
    for (const Case& c : cases) {
        writeBytes(dir / "s.ini", std::string("[General]\nSoundDriver=") + c.driver + "\n");
        std::vector<std::string> args { "--settings", "s.ini" };
        args.insert(args.end(), c.end.begin(), c.end.end());
        Result result = window(args, "no-such-driver");
        EXPECT_EQ(result.status, 0) << c.end.front() << ": " << result.err;
        EXPECT_NE(result.err.find(c.line), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find(c.line), result.err.rfind(c.line)) << "once: " << result.err;
    }
}

// One script through both front ends: the same screen, the same transcript,
// the same files, byte for byte. The typing starts at the same frame after an
// autostart, waits for the screen, and the lines that scroll away are kept.
TEST_F(TumoProgram, BothFrontEndsRunAScriptAlike)
{
    writeBytes(dir / "prog.htp", htpTape(htpBlock(0x5000, "\x3E\x2A\xC9", false)));
    // The window at its warp speed, which paces nothing.
    writeBytes(dir / "s.ini", "[General]\nWarpMode=1\n");
    const std::vector<std::string> script { "--autostart", "prog.htp", "--type", "PRINT 7\\n", "--wait-text",
        " 7", "--type", "FOR I=1 TO 40:PRINT I:NEXT\\n", "--wait-text", " 40", "--type", "PRINT 6*7\\n",
        "--frames", "700", "--print-screen" };
    struct Outputs {
        Result run;
        std::vector<std::string> files;
    };
    auto runIn = [&](bool windowed) {
        std::vector<std::string> args = script;
        args.insert(
            args.end(), { "--transcript", "t.txt", "--screenshot", "s.bmp", "--save-snapshot", "s.hls" });
        if (windowed)
            args.insert(args.end(), { "--settings", "s.ini" });
        Outputs outputs { windowed ? window(args) : tumo(args), {} };
        for (const char* name : { "t.txt", "s.bmp", "s.hls" }) {
            outputs.files.push_back(readFileText(dir / name));
            fs::remove(dir / name);
        }
        return outputs;
    };
    const Outputs plain = runIn(false);
    const Outputs shown = runIn(true);
    ASSERT_EQ(plain.run.status, 0) << plain.run.err;
    ASSERT_EQ(shown.run.status, 0) << shown.run.err;
    const std::string transcript = plain.files[0];
    // The first key was not lost to the autostart, and the loop's lines that
    // scrolled off the top are in the transcript, in order, before the screen.
    EXPECT_NE(transcript.find(">PRINT 7\n 7\n"), std::string::npos) << transcript;
    size_t at = 0;
    for (int i = 1; i <= 40; ++i) {
        at = transcript.find("\n " + std::to_string(i) + "\n", at);
        ASSERT_NE(at, std::string::npos) << i << " missing in\n" << transcript;
    }
    EXPECT_NE(transcript.find(">PRINT 6*7\n 42\n", at), std::string::npos) << transcript;
    EXPECT_TRUE(transcript.ends_with(plain.run.out)) << "the transcript ends with the screen";
    // Every line once: the banner's two, three of PRINT 7, the loop's line and
    // its 40, three of PRINT 6*7 with the prompt after it.
    EXPECT_EQ(lines(transcript).size(), 2u + 2 + 1 + 40 + 3) << transcript;
    EXPECT_EQ(shown.run.out, plain.run.out);
    for (size_t file = 0; file < plain.files.size(); ++file) {
        EXPECT_FALSE(plain.files[file].empty()) << file;
        EXPECT_TRUE(shown.files[file] == plain.files[file]) << "file " << file << " differs";
    }
}

// Typed text waits for the machine to read the keyboard, however long a
// program runs before it does; a wait that never matches fails the run.
TEST_F(TumoProgram, AScriptWaitsForTheMachine)
{
    Result late = tumo({ "--type", "10 FOR I=1 TO 300\\n20 NEXT I\\n30 INPUT A\\n40 PRINT A*2\\nRUN\\n21\\n",
        "--frames", "800", "--print-screen" });
    ASSERT_EQ(late.status, 0) << late.err;
    EXPECT_NE(late.out.find("? 21\n 42\n"), std::string::npos) << late.out;

    // A program saved to an HTP tape, loaded back, and run once the prompt is back.
    ASSERT_EQ(
        tumo({ "--type", "10 PRINT 6*7\\nSAVE \"P\"\\n", "--record", "p.htp", "--frames", "300" }).status, 0);
    Result loaded = tumo({ "--tape", "p.htp", "--type", "LOAD\\n", "--wait-text", "Found", "--wait-text", ">",
        "--type", "RUN\\n", "--frames", "400", "--print-screen" });
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_NE(loaded.out.find("Found: P"), std::string::npos) << loaded.out;
    EXPECT_NE(loaded.out.find(">RUN\n 42\n"), std::string::npos) << loaded.out;

    // The text after a wait that never matches is never typed.
    Result stuck
        = tumo({ "--wait-text", "NOWHERE", "--type", "PRINT 1\\n", "--frames", "100", "--print-screen" });
    EXPECT_EQ(stuck.status, 1);
    expectOneLine(stuck, "option '--wait-text': the screen did not show 'NOWHERE' within 100 frames");
    EXPECT_EQ(stuck.out.find("PRINT 1"), std::string::npos) << stuck.out;
}

// A file name is taken or refused alike in every option that names a file,
// whatever bytes it holds; the original forms' double quotes are their own.
TEST_F(TumoProgram, AFileNameIsTakenAlikeInEveryForm)
{
    for (const std::string& name : { std::string("a\"b"), std::string("with space"), std::string("-dash") }) {
        writeBytes(dir / (name + ".raw"), std::string(4410, '\x80'));
        writeBytes(dir / (name + ".htp"), htpTape(htpBlock(0xF000 + 10 * 64, "HTP OK", false)));
        const std::vector<std::string> forms[] = {
            { "--tape", name + ".raw" },
            { "--tape=" + name + ".raw" },
            { "-tape:" + name + ".raw" },
            { "-TAPE:\"" + name + ".raw\"" },
            { "--autostart", name + ".htp" },
            { "--", name + ".htp" },
        };
        for (const auto& form : forms) {
            if (form.back().find("\"" + name) != std::string::npos && name.find('"') != std::string::npos)
                continue; // a quote inside the original quotes ends the name
            auto args = form;
            args.insert(args.begin(), { "--frames", "5" });
            Result result = tumo(args);
            EXPECT_EQ(result.status, 0) << form.back() << ": " << result.err;
            EXPECT_EQ(result.err, "") << form.back();
        }
    }
}

// Failures say why, whole, after "tumo:", however long the path; a ROM or
// character set of the command line that does not load fails the run.
TEST_F(TumoProgram, FailuresSayWhyWhole)
{
    fs::path deep = dir;
    while (deep.string().size() < 600)
        deep /= std::string(50, 'd');
    fs::create_directories(deep);
    writeBytes(deep / "short.hls", "HL01 too short");
    writeBytes(dir / "empty.rom", "");
    ASSERT_EQ(::mkfifo((dir / "fifo.rom").c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        { { "--load-snapshot", (deep / "short.hls").string() },
            "tumo: snapshot '" + (deep / "short.hls").string() + "': too short for a HomeLab 4 snapshot\n" },
        { { "--systemrom", "empty.rom" }, "tumo: system ROM 'empty.rom': it is empty\n" },
        { { "--charrom", "empty.rom" }, "tumo: character set 'empty.rom': it is empty\n" },
        { { "-systemrom:/dev/null" }, "tumo: system ROM '/dev/null': it is empty\n" },
        { { "--charrom", "fifo.rom" }, "tumo: character set 'fifo.rom': it is empty\n" },
    };
    for (bool windowed : { false, true })
        for (const Case& c : cases) {
            auto args = c.args;
            args.insert(args.end(), { "--frames", "5", "--print-screen" });
            if (windowed)
                args.insert(args.end(), { "--settings", "s.ini" });
            Result result = windowed ? window(args) : tumo(args);
            EXPECT_EQ(result.status, 1) << c.line;
            EXPECT_NE(result.err.find(c.line), std::string::npos) << result.err;
            EXPECT_EQ(result.out, "") << "the run did not start";
        }
}

// A stored ROM that has gone is said once, the built-in one runs, and the
// setting stays for when the file comes back.
TEST_F(TumoProgram, AStoredRomThatHasGoneIsSaidAndKept)
{
    for (bool windowed : { false, true }) {
        writeBytes(dir / "s.ini", "[General]\nSystemROM=mine.rom\nCharacterROM=font.rom\n");
        std::vector<std::string> args { "--settings", "s.ini", "--frames", "20", "--print-screen" };
        Result result = windowed ? window(args) : tumo(args);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(lines(result.out).at(0), banner) << "the built-in ROM runs";
        for (const char* line :
            { "tumo: system ROM 'mine.rom': No such file or directory; the built-in one is used\n",
                "tumo: character set 'font.rom': No such file or directory; the built-in one is used\n" }) {
            EXPECT_NE(result.err.find(line), std::string::npos) << result.err;
            EXPECT_EQ(result.err.find(line), result.err.rfind(line)) << "once";
        }
        const std::string kept = readFileText(dir / "s.ini");
        EXPECT_NE(kept.find("SystemROM=mine.rom"), std::string::npos) << kept;
        EXPECT_NE(kept.find("CharacterROM=font.rom"), std::string::npos) << kept;
    }
}

// Bytes that would cut the line or move the terminal are written as escapes.
TEST_F(TumoProgram, ErrorLinesEscapeWhatTheTerminalWouldTakeAsControl)
{
    writeBytes(dir / "nul.txt", std::string("a\0b", 3));
    struct Case {
        std::vector<std::string> args;
        std::string line;
        int status;
    };
    const Case cases[] = {
        { { "--type-file", "nul.txt" },
            "tumo: option '--type-file': '\\x00' has no key on the HomeLab 4 keyboard\n", 2 },
        { { "--type", "\x1B[2J" }, "tumo: option '--type': '\\x1B' has no key on the HomeLab 4 keyboard\n",
            2 },
        { { "--autostart", "tab\there.bin" }, "tumo: option '--autostart': 'tab\\there.bin'", 2 },
        { { "--until-text", "\a\xC2\x9B", "--frames", "5" },
            "tumo: the screen did not show '\\x07\\xC2\\x9B' within 5 frames\n", 1 },
    };
    writeBytes(dir / "tab\there.bin", "x");
    for (const Case& c : cases) {
        Result result = tumo(c.args);
        EXPECT_EQ(result.status, c.status) << c.line;
        expectOneLine(result, c.line);
    }
}

// The scripting options end a window run as they end a headless one: the same
// picture, the Reset key of --type, a recording written at the end.
TEST_F(TumoProgram, TheWindowFinishesAScriptAsTheHeadlessRunDoes)
{
    const std::vector<std::string> script { "--frames", "200", "--type", "10 PRINT 7\\n\\NLIST\\n",
        "--print-screen" };
    std::vector<std::string> headless = script;
    headless.insert(headless.end(), { "--screenshot", "headless.bmp" });
    std::vector<std::string> windowed = script;
    windowed.insert(windowed.end(), { "--settings", "s.ini", "--screenshot", "window.bmp" });
    Result plain = tumo(headless);
    Result shown = window(windowed);
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(plain.out.find("10 PRINT 7"), std::string::npos) << plain.out;
    EXPECT_EQ(shown.out, plain.out);
    EXPECT_EQ(fs::file_size(dir / "window.bmp"), 24'638u);
    EXPECT_EQ(readFileText(dir / "window.bmp"), readFileText(dir / "headless.bmp"));

    // A recording that cannot be written is reported, as in the headless run.
    writeBytes(dir / "old.htp", "old");
    Result limited = spawn("sh",
        { "-c", "ulimit -f 2; exec env QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \"$0\" \"$@\"",
            TUMO_BINARY, "--settings", "s.ini", "--type", "MON\\nS 5000 5FFF PROG\\n", "--frames", "300",
            "--record", "old.htp" });
    EXPECT_EQ(limited.status, 1) << limited.err;
    EXPECT_NE(limited.err.find("old.htp"), std::string::npos) << limited.err;
    EXPECT_EQ(readFileText(dir / "old.htp"), "old");
}

// The window says why a file of the command line failed as the headless run
// does: the same one line, with the reason the machine logged, and no run.
TEST_F(TumoProgram, TheWindowReportsFailedFilesAsTheHeadlessRunDoes)
{
    writeUnloadableFiles();
    // Autostart takes only names that end in .htp, so the endless device needs a link with that
    // ending to get as far as being read.
    fs::create_symlink("/dev/zero", dir / "zero.htp");
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    // An endless input is given up at a size limit. For snapshots that limit is the exact size of
    // a good file, 117,295 bytes.
    const Case cases[] = {
        { { "--load-snapshot", "short.hls" }, "too short for a HomeLab 4 snapshot" },
        { { "--load-snapshot", "/dev/zero" }, "more than 117,295 bytes" },
        { { "--autostart", "bad.htp" }, "no sync byte" },
        { { "--autostart", "zero.htp" }, "more than 16,777,216 bytes" },
        { { "--tape", "bad.wav" }, "not a RIFF file" },
        { { "--record", "no/such/x.htp" }, "No such file or directory" },
    };
    // The program's own lines; Qt may add lines of its own on the offscreen platform.
    auto said = [](const std::string& err) {
        std::vector<std::string> own;
        for (const std::string& line : lines(err))
            if (line.starts_with("tumo: "))
                own.push_back(line);
        return own;
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), { "--frames", "5", "--screenshot", "shot.bmp" });
        // Run before --settings is added, which only the window needs to keep its settings in the
        // test's folder.
        Result plain = tumo(args);
        args.insert(args.end(), { "--settings", "s.ini" });
        Result shown = window(args);
        EXPECT_EQ(shown.status, 1) << c.args.back();
        EXPECT_EQ(plain.status, 1) << c.args.back();
        // This has to stop the test when it fails, because the next line takes the first element,
        // and an empty vector has none.
        ASSERT_EQ(said(plain.err).size(), 1u) << plain.err;
        EXPECT_NE(said(plain.err).front().find(c.reason), std::string::npos) << plain.err;
        EXPECT_EQ(said(shown.err), said(plain.err));
        EXPECT_FALSE(fs::exists(dir / "shot.bmp")) << "a run that fails to start writes nothing";
    }
}

TEST_F(TumoProgram, StandardOutputThatCannotBeWrittenFails)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    for (const char* args : { "--help", "--version", "--frames 5 --print-screen", "--monitor --frames 5" }) {
        Result result = spawn("sh",
            { "-c", "exec \"$0\" --headless " + std::string(args) + " > /dev/full < /dev/null",
                TUMO_BINARY });
        EXPECT_EQ(result.status, 1) << args;
        expectOneLine(result, "standard output");
    }
}

// A file named as settings that holds none of them is someone else's file.
TEST_F(TumoProgram, SettingsFilesOfOtherProgramsAreNeverWritten)
{
    // The first case has the shape of a settings file, with a key and a value, and is still
    // refused because the key is none of the program's.
    const std::string cases[] = {
        "# Notes\n\nkey = value\n",
        "all:\n\tcc -o x x.c\n",
        "#!/bin/sh\nNAME=x\necho \"$NAME\"\n",
    };
    for (const std::string& text : cases) {
        writeBytes(dir / "file", text);
        Result result = tumo({ "--settings", "file", "--frames", "5" });
        EXPECT_EQ(result.status, 2) << text;
        expectOneLine(result, "none of the program's settings");
        // The content is compared in full, so even an added line would be noticed.
        EXPECT_EQ(readFileText(dir / "file"), text);
        EXPECT_EQ(leftovers(), std::vector<std::string> { "file" });
    }
    // A settings file of ours, even a damaged one, is used.
    writeBytes(dir / "file", "[General]\nLimitSpeed=20\n\x01\x02[Gen");
    EXPECT_EQ(tumo({ "--settings", "file", "--frames", "5" }).status, 0);
    // The good line before the damage must survive the run, whether or not the program wrote the
    // file again.
    EXPECT_NE(readFileText(dir / "file").find("LimitSpeed=20"), std::string::npos);
}

// Inputs that never end, never start or are no file: one line and a failure,
// at once.
TEST_F(TumoProgram, HostileInputsFailAtOnce)
{
    // Opening a pipe for reading normally waits until somebody opens it for writing, and nobody
    // does here. The program must get past that by itself or the test would hang. The endings let
    // each pipe pass as a tape or a snapshot.
    ASSERT_EQ(::mkfifo((dir / "fifo.raw").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo.hls").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero.htp");
    fs::create_directory(dir / "folder");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string line; // empty: no line
    };
    // Files that are checked along with the command line give status 2, those that fail while
    // being loaded give 1. The limit for typed text is 1 MiB and for an HTP tape 16 MiB. A
    // character ROM and a tape without a writer are accepted in silence.
    const Case cases[] = {
        { { "--charrom", "/dev/zero" }, 0, "" },
        { { "--systemrom", "folder" }, 2, "is a folder" },
        { { "--type-file", "/dev/zero" }, 2, "more than 1,048,576 bytes" },
        { { "--autostart", "zero.htp" }, 1, "more than 16,777,216 bytes" },
        { { "--tape", "fifo.raw" }, 0, "" }, // no writer: an empty tape
        { { "--load-snapshot", "fifo.hls" }, 1, "too short" },
        { { "--load-snapshot", "/dev/zero" }, 1, "more than 117,295 bytes" },
    };
    for (const Case& c : cases) {
        auto args = c.args;
        args.insert(args.end(), { "--frames", "5" });
        Result result = tumo(args);
        EXPECT_EQ(result.status, c.status) << c.args.front() << " " << c.args.back() << ": " << result.err;
        if (c.line.empty()) {
            EXPECT_EQ(result.err, "");
        } else {
            expectOneLine(result, c.line);
        }
    }
}

// Only a terminal reaches the shell through the monitor's sys; a breakpoint
// after the monitor's input has ended says so once.
TEST_F(TumoProgram, TheMonitorsInputFromOutside)
{
    // If the command were carried out, it would create the file ran in the test's folder, and that
    // file is what the next check looks for.
    Result piped = tumo({ "--monitor", "--frames", "5" }, "sys touch ran\n");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_FALSE(fs::exists(dir / "ran")) << "a pipe reached the shell";

    // The firmware goes round this loop every frame while it waits for a key.
    const int waiting = homeLabSymbol("ReadKeyFrame");
    // A missing label gives -1, which would make no usable breakpoint, so the test stops here.
    ASSERT_GE(waiting, 0);
    char address[8];
    // Four hex digits are the form in which the monitor prints the address, so the same text
    // serves for the option and for the expected message.
    std::snprintf(address, sizeof address, "%04X", waiting);
    // No input is given, so the monitor finds its end at the first hit. The loop is passed again
    // in later frames, yet exactly two lines may come out: the hit and the note that the input has
    // ended.
    Result hits = tumo({ "--break", address, "--frames", "100" });
    EXPECT_EQ(hits.status, 0) << hits.err;
    const auto output = lines(hits.out);
    ASSERT_EQ(output.size(), 2u) << hits.out;
    EXPECT_EQ(output[0], std::string("Breakpoint at ") + address + " reached!");
    EXPECT_NE(output[1].find("input has ended"), std::string::npos) << output[1];
}

// A ROM path is any path the system takes; a longer one is refused as any file name is.
TEST_F(TumoProgram, RomPathsAsLongAsTheSystemTakes)
{
    fs::path deep = dir;
    while (deep.string().size() < 300)
        deep /= std::string(60, 'd');
    fs::create_directories(deep);
    writeBytes(deep / "halt.rom", std::string(0x4000, '\x76'));
    for (const std::string& form :
        { "-systemrom:" + (deep / "halt.rom").string(), "--systemrom=" + (deep / "halt.rom").string() }) {
        Result result = tumo({ form, "--frames", "20", "--print-screen" });
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(lines(result.out).at(0), "") << "the ROM of HALTs prints no banner";
    }
    const std::string tooLong = "/" + std::string(4100, 'x');
    for (const std::string& form : { "-systemrom:" + tooLong, "--charrom=" + tooLong, "--tape=" + tooLong }) {
        Result result = tumo({ form, "--frames", "5" });
        EXPECT_EQ(result.status, 2);
        expectOneLine(result, "File name too long");
    }
}

// A table of scripted runs, each recorded headless and replayed headless and
// in the window: the same screenshot, transcript and snapshot, byte for byte.
// A recording the window made replays headless alike.
TEST_F(TumoProgram, RecordedRunsReplayToTheSameFiles)
{
    ASSERT_EQ(
        tumo({ "--type", "10 PRINT 6*7\\nSAVE \"P\"\\n", "--record", "p.wav", "--frames", "800" }).status, 0);
    ASSERT_EQ(
        tumo({ "--type", "10 PRINT 6*7\\nSAVE \"P\"\\n", "--record", "p.htp", "--frames", "300" }).status, 0);
    writeBytes(dir / "s.ini", "[General]\nWarpMode=1\n");
    struct Case {
        const char* what;
        std::vector<std::string> run;
        bool aircomp = false;
    };
    const Case cases[] = {
        { "typing and RUN", { "--type", "10 FOR I=1 TO 30:PRINT I:NEXT\\nRUN\\n", "--frames", "500" } },
        { "a LOAD from WAV",
            { "--tape", "p.wav", "--play", "--type", "LOAD\\n", "--wait-text", "Found", "--wait-text", ">",
                "--type", "RUN\\n", "--frames", "1300" } },
        { "a LOAD from HTP",
            { "--tape", "p.htp", "--type", "LOAD\\n", "--wait-text", ">", "--type", "RUN\\n", "--frames",
                "400" } },
        { "Reset", { "--type", "10 PRINT 5\\n\\NLIST\\n", "--frames", "400" } },
        { "16 KB in 32 columns",
            { "--memory", "16", "--columns", "32", "--type", "PRINT 3\\n", "--frames", "200" } },
        { "the Aircomp", { "--aircomp", "--type", "HELLO\\n", "--frames", "200" }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The outputs of one run, named after it, and read once it ended.
        auto outputs = [&](const std::string& run) {
            std::vector<std::string> named { "--screenshot", run + ".bmp", "--transcript", run + ".txt" };
            if (!c.aircomp)
                named.insert(named.end(), { "--save-snapshot", run + ".hls" });
            return named;
        };
        auto files = [&](const std::string& run) {
            std::vector<std::string> read;
            for (const char* kind : { ".bmp", ".txt", ".hls" })
                if (!c.aircomp || std::string(kind) != ".hls")
                    read.push_back(readFileText(dir / (run + kind)));
            return read;
        };
        auto with = [](std::vector<std::string> args, const std::vector<std::string>& more) {
            args.insert(args.end(), more.begin(), more.end());
            return args;
        };
        Result recorded = tumo(with(with(c.run, outputs("a")), { "--record-run", "a.tmr" }));
        ASSERT_EQ(recorded.status, 0) << recorded.err;
        Result replayed = tumo(with({ "--replay", "a.tmr" }, outputs("b")));
        ASSERT_EQ(replayed.status, 0) << replayed.err;
        Result shown = window(with({ "--replay", "a.tmr", "--settings", "s.ini" }, outputs("c")));
        ASSERT_EQ(shown.status, 0) << shown.err;
        const std::vector<std::string> original = files("a");
        EXPECT_FALSE(original[0].empty());
        EXPECT_TRUE(files("b") == original) << "headless";
        EXPECT_TRUE(files("c") == original) << "in the window";

        Result windowed
            = window(with(with(c.run, outputs("d")), { "--settings", "s.ini", "--record-run", "d.tmr" }));
        ASSERT_EQ(windowed.status, 0) << windowed.err;
        ASSERT_EQ(tumo(with({ "--replay", "d.tmr" }, outputs("e"))).status, 0);
        EXPECT_TRUE(files("e") == files("d")) << "made in the window";
    }
}

// A recording from outside is checked before anything of it is used; a tape
// file it read that is missing or changed is said, and nothing runs.
TEST_F(TumoProgram, AReplayRefusesWhatItCannotReplayExactly)
{
    ASSERT_EQ(
        tumo({ "--type", "10 PRINT 1\\nSAVE \"P\"\\n", "--record", "p.htp", "--frames", "300" }).status, 0);
    ASSERT_EQ(
        tumo({ "--tape", "p.htp", "--type", "LOAD\\n", "--frames", "200", "--record-run", "r.tmr" }).status,
        0);
    const std::string tape = readFileText(dir / "p.htp");
    writeBytes(dir / "p.htp", tape + "x");
    Result changed = tumo({ "--replay", "r.tmr", "--screenshot", "s.bmp" });
    EXPECT_EQ(changed.status, 1);
    expectOneLine(changed, "tumo: replay 'r.tmr': tape file 'p.htp' has changed since the recording");
    fs::remove(dir / "p.htp");
    Result missing = tumo({ "--replay", "r.tmr" });
    EXPECT_EQ(missing.status, 1);
    expectOneLine(
        missing, "tumo: replay 'r.tmr': tape file 'p.htp' the recording read: No such file or directory");
    EXPECT_FALSE(fs::exists(dir / "s.bmp")) << "a replay that cannot start writes nothing";

    writeBytes(dir / "p.htp", tape);
    writeBytes(dir / "cut.tmr", readFileText(dir / "r.tmr").substr(0, 200));
    Result broken = tumo({ "--replay", "cut.tmr" });
    EXPECT_EQ(broken.status, 1);
    expectOneLine(broken, "tumo: replay 'cut.tmr': it is damaged: its check sum does not match");
    Result mixed = tumo({ "--replay", "r.tmr", "--memory", "16" });
    EXPECT_EQ(mixed.status, 2);
    expectOneLine(mixed,
        "option '--replay' takes the machine and its inputs from the recording; it cannot be "
        "combined with '--memory'");
    EXPECT_EQ(tumo({ "--replay", "r.tmr" }).status, 0);

    // A replay's tapes keep what they record in memory: a recording from
    // outside names files, and writes none of them.
    for (const std::string recorded : { "q.htp", "q.wav" }) {
        ASSERT_EQ(tumo({ "--type", "10 PRINT 2\\nSAVE \"Q\"\\n", "--record", recorded, "--frames", "600",
                           "--record-run", "q.tmr", "--save-snapshot", "q1.hls" })
                      .status,
            0);
        ASSERT_TRUE(fs::exists(dir / recorded));
        fs::remove(dir / recorded);
        Result replayed = tumo({ "--replay", "q.tmr", "--save-snapshot", "q2.hls" });
        EXPECT_EQ(replayed.status, 0) << replayed.err;
        EXPECT_FALSE(fs::exists(dir / recorded)) << recorded;
        EXPECT_TRUE(readFileText(dir / "q1.hls") == readFileText(dir / "q2.hls")) << recorded;
    }
}

} // namespace
} // namespace tumo
