// The catalog's own figures, checked against the descriptor table: a slip in a schema file (a
// lost message, a wrong id, a field of the wrong type word) shows up here as a broken figure.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "protocol/CatalogDescriptor.h"
#include "protocol/Msg.h"

namespace {

// Joins category name and id, as in "MC_Cross 60", because an id alone is ambiguous: MC_Scene and
// MC_Fight both have a message 1. CategoryName gives null for a value that is no category, and a
// std::string must not be built from null, so the message's category has to be a listed one.
std::string Key(const CatalogMessage& m) {
    return std::string(Catalog::CategoryName(m.category)) + " " + std::to_string(m.id);
}

// Gathers pointers to the table's own entries, in table order. The test of ascending ids depends
// on that order, so sorting here would hide the descents it looks for. A category without messages
// gives an empty vector.
std::vector<const CatalogMessage*> MessagesOf(Msg category) {
    std::vector<const CatalogMessage*> out;
    for (const CatalogMessage& m : Catalog::Messages()) {
        if (m.category == category) {
            out.push_back(&m);
        }
    }
    return out;
}

// Every field of the catalog with the name of its class.
struct OwnedField {
    // Name of the record or message that declares the field, the left half of the "Owner.field"
    // strings compared below.
    std::string owner;
    // Points into the descriptor table and is not owned, so it stays usable only as long as the
    // table does.
    const CatalogField* field;
    // Category of the declaring class, kept so that fields can be tallied per category without
    // looking the owner up again.
    Msg category;
};

// Lists the fields of the records first, then those of the messages. A record's fields appear
// once, where the record is defined, however many messages carry it: the 12 fields of SvrInfo add
// 12 entries, not 12 per use. The totals in the tests below therefore count declarations, not
// fields on the wire.
std::vector<OwnedField> AllFields() {
    std::vector<OwnedField> out;
    for (const CatalogRecord& r : Catalog::Records()) {
        for (const CatalogField& f : Catalog::Fields(r)) {
            out.push_back({r.Name(), &f, r.category});
        }
    }
    for (const CatalogMessage& m : Catalog::Messages()) {
        for (const CatalogField& f : Catalog::Fields(m)) {
            out.push_back({m.Name(), &f, m.category});
        }
    }
    return out;
}

// Collects "Owner.field" for the fields whose full type word equals the given one. Returning names
// rather than a number makes a failed comparison show which field appeared or vanished, and the
// set makes declaration order irrelevant.
std::set<std::string> FieldsOfType(const std::string& typeWord) {
    std::set<std::string> out;
    for (const OwnedField& f : AllFields()) {
        // The whole word must match, so "int16" does not pick up a "list:int16" field; lists are
        // asked for by their own word.
        if (Catalog::TypeWord(*f.field) == typeWord) {
            out.insert(f.owner + "." + f.field->Name());
        }
    }
    return out;
}

// Counts the levels of records, the given one included: 1 for a record that holds no other,
// otherwise one more than its deepest child. For DogTianFuData, TianFuData gives 1, the record in
// skilllist that holds it 2, and DogTianFuData itself 3. The recursion ends only because no record
// contains itself, directly or through others.
int RecordDepth(const CatalogRecord& record) {
    int depth = 1;
    for (const CatalogField& f : Catalog::Fields(record)) {
        // The record member is an index into Catalog::Records(), negative when the field involves
        // no record. It is set for lists of records as well as for single ones, so both count as a
        // level.
        if (f.record >= 0) {
            depth = std::max(depth, 1 + RecordDepth(Catalog::Records()[f.record]));
        }
    }
    return depth;
}

}  // namespace

