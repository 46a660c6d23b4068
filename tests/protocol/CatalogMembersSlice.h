#pragma once
// What the C++ side says about each catalog class, gathered slice by slice for
// CatalogMembersTest.cpp, which compares it with the descriptor table.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "CatalogSlices.h"
#include "protocol/CatalogDescriptor.h"
#include "protocol/CatalogMembersBase.h"

// A whole raw message, the type of a buffer field; defined by the transport.
class MsgBuffer;

namespace catalog_test {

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
    size_t position;  // in CatalogRecordTypes or CatalogMessageTypes
    const char* name;
    int index;
    bool isMessage;
    Msg category;
    int16_t id;
    std::vector<FieldInfo> fields;
};

[[gnu::noinline]] inline ClassInfo& AddClass(std::vector<ClassInfo>& out, size_t position,
                                             const char* name, int index, bool isMessage,
                                             Msg category, int16_t id) {
    return out.emplace_back(ClassInfo{position, name, index, isMessage, category, id, {}});
}

[[gnu::noinline]] inline void AddField(ClassInfo& info, const char* name, CatalogKind kind,
                                       CatalogKind element, int record) {
    info.fields.push_back({name, kind, element, record});
}

template <class T>
void Describe(std::vector<ClassInfo>& out, size_t position) {
    ClassInfo* info = nullptr;
    if constexpr (requires { T::Id; }) {
        info = &AddClass(out, position, CatalogMembers<T>::Name, CatalogMembers<T>::Index, true,
                         T::Category, T::Id);
    } else {
        info = &AddClass(out, position, CatalogMembers<T>::Name, CatalogMembers<T>::Index, false,
                         Msg::MC_Cli_Max, 0);
    }
    CatalogMembers<T>::Visit([info](const char* name, auto member) {
        using Field = std::remove_cvref_t<decltype(std::declval<T&>().*member)>;
        AddField(*info, name, KindOf<Field>::kind, KindOf<Field>::element, KindOf<Field>::record);
    });
}

// Each slice's Describe of its classes, in the order the slices' sources initialise.
using DescribeSlice = void (*)(std::vector<ClassInfo>& records, std::vector<ClassInfo>& messages);

inline std::vector<DescribeSlice>& DescribeSlices() {
    static std::vector<DescribeSlice> slices;
    return slices;
}

// Describes part Part of Parts of category C's classes; the slice's source includes the
// category's protocol/members/<Category>.h.
template <Msg C, size_t Part, size_t Parts>
bool RegisterMembers() {
    DescribeSlices().push_back(
        [](std::vector<ClassInfo>& records, std::vector<ClassInfo>& messages) {
            using Types = CatalogTypesOf<C>;
            ForEachInSlice<Part, Parts>(
                typename Types::Records{}, Types::FirstRecord, [&](size_t position, auto type) {
                    Describe<typename decltype(type)::type>(records, position);
                });
            ForEachInSlice<Part, Parts>(
                typename Types::Messages{}, Types::FirstMessage, [&](size_t position, auto type) {
                    Describe<typename decltype(type)::type>(messages, position);
                });
        });
    return true;
}

}  // namespace catalog_test
