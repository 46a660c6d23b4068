// Every catalog message written field by field with the packet primitives, in the wire forms of
// docs/catalog.md, then read back into a fresh object and compared field by field. This proves
// that each form lets a reader find where its field ends, also where more fields follow a list,
// a record or a buffer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CatalogRoundTripSlice.h"
#include "net/MsgPacket.h"
#include "protocol/CatalogDescriptor.h"

namespace {

using catalog_test::RoundTripCase;
using catalog_test::Write;

// The messages are instantiated by the slices (CatalogRoundTripSlice<p>.cpp, written by
// CMakeLists.txt); this runs them all, in table order, and counts them per category.
TEST(CatalogRoundTripTest, EveryMessageReadsBackFieldByField) {
    std::vector<RoundTripCase> cases = catalog_test::RoundTripCases();
    std::sort(cases.begin(), cases.end(), [](const RoundTripCase& a, const RoundTripCase& b) {
        return a.position < b.position;
    });
    ASSERT_EQ(cases.size(), Catalog::Messages().size())
        << "every message of the catalog takes slice";
    int checked = 0;
    std::map<Msg, size_t> perCategory;
    for (size_t i = 0; i < cases.size(); ++i) {
        ASSERT_EQ(cases[i].position, i) << "each message takes slice once";
        ASSERT_EQ(cases[i].category, Catalog::Messages()[i].category) << i;
        cases[i].run(checked);
        ++perCategory[cases[i].category];
    }
    EXPECT_EQ(static_cast<size_t>(checked), Catalog::Messages().size())
        << "every message of the catalog takes slice";
    std::string counts;
    for (const CatalogCategory& c : Catalog::Categories()) {
        size_t expected = 0;
        for (const CatalogMessage& m : Catalog::Messages()) {
            expected += m.category == c.value ? 1 : 0;
        }
        EXPECT_EQ(perCategory[c.value], expected) << c.Name();
        counts += std::string(" ") + c.Name() + " " + std::to_string(perCategory[c.value]);
    }
    std::printf("round trips per category:%s; %d in all\n", counts.c_str(), checked);
}

TEST(CatalogRoundTripTest, WireFormsByteByByte) {
    MsgPacket p(0, 64);
    Write(p, std::optional<std::vector<int16_t>>(std::vector<int16_t>{1, -1}));
    Write(p, char16_t{u'中'});
    Write(p, uint32_t{0xFFFFFFFEu});
    Write(p, std::optional<std::vector<int32_t>>());  // an absent list goes out empty
    const std::vector<uint8_t> expected = {0x02, 0x00, 0x01, 0x00, 0xFF, 0xFF,  // list of int16
                                           0x2D, 0x4E,                          // char16 U+4E2D
                                           0xFE, 0xFF, 0xFF, 0xFF,              // uint32
                                           0x00, 0x00};                         // empty list
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), p.Bytes().begin()));
}

}  // namespace
