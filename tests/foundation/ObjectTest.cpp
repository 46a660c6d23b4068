/*
 * Checks the value holder Object: the text it gives for each kind of value, when it counts as
 * holding nothing, and how strictly it hands the value back by type.
 */
#include "foundation/Object.h"

#include <gtest/gtest.h>

#include <limits>

using clientcore::Object;
using clientcore::Text;

namespace {

// Has a ToText of its own, which Object uses, so Right prints as "Right".
enum class Side { Left = 0, Right = 1 };
std::string ToText(Side s) {
    return s == Side::Left ? "Left" : "Right";
}

// Has no ToText, so its underlying number is printed: "3".
enum class Plain { A = 3 };

struct Opaque {};

TEST(ObjectTest, TextForms) {
    const struct {
        Object value;
        std::string text;
    } cases[] = {
        {Object(5), "5"},
        {Object(int16_t{-32768}), "-32768"},
        {Object(std::numeric_limits<uint32_t>::max()), "4294967295"},
        {Object(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {Object(true), "True"},
        {Object(false), "False"},
        {Object("abc"), "abc"},
        {Object(std::string("中文")), "中文"},
        {Object(Text("")), ""},
        {Object(0.5), "0.5"},
        {Object(0.1f), "0.1"},
        {Object(u'中'), "中"},
        {Object(Side::Right), "Right"},
        {Object(Plain::A), "3"},
        {Object(Opaque{}), "(anonymous namespace)::Opaque"},
        {Object(), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.ToString(), c.text);
    }
}

// A null pointer or missing Text leaves the object without a value, whereas an empty Text is a
// value, though both print as "".
TEST(ObjectTest, MissingAndEmptyTextsDiffer) {
    EXPECT_FALSE(Object(Text()).HasValue());
    EXPECT_FALSE(Object(nullptr).HasValue());
    EXPECT_FALSE(Object(static_cast<const char*>(nullptr)).HasValue());
    EXPECT_TRUE(Object(Text("")).HasValue());
}

TEST(ObjectTest, KeepsTheValueAndKnowsIntegers) {
    const Object i(int32_t{7});
    ASSERT_NE(i.TryGet<int32_t>(), nullptr);
    EXPECT_EQ(*i.TryGet<int32_t>(), 7);
    // The type must match exactly: a held int32_t is not widened to int64_t.
    EXPECT_EQ(i.TryGet<int64_t>(), nullptr);
    EXPECT_TRUE(i.IsInteger());
    EXPECT_FALSE(Object(true).IsInteger());
    EXPECT_FALSE(Object("7").IsInteger());
    EXPECT_FALSE(Object(Side::Left).IsInteger());
    // A string literal is stored as std::string, not as a pointer.
    EXPECT_TRUE(Object("s").Is<std::string>());
}

}  // namespace
