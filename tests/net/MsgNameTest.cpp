// The message-name registry: the fallback text and the sign-extended key.

#include <gtest/gtest.h>

#include "net/MsgName.h"

namespace {

TEST(MsgNameTest, FirstRequestStoresTheFallbackText) {
    MsgName& names = MsgName::Instance();
    EXPECT_EQ(names.getName(Msg::MC_Login, 50), "Msg(1:50");
    EXPECT_EQ(names.getName(Msg::MC_Login, 50), "Msg(1:50");
    EXPECT_EQ(names.getName(static_cast<Msg>(77), 3), "Msg(77:3");  // unnamed category
}

TEST(MsgNameTest, IdsWithTheTopBitSetShareOneKeyAcrossCategories) {
    MsgName& names = MsgName::Instance();
    EXPECT_EQ(names.getName(Msg::MC_Player, -1), "Msg(5:-1");
    EXPECT_EQ(names.getName(Msg::MC_Quest, -1), "Msg(5:-1");
}

}  // namespace
