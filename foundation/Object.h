#pragma once
// `Object`: a value of any kind, or no value, that knows its text form.
//
// Text forms: integers in decimal, booleans "True"/"False", floating-point numbers in their
// shortest round-trip form, texts as themselves, a missing value as the empty text. A type
// gives its own text form through a free function `std::string ToText(const T&)` found by
// argument-dependent lookup (enumerations print their names this way, scene objects their
// name); any other type prints its type name.

#include <any>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "foundation/Text.h"

namespace clientcore {

namespace object_detail {

template <class T>
concept HasToText = requires(const T& v) {
    { ToText(v) } -> std::convertible_to<std::string>;
};

std::string IntegerText(int64_t v);
std::string UnsignedText(uint64_t v);
std::string DoubleText(double v);
std::string FloatText(float v);
std::string Char16Text(char16_t c);
std::string TypeName(const std::type_info& type);

template <class T>
std::string TextOf(const std::any& a) {
    const T& v = *std::any_cast<T>(&a);
    if constexpr (HasToText<T>) {
        return ToText(v);
    } else if constexpr (std::is_same_v<T, bool>) {
        return v ? "True" : "False";
    } else if constexpr (std::is_same_v<T, std::string>) {
        return v;
    } else if constexpr (std::is_same_v<T, char>) {
        return std::string(1, v);
    } else if constexpr (std::is_same_v<T, char16_t>) {
        return Char16Text(v);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        return IntegerText(v);
    } else if constexpr (std::is_integral_v<T>) {
        return UnsignedText(v);
    } else if constexpr (std::is_same_v<T, float>) {
        return FloatText(v);
    } else if constexpr (std::is_floating_point_v<T>) {
        return DoubleText(static_cast<double>(v));
    } else if constexpr (std::is_enum_v<T>) {
        return IntegerText(static_cast<int64_t>(v));
    } else {
        return TypeName(typeid(T));
    }
}

// How a value of type T is stored: texts of every kind become std::string.
template <class T>
using Stored = std::conditional_t<std::is_convertible_v<T, std::string_view> &&
                                      !std::is_same_v<std::decay_t<T>, std::nullptr_t>,
                                  std::string, std::decay_t<T>>;

}  // namespace object_detail

class Object {
public:
    Object() = default;
    Object(std::nullptr_t) {}   // NOLINT: a missing value reads naturally as nullptr
    Object(const Text& text) {  // NOLINT: nullable texts convert implicitly
        if (text) {
            Set<std::string>(*text);
        }
    }
    template <class T>
    requires(!std::is_same_v<std::decay_t<T>, Object> && !std::is_same_v<std::decay_t<T>, Text> &&
             !std::is_same_v<std::decay_t<T>, std::nullptr_t>)
        Object(T&& value) {  // NOLINT: any value converts implicitly, as the buses expect
        using S = object_detail::Stored<T>;
        if constexpr (std::is_pointer_v<std::remove_cvref_t<T>> && std::is_same_v<S, std::string>) {
            if (value != nullptr) {  // a null C text is a missing value
                Set<std::string>(std::string(value));
            }
        } else if constexpr (std::is_same_v<S, std::string>) {
            Set<std::string>(std::string(std::string_view(value)));
        } else {
            Set<S>(std::forward<T>(value));
        }
    }

    bool HasValue() const { return value_.has_value(); }
    explicit operator bool() const { return HasValue(); }

    // The text form; empty when there is no value.
    std::string ToString() const { return text_ ? text_(value_) : std::string(); }

    // True for values of an integral type other than bool and characters.
    bool IsInteger() const { return integer_; }

    template <class T>
    bool Is() const {
        return value_.type() == typeid(T);
    }
    // The held value when it is exactly a T, else nullptr.
    template <class T>
    const T* TryGet() const {
        return std::any_cast<T>(&value_);
    }

private:
    template <class S, class V>
    void Set(V&& v) {
        value_.emplace<S>(std::forward<V>(v));
        text_ = &object_detail::TextOf<S>;
        integer_ = std::is_integral_v<S> && !std::is_same_v<S, bool> && !std::is_same_v<S, char> &&
                   !std::is_same_v<S, char16_t> && !object_detail::HasToText<S>;
    }

    std::any value_;
    std::string (*text_)(const std::any&) = nullptr;
    bool integer_ = false;
};

}  // namespace clientcore
