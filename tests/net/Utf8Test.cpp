// Texts from the wire: ill-formed UTF-8 becomes U+FFFD, one per maximal subpart.

#include <gtest/gtest.h>

#include <string>

#include "net/Utf8.h"

namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

// A row whose expected text equals its bytes also claims that the input is valid, so one table
// drives both Decode and IsValid; name only labels a failure.
struct Case {
    const char* name;
    std::string bytes;
    std::string expected;
};

TEST(Utf8Test, IllFormedSequencesBecomeOneReplacementPerMaximalSubpart) {
    // Literals are split where a hex escape meets a letter such as b or a, because the compiler
    // would otherwise read that letter as another hex digit. In the F4 90 80 80 row, 90 cannot
    // follow F4, so F4 stands alone and each of the three continuation bytes is replaced too,
    // giving four replacements.
    const Case cases[] = {
        {"well-formed text is kept", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        // The standard's own example: 61 F1 80 80 E1 80 C2 62 80 63 80 BF 64.
        {"the standard's example",
         "a\xF1\x80\x80\xE1\x80\xC2"
         "b\x80"
         "c\x80\xBF"
         "d",
         "a" + R + R + R + "b" + R + "c" + R + R + "d"},
        {"a truncated sequence at the end", "x\xE2\x82", "x" + R},
        {"a lone continuation byte", "\x80", R},
        {"an overlong form", "\xC0\xAF", R + R},
        {"an overlong three-byte form", "\xE0\x80\xAF", R + R + R},
        {"an encoded surrogate", "\xED\xA0\x80", R + R + R},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"bytes that never occur", "\xFE\xFF", R + R},
        {"a lead byte cut by an ASCII byte",
         "\xE2"
         "a",
         R + "a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8::Decode(c.bytes), c.expected) << c.name;
        EXPECT_EQ(utf8::IsValid(c.bytes), c.bytes == c.expected) << c.name;
    }
}

}  // namespace