// Pins the names and numbers of the categories together with their order. The values have gaps,
// such as 10 and 11, so a category's number is not its position in the list.
TEST(CatalogFacts, CategoriesAreTheEnumerationBelowItsBound) {
    // Guarantees that the casts to int32_t below lose nothing.
    static_assert(std::is_same_v<std::underlying_type_t<Msg>, int32_t>);
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"MC_Auth", 0},           {"MC_Login", 1},        {"MC_Control", 2},
        {"MC_Entity", 3},         {"MC_Scene", 4},        {"MC_Player", 5},
        {"MC_Item", 6},           {"MC_Quest", 7},        {"MC_Download", 8},
        {"MC_Fight", 9},          {"MC_Guild", 12},       {"MC_City", 13},
        {"MC_Hero", 14},          {"MC_Shop", 15},        {"MC_Trade", 16},
        {"MC_Team", 17},          {"MC_Activity", 18},    {"MC_World", 19},
        {"MC_Relation", 20},      {"MC_Test", 50},        {"MC_GM", 51},
        {"MC_Cross", 52},         {"MC_ChkGS", 53},       {"MC_Exchange", 54},
        {"MC_OfflineReload", 56}, {"MC_PlayerClone", 57}, {"MC_Pet", 58},
    };
    std::vector<std::pair<std::string, int32_t>> actual;
    for (const CatalogCategory& c : Catalog::Categories()) {
        actual.emplace_back(c.Name(), static_cast<int32_t>(c.value));
    }
    // Comparing whole vectors catches a missing, an added and a swapped category alike.
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(static_cast<int32_t>(Msg::MC_Cli_Max), 100);
    // The bound is an enumerator of Msg but no category, so it has no name.
    EXPECT_EQ(Catalog::CategoryName(Msg::MC_Cli_Max), nullptr);
    // 10 lies in the gap between MC_Fight (9) and MC_Guild (12), which shows that the look-up does
    // not fall back to a neighbour.
    EXPECT_EQ(Catalog::CategoryName(static_cast<Msg>(10)), nullptr);
}

// Messages, field-less messages, the id range and the records of every category.
TEST(CatalogFacts, EachCategoryHasItsMessagesIdsAndRecords) {
    struct Row {
        Msg category;
        size_t messages;
        size_t withoutFields;
        // Both id columns are read only if the category has messages; the rows without messages
        // carry 0 as filler.
        int16_t smallestId;
        int16_t largestId;
        size_t records;
    };
    // The 27 categories each have a row, the empty ones too, so a message added to MC_Control, for
    // instance, fails in its own row and not just in the total.
    const Row rows[] = {
        {Msg::MC_Auth, 41, 2, 2, 125, 3},       {Msg::MC_Login, 45, 5, 1, 161, 1},
        {Msg::MC_Scene, 122, 4, 1, 336, 8},     {Msg::MC_Player, 122, 3, 6, 518, 22},
        {Msg::MC_Item, 26, 0, 1, 221, 5},       {Msg::MC_Quest, 21, 0, 1, 116, 3},
        {Msg::MC_Fight, 5, 0, 1, 5, 0},         {Msg::MC_Guild, 134, 15, 1, 354, 14},
        {Msg::MC_City, 19, 4, 1, 44, 4},        {Msg::MC_Hero, 17, 0, 1, 124, 4},
        {Msg::MC_Shop, 13, 2, 3, 26, 3},        {Msg::MC_Trade, 10, 0, 1, 10, 1},
        {Msg::MC_Team, 42, 5, 1, 56, 4},        {Msg::MC_Activity, 14, 1, 100, 264, 2},
        {Msg::MC_World, 28, 1, 100, 369, 8},    {Msg::MC_Relation, 18, 1, 11, 29, 4},
        {Msg::MC_Test, 2, 1, 100, 101, 0},      {Msg::MC_GM, 59, 4, 40, 344, 21},
        {Msg::MC_Cross, 150, 2, 1, 641, 25},    {Msg::MC_OfflineReload, 2, 0, 1, 2, 0},
        {Msg::MC_PlayerClone, 15, 0, 1, 33, 3}, {Msg::MC_Pet, 16, 0, 1, 124, 3},
        {Msg::MC_Control, 0, 0, 0, 0, 0},       {Msg::MC_Entity, 0, 0, 0, 0, 0},
        {Msg::MC_Download, 0, 0, 0, 0, 0},      {Msg::MC_ChkGS, 0, 0, 0, 0, 0},
        {Msg::MC_Exchange, 0, 0, 0, 0, 0},
    };
    size_t total = 0;
    size_t totalWithoutFields = 0;
    for (const Row& row : rows) {
        // Adds the category's name to failures inside this iteration, which would otherwise show
        // bare numbers from a shared line.
        SCOPED_TRACE(Catalog::CategoryName(row.category));
        const auto messages = MessagesOf(row.category);
        const auto withoutFields = static_cast<size_t>(std::count_if(
            messages.begin(), messages.end(), [](auto* m) { return m->fieldCount == 0; }));
        EXPECT_EQ(messages.size(), row.messages);
        EXPECT_EQ(withoutFields, row.withoutFields);
        // For an empty range minmax_element returns end iterators, which must not be dereferenced,
        // and five of the rows have no messages.
        if (!messages.empty()) {
            // Searches by id instead of taking the first and last entry, since declaration order
            // is not id order everywhere: in MC_Player the largest id, 518, is followed by 111.
            auto [low, high] = std::minmax_element(messages.begin(), messages.end(),
                                                   [](auto* a, auto* b) { return a->id < b->id; });
            EXPECT_EQ((*low)->id, row.smallestId);
            EXPECT_EQ((*high)->id, row.largestId);
        }
        // The projection compares each record's category with the row's. The count comes back
        // signed, hence the cast of the expected figure.
        EXPECT_EQ(std::ranges::count(Catalog::Records(), row.category, &CatalogRecord::category),
                  static_cast<std::ptrdiff_t>(row.records));
        total += messages.size();
        totalWithoutFields += withoutFields;
    }
    // The sum over the rows and the size of the table are both held to 921. A message in a
    // category without a row would enlarge the table but not the sum.
    EXPECT_EQ(total, 921u);
    EXPECT_EQ(Catalog::Messages().size(), 921u);
    EXPECT_EQ(totalWithoutFields, 50u);
}

