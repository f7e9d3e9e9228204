// The choice of the window's language from the setting and the locale.
#include "app/Language.h"

#include <gtest/gtest.h>

namespace tumo {
namespace {

TEST(LanguageTest, TheSettingForcesTheLocaleDecides)
{
    struct Case {
        const char* setting;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        bool english;
    };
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

} // namespace
} // namespace tumo
