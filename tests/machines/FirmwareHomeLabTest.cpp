// The built-in HomeLab 4 firmware on the real machine: the banner after the
// boot frames, typed text on the screen, Reset keeping RAM, the 32-column
// mode. Video RAM is read back as text through the character set's code table.
#include "firmware/Firmware.h"
#include "machines/HomeLab.h"
#include "machines/Keyboard.h"
#include "machines/KeyboardTypist.h"
#include "machines/ScreenText.h"
#include "tape/Tape.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

namespace tumo {
namespace {

class FirmwareHomeLabTest : public ::testing::Test {
protected:
    FirmwareHomeLabTest()
    {
        cycleCount = 0;
        machine.setScreenMode(0);
    }
    ~FirmwareHomeLabTest() override { machine.setScreenMode(0); }

    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            // The typist goes first, so that the keys it changes are already in place when the
            // machine runs this frame.
            typist.frame();
            machine.runFrame(false);
        }
    }
    void type(const std::u32string& text)
    {
        // A failed ASSERT leaves only this helper, not the test that called it. The guard below
        // ends the loop after 10,000 frames if the typist never becomes idle.
        ASSERT_TRUE(typist.type(text));
        for (int guard = 0; guard < 10000 && !typist.idle(); ++guard)
            frames(1);
        frames(2);
    }
    // The displayed text of a row, without trailing blanks; the cursor shows as "▒".
    std::string row(int r)
    {
        std::span<const uint8_t> cells(machine.video().storage(0), HomeLabVideoRam::cellCount);
        return homeLabRowText(cells, r, machine.screenMode() != 0, U'·');
    }

    Keyboard keys { keyboardSize };
    HomeLab machine { &keys };
    KeyboardTypist typist { keys };
    const std::string banner = "Tumo " + std::string(firmware::version);
};

TEST_F(FirmwareHomeLabTest, BootsToTheBannerAndTypedTextAppears)
{
    frames(10);
    EXPECT_EQ(row(0), banner);
    EXPECT_EQ(row(1), "RAM 4000-BFFF");
    EXPECT_EQ(row(2), ">▒");
    type(U"Hello, Tumo! áéóöü ÁÉÓÖÜ 1+2=3\n");
    EXPECT_EQ(row(2), ">Hello, Tumo! áéóöü ÁÉÓÖÜ 1+2=3");
    EXPECT_EQ(row(3), "Syntax error");
    EXPECT_EQ(row(4), ">▒");
}

TEST_F(FirmwareHomeLabTest, ResetKeepsRamAndReturnsToThePrompt)
{
    frames(10);
    type(U"lost on the screen");
    // Steps of 0x3F touch cells all over the RAM without filling it. Each keeps the low byte of
    // three times its address: 0x4016 gets 0x42.
    for (int a = 0x4016; a < 0xA000; a += 0x3F)
        machine.mainRam().poke(a, a * 3);
    machine.reset();
    frames(2);
    EXPECT_EQ(row(0), banner);
    EXPECT_EQ(row(2), ">▒");
    for (int a = 0x4016; a < 0xA000; a += 0x3F)
        ASSERT_EQ(machine.mainRam().peek(a), (a * 3) & 0xFF) << std::hex << a;
    type(U"again");
    EXPECT_EQ(row(2), ">again▒");
}

TEST_F(FirmwareHomeLabTest, ThirtyTwoColumnModePrints32CharactersARow)
{
    machine.setScreenMode(1);
    frames(10);
    EXPECT_EQ(row(0), banner);
    type(std::u32string(40, U'z'));
    // The prompt takes one of the 32 columns, so 31 of the 40 letters fit and 9 wrap to the next
    // row.
    EXPECT_EQ(row(2), ">" + std::string(31, 'z'));
    EXPECT_EQ(row(3), std::string(9, 'z') + "▒");
}

TEST_F(FirmwareHomeLabTest, SmallSetupsFindTheirRam)
{
    machine.setMemorySetup(HomeLab::setup16k);
    // The firmware reports its RAM while booting, so the new setup needs a restart before the
    // banner can show it.
    machine.restart();
    frames(10);
    EXPECT_EQ(row(1), "RAM 4000-7FFF");
    machine.setMemorySetup(HomeLab::setup64k);
}

TEST_F(FirmwareHomeLabTest, BreakEndsALoadThatWaitsOnSilence)
{
    const std::string path = testing::TempDir() + "tumo-silence-" + std::to_string(::getpid()) + ".raw";
    // Every sample has the middle value 0x80, so the loader finds no pulse and keeps waiting.
    std::ofstream(path, std::ios::binary) << std::string(44100, '\x80');
    ASSERT_TRUE(machine.attachTape(path));
    machine.tapeDevice()->play();
    frames(10);
    type(U"LOAD\n");
    frames(100);
    EXPECT_EQ(row(2), ">LOAD");
    EXPECT_EQ(row(3), "");
    typist.pressKey(13); // F1
    frames(10);
    EXPECT_EQ(row(3), "Break");
    EXPECT_EQ(row(4).substr(0, 1), ">");
    EXPECT_EQ(row(5), ""); // the held F1 does not abandon the next line too
    machine.closeTape();
    std::remove(path.c_str());
}

TEST_F(FirmwareHomeLabTest, BreakAndResetStopARunningProgramAndKeepIt)
{
    frames(10);
    type(U"10 A=A+1\n20 GOTO 10\nRUN\n");
    frames(20);
    typist.pressKey(13); // F1
    // The break comes after a varying number of frames, and in either line of the loop, so the
    // test polls row 5 and accepts both messages.
    for (int i = 0; i < 10 && row(5).empty(); ++i)
        frames(1);
    EXPECT_EQ(row(4), ">RUN");
    EXPECT_TRUE(row(5) == "Break in 10" || row(5) == "Break in 20") << row(5);

    type(U"RUN\n");
    frames(20);
    machine.reset(); // the NMI in the middle of the loop
    frames(2);
    EXPECT_EQ(row(0), banner);
    type(U"LIST\n");
    EXPECT_EQ(row(2), ">LIST");
    EXPECT_EQ(row(3), "10 A=A+1");
    EXPECT_EQ(row(4), "20 GOTO 10");
}

TEST_F(FirmwareHomeLabTest, KeyReadsTheKeyHeldDown)
{
    frames(10);
    type(U"10 IF KEY<>0 THEN 10\n20 A=KEY:IF A=0 THEN 20\n30 PRINT A\nRUN\n");
    frames(10);
    keys.setState(33, 1); // a
    frames(5);
    keys.setState(33, 0);
    frames(5);
    EXPECT_EQ(row(6), " 97");
}

} // namespace
} // namespace tumo