// The catalog's groups of categories, each with its messages and the records it defines.
TEST(CatalogFacts, EachGroupDefinesItsRecords) {
    struct Row {
        const char* group;
        // The sets do not overlap, so no message or record is counted in two groups. The five
        // categories without messages belong to no group.
        std::set<Msg> categories;
        size_t messages;
        size_t records;
    };
    // These figures are sums of the per-category ones in the test above: MC_Auth and MC_Login give
    // 41 + 45 = 86 messages and 3 + 1 = 4 records. When a category changes, both tables have to be
    // updated.
    const Row rows[] = {
        {"account and login", {Msg::MC_Auth, Msg::MC_Login}, 86, 4},
        {"scene and battle map", {Msg::MC_Scene, Msg::MC_Fight}, 127, 8},
        {"player", {Msg::MC_Player}, 122, 22},
        {"item, quest, shop, trade",
         {Msg::MC_Item, Msg::MC_Quest, Msg::MC_Shop, Msg::MC_Trade},
         70,
         12},
        {"guild", {Msg::MC_Guild}, 134, 14},
        {"city, team, relation", {Msg::MC_City, Msg::MC_Team, Msg::MC_Relation}, 79, 12},
        {"hero, pet, clone, activity, world",
         {Msg::MC_Hero, Msg::MC_Pet, Msg::MC_PlayerClone, Msg::MC_Activity, Msg::MC_World},
         90,
         20},
        {"cross server", {Msg::MC_Cross}, 150, 25},
        {"back office, offline reload, test",
         {Msg::MC_GM, Msg::MC_OfflineReload, Msg::MC_Test},
         63,
         21},
    };
    size_t records = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.group);
        EXPECT_EQ(
            std::ranges::count_if(Catalog::Messages(),
                                  [&](auto& m) { return row.categories.contains(m.category); }),
            static_cast<std::ptrdiff_t>(row.messages));
        EXPECT_EQ(
            std::ranges::count_if(Catalog::Records(),
                                  [&](auto& r) { return row.categories.contains(r.category); }),
            static_cast<std::ptrdiff_t>(row.records));
        // Adds the expected figure, not the counted one, so the check after the loop proves that
        // the rows themselves add up to 138; the size check then ties that number to the catalog.
        records += row.records;
    }
    EXPECT_EQ(records, 138u);
    EXPECT_EQ(Catalog::Records().size(), 138u);
}

