// Each generated class has exactly the fields of its descriptor entry, in order, with the C++
// type of each type word, and sits at its entry's index; so the classes and the table that the
// generator writes from one schema agree.

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "CatalogMembersSlice.h"
#include "protocol/CatalogDescriptor.h"

#include <gtest/gtest.h>

namespace {

using catalog_test::ClassInfo;

// Every slice's classes, in list order: position i holds the class at i of its list.
void DescribeAll(std::vector<ClassInfo>& records, std::vector<ClassInfo>& messages) {
    records.reserve(Catalog::Records().size());  // AddClass hands out references
    messages.reserve(Catalog::Messages().size());
    for (const catalog_test::DescribeSlice slice : catalog_test::DescribeSlices()) {
        slice(records, messages);
    }
    const auto byPosition = [](const ClassInfo& a, const ClassInfo& b) {
        return a.position < b.position;
    };
    std::sort(records.begin(), records.end(), byPosition);
    std::sort(messages.begin(), messages.end(), byPosition);
}

void ExpectMatches(const ClassInfo& info, const char* name, std::span<const CatalogField> fields) {
    SCOPED_TRACE(info.name);
    EXPECT_STREQ(info.name, name);
    ASSERT_EQ(info.fields.size(), fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_STREQ(info.fields[i].name, fields[i].Name());
        EXPECT_EQ(info.fields[i].kind, fields[i].kind) << info.fields[i].name;
        EXPECT_EQ(info.fields[i].element, fields[i].element) << info.fields[i].name;
        EXPECT_EQ(info.fields[i].record, fields[i].record) << info.fields[i].name;
    }
}

}  // namespace

TEST(CatalogMembers, EveryClassMatchesItsDescriptor) {
    std::vector<ClassInfo> records;
    std::vector<ClassInfo> messages;
    DescribeAll(records, messages);
    ASSERT_EQ(records.size(), Catalog::Records().size());
    for (size_t i = 0; i < records.size(); ++i) {
        const CatalogRecord& d = Catalog::Records()[i];
        ASSERT_EQ(records[i].position, i) << "each record is described once";
        EXPECT_EQ(records[i].index, static_cast<int>(i));
        EXPECT_FALSE(records[i].isMessage);
        ExpectMatches(records[i], d.Name(), Catalog::Fields(d));
    }
    ASSERT_EQ(messages.size(), Catalog::Messages().size());
    for (size_t i = 0; i < messages.size(); ++i) {
        const CatalogMessage& d = Catalog::Messages()[i];
        ASSERT_EQ(messages[i].position, i) << "each message is described once";
        EXPECT_EQ(messages[i].index, static_cast<int>(i));
        EXPECT_TRUE(messages[i].isMessage);
        EXPECT_EQ(messages[i].category, d.category) << d.Name();
        EXPECT_EQ(messages[i].id, d.id) << d.Name();
        ExpectMatches(messages[i], d.Name(), Catalog::Fields(d));
    }
}
