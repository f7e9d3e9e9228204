// The built-in Aircomp firmware on the real machine: the picture it draws at
// depth 1 by executing video RAM equals, pixel for pixel, the depth-8 picture
// renderBytes makes from the same video RAM.
#include "firmware/Firmware.h"
#include "machines/Aircomp.h"
#include "video/Screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tumo {
namespace {

TEST(FirmwareAircomp, PictureDrawnByExecutingVideoRamEqualsTheRenderedOne)
{
    cycleCount = 0;
    cycleBudget = 0;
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

} // namespace
} // namespace tumo
