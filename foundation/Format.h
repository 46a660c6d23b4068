#pragma once
// Composite format texts with numbered placeholders: "{0}" takes the text form of argument 0,
// "{1:D2}" an integer argument in decimal with at least two digits, "{0,6}" / "{0,-6}" pads
// to a width (right / left aligned). "{{" and "}}" stand for single braces.
//
// A format text that does not fit its arguments never fails: a placeholder whose number has
// no argument (or a missing value) gives the empty text, a format letter that does not apply
// to the value is ignored, and a brace that opens no well-formed placeholder is kept as it is.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "foundation/Object.h"

namespace clientcore {

std::string FormatText(std::string_view format, std::span<const Object> args);

inline std::string FormatText(std::string_view format, std::initializer_list<Object> args) {
    return FormatText(format, std::span<const Object>(args.begin(), args.size()));
}

}  // namespace clientcore
