/*
 * Holds the non-template text conversions that Object's per-type TextOf functions call for
 * numbers, UTF-16 units and type names.
 */
#include "foundation/Object.h"

#include <cxxabi.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/os/Utf16.h"

namespace clientcore::object_detail {

std::string IntegerText(int64_t v) {
    return std::to_string(v);
}
std::string UnsignedText(uint64_t v) {
    return std::to_string(v);
}

namespace {
// Kept generic so that a float is shortened as a float: 0.1f gives "0.1", while widened to double
// it would give "0.10000000149011612".
template <class F>
std::string ShortestText(F v) {
    if (std::isnan(v)) {
        return "NaN";
    }
    if (std::isinf(v)) {
        return v > 0 ? "Infinity" : "-Infinity";
    }
    // The shortest form of a double needs at most 24 characters, so the conversion cannot run out
    // of room.
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, result.ptr);
}
}  // namespace

std::string DoubleText(double v) {
    return ShortestText(v);
}
std::string FloatText(float v) {
    return ShortestText(v);
}

std::string Char16Text(char16_t c) {
    // A lone surrogate has no UTF-8 form; it prints as the replacement character.
    return platform::Utf16ToUtf8(std::u16string_view(&c, 1));
}

std::string TypeName(const std::type_info& type) {
    int status = 0;
    // The demangler allocates its result with malloc, hence free as the deleter; on failure the
    // raw name is returned.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace clientcore::object_detail