// Records and messages share one map of names, so a record may not be called like a message
// either. Keys are tallied for messages alone, as records have no id.
TEST(CatalogFacts, NamesAndKeysAreUnique) {
    std::map<std::string, int> names;
    std::map<std::string, int> keys;
    for (const CatalogRecord& r : Catalog::Records()) {
        ++names[r.Name()];
    }
    for (const CatalogMessage& m : Catalog::Messages()) {
        ++names[m.Name()];
        ++keys[Key(m)];
        // Starting rfind at position 0 allows a match at the very beginning or none, which makes
        // this a prefix test.
        EXPECT_EQ(std::string(m.Name()).rfind("Msg", 0), 0u) << m.Name();
        // The bounds are the smallest and largest id found in the per-category table, so a new
        // message above 641 needs this limit raised too.
        EXPECT_GE(m.id, 1) << m.Name();
        EXPECT_LE(m.id, 641) << m.Name();
    }
    // Going through the tallies names the duplicate in the failure; the size check further down
    // would merely show a total that is too small.
    for (const auto& [name, count] : names) {
        EXPECT_EQ(count, 1) << name;
    }
    for (const auto& [key, count] : keys) {
        EXPECT_EQ(count, 1) << key;
    }
    // 921 messages and 138 records make 1059 distinct names.
    EXPECT_EQ(names.size(), 1059u);
    // Ids repeat between categories, but 641 is reached in MC_Cross alone, so the maximum is
    // unique and the result does not depend on table order.
    const auto largest = std::max_element(Catalog::Messages().begin(), Catalog::Messages().end(),
                                          [](auto& a, auto& b) { return a.id < b.id; });
    EXPECT_STREQ(largest->Name(), "MsgCrossEventSync");
}

// How often each rare type word occurs, and where.
TEST(CatalogFacts, RareTypeWordsOccurWhereExpected) {
    size_t records = 0;
    size_t lists = 0;
    std::map<Msg, size_t> uint16ByCategory;
    std::map<std::string, size_t> listElements;
    for (const OwnedField& f : AllFields()) {
        // Counts fields that hold a single record. A list of records has kind List and is tallied
        // by its element below.
        records += f.field->kind == CatalogKind::Record ? 1 : 0;
        if (f.field->kind == CatalogKind::List) {
            ++lists;
            // All record elements go under the one key "record", whatever the record is called; a
            // full type word such as "list:record:SvrInfo" would split them by name.
            ++listElements[f.field->element == CatalogKind::Record
                               ? "record"
                               : Catalog::KindWord(f.field->element)];
        }
        // Looks at plain uint16 fields; the elements of lists are covered by the tally above.
        if (f.field->kind == CatalogKind::UInt16) {
            ++uint16ByCategory[f.category];
        }
    }
    EXPECT_EQ(records, 32u);
    EXPECT_EQ(lists, 201u);
    // The five figures add up to the 201 lists. As the whole map is compared, a list of a new
    // element kind adds a key and fails even if the total were kept.
    EXPECT_EQ(listElements,
              (std::map<std::string, size_t>{
                  {"int16", 1}, {"int32", 28}, {"int64", 8}, {"record", 163}, {"string", 1}}));
    // A category enters the map with its first uint16 field, so this also states that the
    // categories not named here have none.
    EXPECT_EQ(
        uint16ByCategory,
        (std::map<Msg, size_t>{
            {Msg::MC_Scene, 101}, {Msg::MC_Fight, 9}, {Msg::MC_Player, 3}, {Msg::MC_Cross, 1}}));
    EXPECT_EQ(FieldsOfType("uint32"), std::set<std::string>{"SvrInfo.startdate"});
    // The expected set stands in extra parentheses because the preprocessor splits macro arguments
    // at commas inside braces. The sets of one element have no such comma and do without.
    EXPECT_EQ(FieldsOfType("char16"),
              (std::set<std::string>{
                  "MsgEntityHpChangeDelayNotify.type", "MsgEntityHpChangeDelayExtNotify.type",
                  "RewardInfo.notify", "MsgGuildDamageBossRqDataNotify.ntype",
                  "GuildHongBaoBase.capitaltype", "GuildHongBaoBase.state",
                  "GuildSubHongBaoBase.capitaltype", "GuildHongBaoSystemGetRecord.capitaltype",
                  "GuildHongBaoList.capitaltype", "GuildHongBaoList.bcanget",
                  "MsgGrabHongBaoResponse.capitaltype", "CrossRoleProp8.prop_val"}));
    EXPECT_EQ(FieldsOfType("list:string"),
              std::set<std::string>{"MsgGuildAllNicknameNotify.nickname"});
    EXPECT_EQ(FieldsOfType("list:int16"),
              std::set<std::string>{"MsgGetNewServerFightDataResponse.hasgetcnt"});
}

