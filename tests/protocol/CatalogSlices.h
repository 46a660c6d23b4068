#pragma once
// Splits the catalog's classes among several sources, so that the templates a test instantiates
// for each of the 1059 classes compile in parallel and no source takes long. A slice's source
// takes whole categories or parts of one: part p of n of a category takes the positions
// [p * size / n, (p + 1) * size / n) of its record list and of its message list
// (CatalogTypesOf<C>), so the n parts together take each of its classes once. The source
// includes only the field lists of its own categories, protocol/members/<Category>.h, and so
// parses no other category's classes. tests/protocol/CMakeLists.txt writes the sources, each
// calling its test's Register...<category, p, n>() for each part it takes.

#include <cstddef>
#include <type_traits>
#include <utility>

#include "protocol/CatalogMembersBase.h"

namespace catalog_test {

constexpr size_t SliceBegin(size_t slice, size_t slices, size_t size) {
    return slice * size / slices;
}

template <size_t First, size_t Last, size_t I, class T, class F>
constexpr void VisitIfInSlice(size_t offset, F& f) {
    // Only the slice's own classes reach f, so only theirs instantiate its templates.
    if constexpr (First <= I && I < Last) {
        f(offset + I, std::type_identity<T>{});
    }
}

// The list may be empty: a category without records.
template <size_t Slice, size_t Slices, class F, class... T, size_t... I>
constexpr void ForEachInSlice(CatalogTypeList<T...>, std::index_sequence<I...>,
                              [[maybe_unused]] size_t offset, [[maybe_unused]] F& f) {
    [[maybe_unused]] constexpr size_t first = SliceBegin(Slice, Slices, sizeof...(T));
    [[maybe_unused]] constexpr size_t last = SliceBegin(Slice + 1, Slices, sizeof...(T));
    // An array's initializers rather than a fold: clang nests a comma fold of a thousand
    // operands past its bracket-depth limit. They run in order, as the fold's operands do.
    const int each[] = {0, (VisitIfInSlice<first, last, I, T>(offset, f), 0)...};
    static_cast<void>(each);
}

// Calls f(offset + position, std::type_identity<T>{}) for each class T of the slice, in list
// order; offset is the position of the list's first class in the list of every class.
template <size_t Slice, size_t Slices, class... T, class F>
constexpr void ForEachInSlice(CatalogTypeList<T...> list, size_t offset, F f) {
    static_assert(Slice < Slices);
    ForEachInSlice<Slice, Slices>(list, std::index_sequence_for<T...>{}, offset, f);
}

template <class... T>
constexpr size_t ListSize(CatalogTypeList<T...>) {
    return sizeof...(T);
}

}  // namespace catalog_test
