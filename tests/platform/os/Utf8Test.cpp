// The one UTF-8 decoder: the same ill-formed bytes under each rule for them.

#include "platform/os/Utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using platform::Utf8::IllFormed;

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

TEST(Utf8Test, EachRuleHandlesIllFormedSequencesItsOwnWay) {
    struct Case {
        const char* label;
        std::string bytes;
        std::string eachByte;
        std::string maximalSubpart;
    };
    const Case cases[] = {
        {"well-formed", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
         "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
         "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
        {"truncated three bytes", "x\xE2\x82", "x" + R + R, "x" + R},
        {"truncated four bytes before ASCII",
         "\xF0\x9F\x98"
         "a",
         R + R + R + "a", R + "a"},
        {"overlong", "\xC0\xAF", R + R, R + R},
        {"surrogate", "\xED\xA0\x80", R + R + R, R + R + R},
        {"past U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R, R + R + R + R},
        {"lone continuation", "\x80", R, R},
    };
    for (const Case& c : cases) {
        const auto bytes = platform::Utf8::Bytes(c.bytes);
        EXPECT_EQ(platform::Utf8::Decode(bytes, IllFormed::kReplaceEachByte), c.eachByte)
            << c.label;
        EXPECT_EQ(platform::Utf8::Decode(bytes, IllFormed::kReplaceMaximalSubpart),
                  c.maximalSubpart)
            << c.label;
        const bool wellFormed = c.bytes == c.eachByte;
        EXPECT_EQ(platform::Utf8::Decode(bytes, IllFormed::kFail),
                  wellFormed ? std::optional(c.bytes) : std::nullopt)
            << c.label;
        EXPECT_EQ(platform::Utf8::IsWellFormed(bytes), wellFormed) << c.label;
    }
}

TEST(Utf8Test, ASequenceGivesItsCodePoint) {
    const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF4\x8F\xBF\xBF";
    const auto bytes = platform::Utf8::Bytes(text);
    std::u32string codes;
    for (size_t i = 0; i < bytes.size();) {
        const auto s = platform::Utf8::At(bytes, i, IllFormed::kFail);
        ASSERT_TRUE(s.wellFormed) << i;
        codes += s.code;
        i += s.length;
    }
    EXPECT_EQ(codes, U"A\u00E9\u20AC\U0010FFFF");
}

}  // namespace