// A raw message travels in a field named `buffer`, the last field of its message but in one.
TEST(CatalogFacts, BufferFieldsAndWhatFollowsThem) {
    std::set<std::string> carriers;
    std::set<std::string> followed;
    for (const CatalogMessage& m : Catalog::Messages()) {
        const auto fields = Catalog::Fields(m);
        // Walks by index because the position decides whether another field comes after the
        // buffer.
        for (size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].kind != CatalogKind::MsgBuffer) {
                continue;
            }
            EXPECT_STREQ(fields[i].Name(), "buffer") << m.Name();
            carriers.insert(Key(m));
            // Adding 1 to i, rather than taking 1 from the size, keeps the unsigned arithmetic
            // free of wrap-around.
            if (i + 1 < fields.size()) {
                followed.insert(m.Name());
            }
        }
    }
    // One message of MC_OfflineReload and 23 of MC_Cross make 24 carriers, the number of classes
    // whose compile-time default check is passed over for their buffer field.
    std::set<std::string> expected = {"MC_OfflineReload 1"};
    for (int id : {60, 62,  65,  66,  67,  69,  70,  71,  72,  73,  74, 75,
                   77, 202, 207, 216, 260, 604, 605, 607, 616, 618, 640}) {
        expected.insert("MC_Cross " + std::to_string(id));
    }
    EXPECT_EQ(carriers, expected);
    EXPECT_EQ(followed, std::set<std::string>{"MsgCrossGetSceneEntityInfoResponse"});
    // The loop above sees the direct fields of messages, so a buffer inside a nested record would
    // escape it. This one rules that case out.
    for (const CatalogRecord& r : Catalog::Records()) {
        for (const CatalogField& f : Catalog::Fields(r)) {
            EXPECT_NE(f.kind, CatalogKind::MsgBuffer) << r.Name();
        }
    }
}

// Declaration order is wire order of the classes, and ids ascend in it but at the places named
// here (previous id, next id).
TEST(CatalogFacts, IdsAscendInDeclarationOrderButAtTheKnownPlaces) {
    // Each pair marks a step down between neighbours: {13, 6} in MC_Auth says that id 6 is
    // declared right after 13. Two pairs can share an id, as {271, 270} and {270, 32} do for the
    // run 271, 270, 32 in MC_Scene.
    const std::map<Msg, std::vector<std::pair<int, int>>> expected = {
        {Msg::MC_Auth, {{13, 6}, {11, 7}, {12, 10}, {28, 22}}},
        {Msg::MC_Scene,
         {{6, 3}, {271, 270}, {270, 32}, {69, 68}, {68, 59}, {252, 243}, {246, 54}, {272, 269}}},
        {Msg::MC_Player, {{29, 28}, {391, 201}, {392, 378}, {378, 344}, {518, 111}}},
        {Msg::MC_Item, {{32, 29}}},
        {Msg::MC_Pet, {{112, 111}}},
        {Msg::MC_Cross, {{7, 2}, {91, 17}}},
    };
    std::map<Msg, std::vector<std::pair<int, int>>> actual;
    for (const CatalogCategory& c : Catalog::Categories()) {
        const auto messages = MessagesOf(c.value);
        // Starts at 1 so that a predecessor exists; categories with no message or a single one
        // skip the loop.
        for (size_t i = 1; i < messages.size(); ++i) {
            // Equal neighbours are not recorded as a step down; repeated ids are caught by the
            // test of unique keys.
            if (messages[i]->id < messages[i - 1]->id) {
                // Indexing the map creates the entry at the first step down, so a category in
                // ascending order is absent here just as it is from the expected map.
                actual[c.value].emplace_back(messages[i - 1]->id, messages[i]->id);
            }
        }
    }
    EXPECT_EQ(actual, expected);
}

