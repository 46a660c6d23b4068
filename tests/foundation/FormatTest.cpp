/*
 * Runs FormatText over a table of formats, covering indexes, padding, widths, doubled braces and
 * faulty placeholders.
 */
#include "foundation/Format.h"

#include <gtest/gtest.h>

using clientcore::FormatText;
using clientcore::Object;

namespace {

TEST(FormatTest, PlaceholdersAndFaultyFormats) {
    // D2 pads the digits without counting the sign, so -5 becomes -05, and it leaves texts alone.
    // Width 4 aligns right, -4 left. An index without an argument yields nothing, while a
    // malformed placeholder stays in the output as written.
    const struct {
        const char* format;
        std::vector<Object> args;
        const char* expected;
    } cases[] = {
        {"{0}.{1}", {Object(3), Object("x")}, "3.x"},
        {"{1}{0}{1}", {Object("a"), Object("b")}, "bab"},
        {"{0:D2}.{1:D2}", {Object(7), Object(12)}, "07.12"},
        {"{0:D2}", {Object(-5)}, "-05"},
        {"{0:D2}", {Object(123)}, "123"},
        {"{0:d3}", {Object(9)}, "009"},
        {"{0:D2}", {Object("ab")}, "ab"},
        {"{0,4}|{1,-4}|", {Object(5), Object(6)}, "   5|6   |"},
        {"{2}", {Object(1)}, ""},
        {"{0}", {Object()}, ""},
        {"{{0}} {0}", {Object(1)}, "{0} 1"},
        {"{0", {Object(1)}, "{0"},
        {"{x} {} }", {Object(1)}, "{x} {} }"},
        {"{0:N2}", {Object(2)}, "2"},
        {"{99999999999}", {}, "{99999999999}"},
        {"次数：{0}  {1}", {Object(10), Object("t")}, "次数：10  t"},
        {"", {}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatText(c.format, c.args), c.expected) << c.format;
    }
}

}  // namespace
