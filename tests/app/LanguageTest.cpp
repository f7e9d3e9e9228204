// The choice of the window's language from the setting and the locale, and
// the texts of the shell code without a translator: the source texts, filled in.
#include "app/Language.h"

#include <gtest/gtest.h>

namespace tumo {
namespace {

// Two table-driven tests compare returned values, without a window. The first passes the setting
// and three locale strings to wantsEnglish as arguments, in place of environment variables. The
// second sends source texts through windowText and patterns through withArguments, with no
// translator installed.
TEST(LanguageTest, TheSettingForcesTheLocaleDecides)
{
    struct Case {
        const char* setting;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        bool english;
    };
    // An earlier locale column outranks a later one: en_US.UTF-8 in lcAll gives English although
    // lang is hu_HU.UTF-8, and hu_HU in lcMessages beats en_US in lang.
    const Case cases[] = {
        { "", nullptr, nullptr, nullptr, false },
        { "", nullptr, nullptr, "hu_HU.UTF-8", false },
        { "", nullptr, nullptr, "en_GB.UTF-8", true },
        { "", nullptr, nullptr, "de_DE", true },
        { "", nullptr, nullptr, "C.UTF-8", false },
        { "", nullptr, nullptr, "POSIX", false },
        { "", "", "", "hu", false },
        { "", "en_US.UTF-8", nullptr, "hu_HU.UTF-8", true },
        { "", nullptr, "hu_HU", "en_US", false },
        { "hu", nullptr, nullptr, "en_US.UTF-8", false },
        { "en", nullptr, nullptr, "hu_HU.UTF-8", true },
        { "fr", nullptr, nullptr, "hu_HU.UTF-8", false },
        { nullptr, nullptr, nullptr, "en_US", true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(wantsEnglish(c.setting, c.lcAll, c.lcMessages, c.lang), c.english)
            << (c.setting ? c.setting : "null") << " " << (c.lang ? c.lang : "null");
}

TEST(LanguageTest, WithoutATranslatorTextsAreTheirSourceFilledIn)
{
    EXPECT_EQ(windowText("StatusBar", "Magnó: %1"), "Magnó: %1");
    EXPECT_EQ(windowText("StatusBar", "Beillesztés: %n karakter kihagyva", nullptr, 12),
        "Beillesztés: 12 karakter kihagyva");
    // A count of zero is still a count, and it fills both places in the pattern.
    EXPECT_EQ(windowText("StatusBar", "%n/%n", nullptr, 0), "0/0");
    EXPECT_EQ(windowText("StatusBar", "100%n", nullptr, -1), "100%n") << "no count, no figure";

    struct Case {
        const char* pattern;
        // The backing array of each list lives as long as cases, because the member is initialised
        // inside the aggregate. Assigning a braced list to it later would leave it pointing at a
        // dead array.
        std::initializer_list<std::string_view> arguments;
        const char* text;
    };
    const Case cases[] = {
        { "Magnó: %1", { "01:15" }, "Magnó: 01:15" },
        { "%2 before %1", { "a", "b" }, "b before a" },
        { "%1", { "%2" }, "%2" }, // an argument is not filled in again
        { "%1 and %3", { "a" }, "a and %3" }, // a missing argument leaves its place
        { "100% %0 %", { "a" }, "100% %0 %" },
        { "'%1'", { "" }, "''" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(withArguments(c.pattern, c.arguments), c.text) << c.pattern;
}

} // namespace
} // namespace tumo
