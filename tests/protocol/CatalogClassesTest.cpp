// The generated classes compile after the usual C, C++ and system headers, whose functions,
// variables and macros share names with catalog fields (time, index, exp, error, timezone...),
// and every class holds 0 or no object in every field when default-constructed.

// System headers first, on purpose: the catalog must not depend on being included before them.
// The C headers are the point here, so their C++ forms are not asked for.
// NOLINTBEGIN(modernize-deprecated-headers)
#include <assert.h>
#include <complex.h>
#include <ctype.h>
#include <errno.h>
#include <fenv.h>
#include <float.h>
#include <inttypes.h>
#include <limits.h>
#include <locale.h>
#include <math.h>
#include <setjmp.h>
#include <signal.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wchar.h>
#include <wctype.h>
// NOLINTEND(modernize-deprecated-headers)
#include <cassert>
#include <cctype>
#include <cerrno>
#include <cfenv>
#include <cfloat>
#include <cinttypes>
#include <climits>
#include <clocale>
#include <cmath>
#include <csetjmp>
#include <csignal>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <cwctype>
#if defined(__unix__) || defined(__APPLE__)
#include <arpa/inet.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <regex.h>
#include <sched.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/param.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <syslog.h>
#include <termios.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sys/sysmacros.h>
#include <utmp.h>
#endif

#include <algorithm>
#include <iterator>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "CatalogClassesSlice.h"
#include "protocol/Catalog.h"
#include "protocol/CatalogMembers.h"

#include <gtest/gtest.h>

// Every class is checked at compile time by the slices (CatalogClassesSlice<p>.cpp, written by
// CMakeLists.txt); this shows that their slices cover both lists, each class once.
TEST(CatalogClasses, EveryClassIsChecked) {
    static_assert(catalog_test::ListSize(CatalogRecordTypes{}) == 138);
    static_assert(catalog_test::ListSize(CatalogMessageTypes{}) == 921);
    std::vector<catalog_test::CheckedSlice> slices = catalog_test::CheckedSlices();
    // In list order; a slice may hold no record or no message of its category.
    std::sort(slices.begin(), slices.end(), [](const auto& a, const auto& b) {
        return std::tie(a.firstMessage, a.firstRecord, a.lastMessage, a.lastRecord) <
               std::tie(b.firstMessage, b.firstRecord, b.lastMessage, b.lastRecord);
    });
    size_t records = 0;
    size_t messages = 0;
    for (const catalog_test::CheckedSlice& slice : slices) {
        EXPECT_EQ(slice.firstRecord, records);
        EXPECT_EQ(slice.firstMessage, messages);
        records = slice.lastRecord;
        messages = slice.lastMessage;
    }
    EXPECT_EQ(records, 138u);
    EXPECT_EQ(messages, 921u);
}

// Field names that the C library, POSIX or the C++ library also use, under their exact names,
// next to the functions and variables of those names.
TEST(CatalogClasses, FieldsNamedLikeLibraryNamesKeepTheirNames) {
    MsgSyncWorldTimeNotify worldTime;
    worldTime.timezone = -480;
    worldTime.nowtime = static_cast<int32_t>(::time(nullptr) & 0x7FFFFFFF);
    NoticeRec notice;
    notice.time = 1;
    MsgWorldServerDetailInfoRequest detail;
    detail.index = 2;
    MsgUpdPlayerLvlExpNotify levelUp;
    levelUp.exp = static_cast<int64_t>(std::exp(0.0));
    MsgCrossFuncMsgResponse answer;
    answer.error = 3;
    MsgGMSGiftBooleanResponse gift;
    gift.boolean = 1;
    MsgGMDogTianFuInfoNotify dogs;
    dogs.list = std::vector<DogTianFuData>(1);
    ShopData goods;
    goods.bind = 4;
    MsgClickNPCResponse npc;
    npc.function = std::vector<npcFunction>(2);
    MsgEntityBeAttackedDelayNotify attacked;
    attacked.delay = 5;

    EXPECT_EQ(worldTime.timezone, -480);
    EXPECT_EQ(notice.time, 1);
    EXPECT_EQ(detail.index, 2);
    EXPECT_EQ(levelUp.exp, 1);
    EXPECT_EQ(answer.error, 3);
    EXPECT_EQ(gift.boolean, 1);
    EXPECT_EQ(dogs.list->size(), 1u);
    EXPECT_EQ(goods.bind, 4);
    EXPECT_EQ(npc.function->size(), 2u);
    EXPECT_EQ(attacked.delay, 5);

    // The library names are untouched by the catalog.
    errno = 0;
    EXPECT_EQ(errno, 0);
    EXPECT_DOUBLE_EQ(std::exp(0.0), 1.0);
    EXPECT_NE(::time(nullptr), static_cast<time_t>(-1));
    std::list<int> list{1, 2};
    EXPECT_EQ(list.size(), 2u);
#if defined(__unix__) || defined(__APPLE__)
    EXPECT_STREQ(::index("catalog", 'l'), "log");
    (void)::timezone;
#endif
}

// Like-named fields keep the width of their own class, and records of one shape stay distinct.
TEST(CatalogClasses, WidthsBelongToEachClass) {
    static_assert(std::is_same_v<decltype(MsgAuthRegisterResponse::errcode), int16_t>);
    static_assert(std::is_same_v<decltype(MsgEnterServerResponse::errcode), int32_t>);
    static_assert(std::is_same_v<decltype(MsgEnterCrossGameRequest::pid), int64_t>);
    static_assert(std::is_same_v<decltype(MsgSendActiveMsgAllPlayers::pid), int32_t>);
    static_assert(std::is_same_v<decltype(MsgMapByeNotify::eid), uint16_t>);
    static_assert(std::is_same_v<decltype(MsgAbandonItemRequest::eid), int64_t>);
    static_assert(std::is_same_v<decltype(SvrInfo::startdate), uint32_t>);
    static_assert(std::is_same_v<decltype(CrossRoleProp8::prop_val), char16_t>);
    static_assert(std::is_same_v<decltype(MsgGuildMemberNicknameChangeRequest::nickname), int16_t>);
    static_assert(std::is_same_v<decltype(MsgGuildAllNicknameNotify::nickname),
                                 std::optional<std::vector<std::optional<std::string>>>>);
    static_assert(std::is_same_v<decltype(MsgCrossDBBlobMsg::buffer), std::shared_ptr<MsgBuffer>>);
    static_assert(std::is_same_v<decltype(MsgAuthResponse::server), std::optional<SvrInfo>>);
    static_assert(!std::is_same_v<ItemExData, TradeItemExData>);
    static_assert(MsgPing::Category == Msg::MC_Login && MsgPing::Id == 50);
    static_assert(MsgConfirmEncrypt::Category == Msg::MC_Login && MsgConfirmEncrypt::Id == 112);

    // Records nest by value: a copy is deep.
    MsgGMDogTianFuInfoNotify original;
    original.list.emplace(1);
    original.list->at(0).skilllist.emplace(1);
    original.list->at(0).skilllist->at(0).tianfulist = std::vector<TianFuData>{{7, 8, 9}};
    MsgGMDogTianFuInfoNotify copy = original;
    copy.list->at(0).skilllist->at(0).tianfulist->at(0).tianfuid = 70;
    EXPECT_EQ(original.list->at(0).skilllist->at(0).tianfulist->at(0).tianfuid, 7);
}