// Where the catalog lists the ids in use of a category, the table holds exactly those.
TEST(CatalogFacts, IdsInUse) {
    // Expands ranges with both ends included, so {2, 2} stands for the single id 2. The MC_Auth
    // ranges give 1 + 1 + 8 + 9 + 4 + 4 + 9 + 5 = 41 ids, which is that category's message count.
    auto ids = [](std::initializer_list<std::pair<int, int>> ranges) {
        std::set<int> out;
        for (auto [first, last] : ranges) {
            for (int id = first; id <= last; ++id) {
                out.insert(id);
            }
        }
        return out;
    };
    // Ten categories are listed; the loop below runs over this map, so the others are not compared
    // here.
    const std::map<Msg, std::set<int>> expected = {
        {Msg::MC_Auth,
         ids({{2, 2}, {4, 4}, {6, 13}, {20, 28}, {35, 38}, {45, 48}, {104, 112}, {121, 125}})},
        {Msg::MC_Login, ids({{1, 2},
                             {5, 14},
                             {21, 24},
                             {50, 53},
                             {70, 70},
                             {80, 80},
                             {90, 90},
                             {100, 105},
                             {111, 112},
                             {114, 118},
                             {121, 122},
                             {130, 130},
                             {150, 151},
                             {154, 156},
                             {161, 161}})},
        {Msg::MC_City, ids({{1, 4}, {11, 12}, {21, 24}, {31, 34}, {40, 44}})},
        {Msg::MC_Team, ids({{1, 6}, {10, 15}, {20, 22}, {30, 56}})},
        {Msg::MC_Relation, ids({{11, 11}, {13, 29}})},
        {Msg::MC_Cross, ids({{1, 8},
                             {16, 47},
                             {52, 78},
                             {81, 86},
                             {90, 91},
                             {100, 106},
                             {200, 216},
                             {230, 230},
                             {250, 250},
                             {260, 260},
                             {270, 270},
                             {280, 283},
                             {500, 508},
                             {600, 629},
                             {634, 635},
                             {640, 641}})},
        {Msg::MC_GM, ids({{40, 42},
                          {121, 122},
                          {130, 132},
                          {140, 147},
                          {200, 212},
                          {220, 225},
                          {300, 305},
                          {320, 333},
                          {341, 344}})},
        {Msg::MC_OfflineReload, ids({{1, 2}})},
        {Msg::MC_Test, ids({{100, 101}})},
        {Msg::MC_Fight, ids({{1, 5}})},
    };
    for (const auto& [category, wanted] : expected) {
        std::set<int> actual;
        for (const CatalogMessage* m : MessagesOf(category)) {
            actual.insert(m->id);
        }
        // Set equality fails for a missing id as well as for one outside the ranges.
        EXPECT_EQ(actual, wanted) << Catalog::CategoryName(category);
    }
}

