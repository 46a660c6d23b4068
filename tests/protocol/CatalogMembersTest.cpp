// Each generated class has exactly the fields of its descriptor entry, in order, with the C++
// type of each type word, and sits at its entry's index; so the classes and the table that the
// generator writes from one schema agree.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "protocol/Catalog.h"
#include "protocol/CatalogDescriptor.h"
#include "protocol/CatalogMembers.h"

#include <gtest/gtest.h>

namespace {

template <class T>
concept CatalogRecordType = requires {
    CatalogMembers<T>::Index;
}
&&!requires {
    T::Id;
};

// The descriptor kind that a field's C++ type stands for; no definition for any other type.
template <class T>
struct KindOf;

template <CatalogKind K>
struct Plain {
    static constexpr CatalogKind kind = K;
    static constexpr CatalogKind element = K;
    static constexpr int record = -1;
};
template <>
struct KindOf<int16_t> : Plain<CatalogKind::Int16> {};
template <>
struct KindOf<uint16_t> : Plain<CatalogKind::UInt16> {};
template <>
struct KindOf<int32_t> : Plain<CatalogKind::Int32> {};
template <>
struct KindOf<int64_t> : Plain<CatalogKind::Int64> {};
template <>
struct KindOf<uint32_t> : Plain<CatalogKind::UInt32> {};
template <>
struct KindOf<char16_t> : Plain<CatalogKind::Char16> {};
template <>
struct KindOf<std::optional<std::string>> : Plain<CatalogKind::String> {};
template <>
struct KindOf<std::shared_ptr<MsgBuffer>> : Plain<CatalogKind::MsgBuffer> {};
template <CatalogRecordType R>
struct KindOf<R> {  // a record as a list element
    static constexpr CatalogKind kind = CatalogKind::Record;
    static constexpr CatalogKind element = CatalogKind::Record;
    static constexpr int record = CatalogMembers<R>::Index;
};
template <CatalogRecordType R>
struct KindOf<std::optional<R>> : KindOf<R> {};
template <class E>
struct KindOf<std::optional<std::vector<E>>> {
    static constexpr CatalogKind kind = CatalogKind::List;
    static constexpr CatalogKind element = KindOf<E>::element;
    static constexpr int record = KindOf<E>::record;
};

// What the C++ side says about one class; compared with the descriptor table below. The
// per-class and per-field instantiations only call out-of-line helpers with constants, so that
// the thousands of them stay cheap to compile.
struct FieldInfo {
    const char* name;
    CatalogKind kind;
    CatalogKind element;
    int record;
};

struct ClassInfo {
    const char* name;
    int index;
    bool isMessage;
    Msg category;
    int16_t id;
    std::vector<FieldInfo> fields;
};

[[gnu::noinline]] ClassInfo& AddClass(std::vector<ClassInfo>& out, const char* name, int index,
                                      bool isMessage, Msg category, int16_t id) {
    return out.emplace_back(ClassInfo{name, index, isMessage, category, id, {}});
}

[[gnu::noinline]] void AddField(ClassInfo& info, const char* name, CatalogKind kind,
                                CatalogKind element, int record) {
    info.fields.push_back({name, kind, element, record});
}

template <class T>
void Describe(std::vector<ClassInfo>& out) {
    ClassInfo* info = nullptr;
    if constexpr (requires { T::Id; }) {
        info = &AddClass(out, CatalogMembers<T>::Name, CatalogMembers<T>::Index, true, T::Category,
                         T::Id);
    } else {
        info = &AddClass(out, CatalogMembers<T>::Name, CatalogMembers<T>::Index, false,
                         Msg::MC_Cli_Max, 0);
    }
    CatalogMembers<T>::Visit([info](const char* name, auto member) {
        using Field = std::remove_cvref_t<decltype(std::declval<T&>().*member)>;
        AddField(*info, name, KindOf<Field>::kind, KindOf<Field>::element, KindOf<Field>::record);
    });
}

template <class... T>
std::vector<ClassInfo> DescribeAll(CatalogTypeList<T...>) {
    std::vector<ClassInfo> out;
    out.reserve(sizeof...(T));  // AddClass hands out references into it
    // An initialiser list runs in order; a fold over 921 classes nests too deep for some
    // compilers.
    const int described[] = {(Describe<T>(out), 0)...};
    (void)described;
    return out;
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
    const auto records = DescribeAll(CatalogRecordTypes{});
    ASSERT_EQ(records.size(), Catalog::Records().size());
    for (size_t i = 0; i < records.size(); ++i) {
        const CatalogRecord& d = Catalog::Records()[i];
        EXPECT_EQ(records[i].index, static_cast<int>(i));
        EXPECT_FALSE(records[i].isMessage);
        ExpectMatches(records[i], d.Name(), Catalog::Fields(d));
    }
    const auto messages = DescribeAll(CatalogMessageTypes{});
    ASSERT_EQ(messages.size(), Catalog::Messages().size());
    for (size_t i = 0; i < messages.size(); ++i) {
        const CatalogMessage& d = Catalog::Messages()[i];
        EXPECT_EQ(messages[i].index, static_cast<int>(i));
        EXPECT_TRUE(messages[i].isMessage);
        EXPECT_EQ(messages[i].category, d.category) << d.Name();
        EXPECT_EQ(messages[i].id, d.id) << d.Name();
        ExpectMatches(messages[i], d.Name(), Catalog::Fields(d));
    }
}
