#pragma once
// The compile-time checks of each catalog class, made slice by slice for CatalogClassesTest.cpp:
// every class is an aggregate whose default construction leaves every number 0 and every
// object absent.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "CatalogSlices.h"
#include "protocol/CatalogMembersBase.h"

// A whole raw message, the type of a buffer field; defined by the transport.
class MsgBuffer;

namespace catalog_test {

template <class V>
constexpr bool IsEmpty(const V& value) {
    if constexpr (std::is_arithmetic_v<V>) {
        return value == 0;
    } else {
        return !value.has_value();
    }
}

template <class T>
constexpr bool HasBufferField() {
    bool found = false;
    CatalogMembers<T>::Visit([&](const char*, auto member) {
        found = found || std::is_same_v<std::remove_cvref_t<decltype(std::declval<T&>().*member)>,
                                        std::shared_ptr<MsgBuffer>>;
    });
    return found;
}

// Default construction as the classes are used, `T object;`, evaluated at compile time: a field
// without its initialiser then fails the build instead of reading indeterminate memory. A
// shared_ptr cannot be destroyed in a constant expression, so the 24 classes with a buffer field
// are left to the generator's own test, which checks that every number gets its initialiser.
template <class T>
constexpr bool DefaultIsEmpty() {
    if constexpr (HasBufferField<T>()) {
        return true;
    } else {
        T object;
        bool empty = true;
        CatalogMembers<T>::Visit(
            [&](const char*, auto member) { empty = empty && IsEmpty(object.*member); });
        return empty;
    }
}

template <class T>
constexpr bool CheckClass() {
    static_assert(std::is_aggregate_v<T>);
    static_assert(std::is_default_constructible_v<T> && std::is_copy_constructible_v<T>);
    static_assert(DefaultIsEmpty<T>(), "a field starts with a value");
    if constexpr (requires { T::Id; }) {
        static_assert(std::is_same_v<decltype(T::Category), const Msg>);
        static_assert(std::is_same_v<decltype(T::Id), const int16_t>);
    }
    return true;
}

template <size_t Part, size_t Parts, class... T>
constexpr size_t CheckSlice(CatalogTypeList<T...> list) {
    size_t checked = 0;
    ForEachInSlice<Part, Parts>(list, 0, [&](size_t, auto type) {
        static_assert(CheckClass<typename decltype(type)::type>());
        ++checked;
    });
    return checked;
}

// The positions each slice checked, [first, last) of the record and of the message list.
struct CheckedSlice {
    size_t firstRecord, lastRecord, firstMessage, lastMessage;
};

inline std::vector<CheckedSlice>& CheckedSlices() {
    static std::vector<CheckedSlice> slices;
    return slices;
}

// Checks part Part of Parts of category C's classes while the slice's source compiles; the
// source includes the category's protocol/members/<Category>.h.
template <Msg C, size_t Part, size_t Parts>
bool RegisterClasses() {
    using Types = CatalogTypesOf<C>;
    constexpr size_t records = ListSize(typename Types::Records{});
    constexpr size_t messages = ListSize(typename Types::Messages{});
    constexpr CheckedSlice slice = {Types::FirstRecord + SliceBegin(Part, Parts, records),
                                    Types::FirstRecord + SliceBegin(Part + 1, Parts, records),
                                    Types::FirstMessage + SliceBegin(Part, Parts, messages),
                                    Types::FirstMessage + SliceBegin(Part + 1, Parts, messages)};
    static_assert(CheckSlice<Part, Parts>(typename Types::Records{}) ==
                  slice.lastRecord - slice.firstRecord);
    static_assert(CheckSlice<Part, Parts>(typename Types::Messages{}) ==
                  slice.lastMessage - slice.firstMessage);
    CheckedSlices().push_back(slice);
    return true;
}

}  // namespace catalog_test
