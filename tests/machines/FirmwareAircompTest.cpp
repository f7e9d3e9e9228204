// The built-in Aircomp firmware on the real machine: the picture it draws at
// depth 1 by executing video RAM equals, pixel for pixel, the depth-8 picture
// renderBytes makes from the same video RAM; its monitor answers what is typed
// on the machine's keyboard matrix; a reset boots it again over kept RAM.
#include "firmware/Firmware.h"
#include "machines/Aircomp.h"
#include "machines/ScreenText.h"
#include "video/Screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tumo {
namespace {

TEST(FirmwareAircomp, PictureDrawnByExecutingVideoRamEqualsTheRenderedOne)
{
    cycleCount = 0;
    Keyboard keys { keyboardSize };
    Aircomp machine { &keys };
    std::vector<uint8_t> drawn;
    {
        ScreenOffscreen screen(1, 320, 200);
        machine.runFrames(3);
        // Every code in every cell, then one more frame to draw them.
        for (int cell = 1; cell <= 1000; ++cell)
            machine.aircompVideo().poke(cell, (cell * 5) & 0xFF);
        machine.runFrame(true);
        drawn.assign(screen.buffer().begin(), screen.buffer().begin() + 40 * 200);
    }
    EXPECT_NE(std::count(drawn.begin(), drawn.end(), 0), static_cast<long>(drawn.size()));
    ScreenOffscreen screen(8, 320, 200);
    machine.renderBytes();
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            int bit = (drawn[static_cast<size_t>(y * 40 + x / 8)] >> (7 - x % 8)) & 1;
            ASSERT_EQ(screen.buffer()[static_cast<size_t>(y * 320 + x)], bit ? 0xFF : 0x00)
                << "pixel " << x << "," << y;
        }
}

TEST(FirmwareAircomp, MonitorDumpsTheRomTypedOnTheMatrix)
{
    cycleCount = 0;
    Keyboard keys { keyboardSize };
    Aircomp machine { &keys };
    machine.runFrames(3);
    // d 0 7 and Return: letters from 33, digits from 16, space 8, Return 13.
    for (int key : { 33 + 'd' - 'a', 8, 16, 8, 16 + 7, 13 }) {
        keys.setState(key, 1);
        machine.runFrames(4);
        keys.setState(key, 0);
        machine.runFrames(3);
    }
    std::string want = ":0000";
    std::string shown;
    for (int i = 0; i < 8; ++i) {
        const uint8_t byte = firmware::aircompSystemRom[static_cast<size_t>(i)];
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", byte);
        want += hex;
        shown += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
    }
    want += "  " + shown;
    std::span<const uint8_t> cells(machine.aircompVideo().storage(0), 0x400);
    EXPECT_EQ(aircompRowText(cells, 1), ">d 0 7");
    EXPECT_EQ(aircompRowText(cells, 2), want.substr(0, want.find_last_not_of(' ') + 1));
    EXPECT_EQ(aircompRowText(cells, 3), ">▒");
}

TEST(FirmwareAircomp, ResetWithTheDisplayOnBootsAgainKeepingRam)
{
    cycleCount = 0;
    Keyboard keys { keyboardSize };
    Aircomp machine { &keys };
    machine.runFrames(3);
    machine.cpu()->writeTable[0x5000]->write(0x5000, 0x42);
    machine.aircompVideo().poke(1 + 40 * 10, 'x');
    ASSERT_EQ(machine.aircompIoArea().nmiEnable, 1); // a reset keeps it
    machine.reset();
    machine.runFrames(3);
    std::span<const uint8_t> cells(machine.aircompVideo().storage(0), 0x400);
    EXPECT_EQ(aircompRowText(cells, 0), "Tumo " + std::string(firmware::version) + " Aircomp");
    EXPECT_EQ(aircompRowText(cells, 1), ">▒");
    EXPECT_EQ(aircompRowText(cells, 10), "");
    EXPECT_EQ(machine.cpu()->readTable[0x5000]->read(0x5000), 0x42);
}

} // namespace
} // namespace tumo
