// UTF-8 round trips and the forms the strict decoder refuses.
#include "core/Utf8.h"

#include <gtest/gtest.h>

namespace tumo {
namespace {

TEST(Utf8, RoundTripsEveryLength)
{
    const std::u32string text = U"a\u00e1\u0151\u2592\U0001F600";
    const std::string bytes = toUtf8(text);
    EXPECT_EQ(bytes, "a\xc3\xa1\xc5\x91\xe2\x96\x92\xf0\x9f\x98\x80");
    std::u32string decoded;
    ASSERT_TRUE(decodeUtf8(bytes, decoded));
    EXPECT_EQ(decoded, text);
}

TEST(Utf8, RefusesMalformedInput)
{
    const char* bad[] = {
        "\x80",             // a continuation byte alone
        "\xc3",             // cut short
        "\xc3\x41",         // a lead byte without its continuation
        "\xc0\xaf",         // overlong
        "\xed\xa0\x80",     // a surrogate
        "\xf4\x90\x80\x80", // past U+10FFFF
        "\xff",
    };
    for (const char* bytes : bad) {
        std::u32string decoded;
        EXPECT_FALSE(decodeUtf8(bytes, decoded)) << testing::PrintToString(bytes);
    }
}

} // namespace
} // namespace tumo