// A script id holds the category in the bits from 16 up and the message id below them. MsgPing is
// message 50 of MC_Login (1), so 1 * 65536 + 50 = 65586; in MC_Auth (0) the script id equals the
// plain id. The shifts in the table need no parentheses because << binds tighter than |.
TEST(CatalogFacts, ScriptIdsAndLookUps) {
    const std::pair<const char*, int32_t> scriptIds[] = {
        {"MsgAuthRegisterRequest", 2},
        {"MsgEnterServerRequest", 65537},
        {"MsgPing", 65586},
        {"MsgPong", 65587},
        {"MsgConfirmEncrypt", 65648},
        {"MsgBuildFightPlayerRequest", 65697},
        {"MsgPlayerPetUseSkillonEntityListRequest", 4 << 16 | 336},
        {"MsgFightMapMeetHeroNotify", 9 << 16 | 1},
        {"MsgUpdPlayerCombatDataNoIgnoreNotifyEx", 5 << 16 | 518},
        {"MsgItemsSellNotify", 6 << 16 | 221},
        {"MsgCommonGuildResponse", 12 << 16 | 354},
        {"MsgUpdateInvitListNotify", 17 << 16 | 56},
        {"MsgSyncWorldGroupDataListNotify", 19 << 16 | 369},
        {"MsgCrossEventSync", 52 << 16 | 641},
        {"MsgGMCommand", 50 << 16 | 100},
        {"MsgOffReloadContinualHook", 56 << 16 | 2},
        {"MsgRmvPetSkillNotify", 58 << 16 | 124},
    };
    for (auto [name, scriptId] : scriptIds) {
        const CatalogMessage* m = Catalog::FindMessage(name);
        // ASSERT leaves the test on a failed look-up, before the next line would dereference null.
        ASSERT_NE(m, nullptr) << name;
        EXPECT_EQ(m->ScriptId(), scriptId) << name;
        // Compares addresses: looking up by name and by category with id must lead to the same
        // table entry, not merely to equal ones.
        EXPECT_EQ(Catalog::FindMessage(m->category, m->id), m) << name;
    }
    // The category outweighs the id in this order. MsgRmvPetSkillNotify with id 124 in category 58
    // comes out above MsgCrossEventSync with id 641 in category 52.
    const auto [smallest, largest] =
        std::minmax_element(Catalog::Messages().begin(), Catalog::Messages().end(),
                            [](auto& a, auto& b) { return a.ScriptId() < b.ScriptId(); });
    EXPECT_STREQ(smallest->Name(), "MsgAuthRegisterRequest");
    EXPECT_STREQ(largest->Name(), "MsgRmvPetSkillNotify");

    // Ids declared out of order are found by their id all the same.
    const std::tuple<Msg, int16_t, const char*> byId[] = {
        {Msg::MC_Player, 28, "MsgUpdPlayerMPNotify"},
        {Msg::MC_Player, 29, "MsgUpdPlayerHPNotify"},
        {Msg::MC_Player, 111, "MsgSyncPlayerGroupDataNotify"},
        {Msg::MC_Cross, 7, "MsgRegisterToCrossGSRequestEx"},
        {Msg::MC_Cross, 91, "MsgCrossFuncLongMsgRequest"},
        {Msg::MC_Scene, 1, "MsgEnterSceneRequest"},
        {Msg::MC_Fight, 1, "MsgFightMapMeetHeroNotify"},
    };
    // The pairs include ids at a step down, such as 29 and 28 in MC_Player, which a search relying
    // on sorted ids could miss. MC_Scene 1 and MC_Fight 1 show that the category takes part in the
    // look-up.
    for (auto [category, id, name] : byId) {
        const CatalogMessage* m = Catalog::FindMessage(category, id);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_STREQ(m->Name(), name);
    }
    // The misses cover a category without messages, the unused id 12 between 11 and 13 of
    // MC_Relation, and an unknown name.
    EXPECT_EQ(Catalog::FindMessage(Msg::MC_Control, 1), nullptr);
    EXPECT_EQ(Catalog::FindMessage(Msg::MC_Relation, 12), nullptr);
    EXPECT_EQ(Catalog::FindMessage("MsgNoSuchMessage"), nullptr);
    EXPECT_EQ(Catalog::FindRecord("SvrInfo")->fieldCount, 12);
    // Records and messages are looked up separately, so a message's name finds no record.
    EXPECT_EQ(Catalog::FindRecord("MsgPing"), nullptr);
}

// Records nest at most three deep, stay within their category, and all but two are carried.
TEST(CatalogFacts, RecordNestingAndUse) {
    std::set<std::string> deepest;
    std::set<std::string> carried;
    for (const CatalogRecord& r : Catalog::Records()) {
        const int depth = RecordDepth(r);
        EXPECT_LE(depth, 3) << r.Name();
        if (depth == 3) {
            deepest.insert(r.Name());
        }
        // Being held by another record counts as carried too, not just being held by a message.
        for (const CatalogField& f : Catalog::Fields(r)) {
            if (f.record >= 0) {
                carried.insert(Catalog::Records()[f.record].Name());
            }
        }
    }
    for (const CatalogMessage& m : Catalog::Messages()) {
        for (const CatalogField& f : Catalog::Fields(m)) {
            if (f.record >= 0) {
                // A message may hold only records of its own category, so moving a record to
                // another category breaks its carriers here.
                EXPECT_EQ(Catalog::Records()[f.record].category, m.category) << m.Name();
                carried.insert(Catalog::Records()[f.record].Name());
            }
        }
    }
    EXPECT_EQ(deepest, (std::set<std::string>{"DogTianFuData", "ItemObjectBag"}));
    std::set<std::string> notCarried;
    for (const CatalogRecord& r : Catalog::Records()) {
        if (!carried.contains(r.Name())) {
            notCarried.insert(r.Name());
        }
    }
    // ItemObjectBag appears here and among the deepest: it nests other records, yet no message or
    // record has a field of it.
    EXPECT_EQ(notCarried, (std::set<std::string>{"GMItemExData", "ItemObjectBag"}));
}

