// Typing pasted text into a real HomeLab 4: what has no key is skipped and
// counted, a CR LF pair is one Return, and a long listing arrives whole because
// every key waits for the firmware to read it.
#include "app/Commands.h"
#include "config/Repository.h"
#include "machines/HomeLab.h"
#include "machines/Keyboard.h"
#include "machines/KeyboardMerged.h"
#include "machines/KeyboardTypist.h"
#include "machines/ScreenText.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace tumo {
namespace {

// A stroke starts only once the machine reads its key, and then runs its
// frames whether the machine reads on or not.
TEST(PasteTest, EachStrokeWaitsForTheMachineToReadItsKey)
{
    Keyboard keyboard(keyboardSize);
    KeyboardTypist typist(keyboard);
    std::array<uint64_t, keyboardSize> reads {};
    typist.waitForReads(reads);
    auto readAll = [&] {
        for (uint64_t& count : reads)
            ++count;
    };
    EXPECT_EQ(typist.typeWhatFits(U"\r\nA€\t"), 2u) << "the euro sign and the tab";
    for (int frame = 0; frame < 50; ++frame) {
        typist.frame();
        readAll();
    }
    EXPECT_TRUE(typist.idle()) << "read every frame, nothing waits";
    typist.frame(); // a frame in which the machine reads nothing

    constexpr int returnKey = 5, keyA = 33;
    EXPECT_EQ(typist.typeWhatFits(U"\na"), 0u);
    for (int frame = 0; frame < 50; ++frame)
        typist.frame();
    EXPECT_FALSE(typist.idle());
    EXPECT_EQ(keyboard.isPressed(returnKey), 0) << "not pressed while nobody reads it";
    // Return is read; the A is not.
    for (int frame = 0; frame < 50; ++frame) {
        typist.frame();
        ++reads[returnKey];
    }
    EXPECT_FALSE(typist.idle()) << "the a waits for the firmware";
    EXPECT_EQ(keyboard.isPressed(returnKey), 0);
    EXPECT_EQ(keyboard.isPressed(keyA), 0);
    // Pressed once read, then held and let go on time while the machine looks away.
    typist.frame();
    ++reads[keyA];
    typist.frame();
    EXPECT_EQ(keyboard.isPressed(keyA), 1);
    for (int frame = 1; frame < KeyboardTypist::holdFrames; ++frame)
        typist.frame();
    EXPECT_EQ(keyboard.isPressed(keyA), 1);
    typist.frame();
    EXPECT_EQ(keyboard.isPressed(keyA), 0);
    for (int frame = 0; frame < KeyboardTypist::gapFrames; ++frame)
        typist.frame();
    EXPECT_TRUE(typist.idle());
}

TEST(PasteTest, AHundredLineListingArrivesWhole)
{
    RepositoryMemory store("Tumo!");
    KeyboardMerged keyboard;
    HomeLab machine(&keyboard);
    KeyboardTypist typist(keyboard);
    typist.waitForReads(keyboard.reads());
    machine.runFrames(60);
    std::u32string listing;
    for (int line = 1; line <= 100; ++line) {
        const std::string text = std::to_string(line) + " S=S+" + std::to_string(line) + "\r\n";
        listing.append(text.begin(), text.end());
    }
    listing += U"RUN\r\nPRINT S\r\n";
    ASSERT_EQ(typist.typeWhatFits(listing), 0u);
    int frames = 0;
    for (; !typist.idle() && frames < 40000; ++frames) {
        typist.frame();
        machine.runFrame(false);
    }
    machine.runFrames(100);
    EXPECT_NE(screenText(machine).find(" 5050"), std::string::npos) << screenText(machine);
}

} // namespace
} // namespace tumo
