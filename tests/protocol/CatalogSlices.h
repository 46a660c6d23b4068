#pragma once
// Splits the catalog's class lists among several sources, so that the templates a test
// instantiates for each of the 1059 classes compile in parallel and no source takes long.
// Slice p of n takes the classes at positions [p * size / n, (p + 1) * size / n) of a list;
// the n slices together take every class once. tests/protocol/CMakeLists.txt writes the
// sources, one per slice, each calling its test's Register...<p, n>().

#include <cstddef>
#include <type_traits>
#include <utility>

#include "protocol/CatalogMembers.h"

namespace catalog_test {

constexpr size_t SliceBegin(size_t slice, size_t slices, size_t size) {
    return slice * size / slices;
}

template <size_t First, size_t Last, size_t I, class T, class F>
constexpr void VisitIfInSlice(F& f) {
    // Only the slice's own classes reach f, so only theirs instantiate its templates.
    if constexpr (First <= I && I < Last) {
        f(std::integral_constant<size_t, I>{}, std::type_identity<T>{});
    }
}

template <size_t Slice, size_t Slices, class F, class... T, size_t... I>
constexpr void ForEachInSlice(CatalogTypeList<T...>, std::index_sequence<I...>, F& f) {
    constexpr size_t first = SliceBegin(Slice, Slices, sizeof...(T));
    constexpr size_t last = SliceBegin(Slice + 1, Slices, sizeof...(T));
    // An array's initializers rather than a fold: clang nests a comma fold of a thousand
    // operands past its bracket-depth limit. They run in order, as the fold's operands do.
    const int each[] = {0, (VisitIfInSlice<first, last, I, T>(f), 0)...};
    static_cast<void>(each);
}

// Calls f(position, std::type_identity<T>{}) for each class T of the slice, in list order.
template <size_t Slice, size_t Slices, class... T, class F>
constexpr void ForEachInSlice(CatalogTypeList<T...> list, F f) {
    static_assert(Slice < Slices);
    ForEachInSlice<Slice, Slices>(list, std::index_sequence_for<T...>{}, f);
}

template <class... T>
constexpr size_t ListSize(CatalogTypeList<T...>) {
    return sizeof...(T);
}

}  // namespace catalog_test
