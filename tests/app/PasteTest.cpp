// Typing pasted text into a real HomeLab 4: what has no key is skipped and
// counted, a CR LF pair is one Return, and a long listing arrives whole because
// every line waits for the firmware to read the keyboard again.
#include "app/Commands.h"
#include "app/Headless.h"
#include "config/Repository.h"
#include "machines/HomeLab.h"
#include "machines/Keyboard.h"
#include "machines/KeyboardMerged.h"
#include "machines/KeyboardTypist.h"

#include <gtest/gtest.h>

#include <string>

namespace tumo {
namespace {

TEST(PasteTest, AfterAReturnTheTypistWaitsForAKeyboardRead)
{
    Keyboard keyboard(keyboardSize);
    KeyboardTypist typist(keyboard);
    uint64_t reads = 0;
    typist.waitForReads(&reads);
    EXPECT_EQ(typist.typeWhatFits(U"\r\nA€\t"), 2u) << "the euro sign and the tab";
    for (int frame = 0; frame < 50; ++frame) {
        typist.frame();
        ++reads;
    }
    EXPECT_TRUE(typist.idle()) << "read every frame, nothing waits";

    EXPECT_EQ(typist.typeWhatFits(U"\nA"), 0u);
    for (int frame = 0; frame < 50; ++frame)
        typist.frame();
    EXPECT_FALSE(typist.idle()) << "the A waits for the firmware";
    ++reads;
    for (int frame = 0; frame < 20; ++frame)
        typist.frame();
    EXPECT_TRUE(typist.idle());
}

TEST(PasteTest, AHundredLineListingArrivesWhole)
{
    RepositoryMemory store("Tumo!");
    KeyboardMerged keyboard;
    HomeLab machine(&keyboard);
    KeyboardTypist typist(keyboard);
    typist.waitForReads(&keyboard.reads());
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
