// Splitting the name list and the version table into lines.

#include "launcher/LineSplit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace launcher_test {
namespace {

using ::testing::ElementsAre;

TEST(LineSplit, EndsLinesAtCrLfLoneCrAndLoneLfKeepingEmptyLines) {
    EXPECT_THAT(SplitLines("a.dll\r\nb.dll\n\nx\r"), ElementsAre("a.dll", "b.dll", "", "x", ""));
    EXPECT_THAT(SplitLines(""), ElementsAre(""));
    EXPECT_THAT(SplitLines("one"), ElementsAre("one"));
    EXPECT_THAT(SplitLines("\r\r\n\n"), ElementsAre("", "", "", ""));
    EXPECT_THAT(SplitLines("a\n\rb"), ElementsAre("a", "", "b"));
}

}  // namespace
}  // namespace launcher_test