// Classes that the catalog describes as copies of another keep that shape.
TEST(CatalogFacts, NamesakesShareTheirShape) {
    // Turns a class into its ordered list of field names and type words, so two shapes are equal
    // only if the order agrees as well. The name may be that of a message or a record. EXPECT is
    // used because gtest's ASSERT returns without a value, which a lambda returning a vector does
    // not allow.
    auto shape = [](const char* name) {
        std::vector<std::pair<std::string, std::string>> out;
        const CatalogMessage* m = Catalog::FindMessage(name);
        const CatalogRecord* r = Catalog::FindRecord(name);
        EXPECT_TRUE(m || r) << name;
        for (const CatalogField& f : m ? Catalog::Fields(*m) : Catalog::Fields(*r)) {
            std::string word = Catalog::TypeWord(f);
            // Hero and pet messages refer to differently named records, so the first "Hero" in a
            // type word becomes "Pet" before comparing. Field names are left as they are and have
            // to match exactly.
            if (auto hero = word.find("Hero"); hero != std::string::npos) {
                word.replace(hero, 4, "Pet");
            }
            out.emplace_back(f.Name(), word);
        }
        return out;
    };
    // A battle-map notice has the fields of the scene notice named alike.
    for (const char* name : {"MapMeetHeroNotify", "MapMeetMonsterNotify", "EntityUseSkillNotify",
                             "EntityAfterUseSkillNotify", "EntityMoveNotify"}) {
        // The two names differ by the word Fight alone: MsgFightEntityMoveNotify is compared with
        // MsgEntityMoveNotify.
        EXPECT_EQ(shape(("MsgFight" + std::string(name)).c_str()),
                  shape(("Msg" + std::string(name)).c_str()))
            << name;
    }
    // Pets repeat heroes id for id and field for field; one hero message has no pet twin.
    for (const CatalogMessage* hero : MessagesOf(Msg::MC_Hero)) {
        std::string name = hero->Name();
        // Requires "Hero" in the name of each MC_Hero message; if find came back empty-handed,
        // replace would throw out_of_range and end the test.
        name.replace(name.find("Hero"), 4, "Pet");
        const CatalogMessage* pet = Catalog::FindMessage(name);
        // The exception is asserted rather than just skipped, so adding the pet twin fails here
        // until this branch is removed. It accounts for 17 hero messages against 16 pet ones.
        if (name == "MsgSyncPetGroupDataListNotify") {
            EXPECT_EQ(pet, nullptr);
            continue;
        }
        ASSERT_NE(pet, nullptr) << name;
        // The plain ids are equal, while the script ids still differ through the category.
        EXPECT_EQ(pet->id, hero->id) << name;
        EXPECT_EQ(shape(pet->Name()), shape(hero->Name())) << name;
    }
    // The extended record must be RelationInfo followed by exactly one more field at the end; the
    // same field placed earlier would not compare equal.
    auto ex = shape("RelationInfo");
    ex.emplace_back("intimacy", "int32");
    EXPECT_EQ(shape("RelationInfoEx"), ex);
}

// Fields that other parts of the system read by position.
TEST(CatalogFacts, FieldOrderThatOtherPartsRelyOn) {
    // Gives "name type" for each field in declaration order, so a reordering, a renaming or a
    // change of type alters the result. The name passed in has to be a message of the catalog, as
    // the look-up is dereferenced at once.
    auto words = [](const char* name) {
        std::vector<std::string> out;
        for (const CatalogField& f : Catalog::Fields(*Catalog::FindMessage(name))) {
            out.push_back(std::string(f.Name()) + " " + Catalog::TypeWord(f));
        }
        return out;
    };
    EXPECT_EQ(words("MsgConfirmEncrypt"),
              (std::vector<std::string>{"EncryptID int32", "KeyID int32"}));
    EXPECT_TRUE(words("MsgPing").empty());
    EXPECT_TRUE(words("MsgPong").empty());
    // The type word of a nested record includes the record's name, so replacing SvrInfo by another
    // record of the same layout would fail as well.
    EXPECT_EQ(words("MsgAuthResponse"),
              (std::vector<std::string>{"errcode int16", "aid int32", "token int32",
                                        "server record:SvrInfo", "version int16"}));
    EXPECT_EQ(words("MsgAuthServerListNotify"),
              std::vector<std::string>{"SvrList list:record:SvrInfo"});
}
