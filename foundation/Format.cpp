/*
 * Expands numbered placeholders in one left-to-right pass. At each position FormatText first looks
 * for a doubled brace, then lets ParsePlaceholder try, and otherwise copies the character. A
 * parsed placeholder goes to Render, which makes the argument's padded text, and the scan resumes
 * at its end; after a failed parse it resumes just past the brace.
 */
#include "foundation/Format.h"

#include <cctype>
#include <cstdlib>

namespace clientcore {

namespace {

struct Placeholder {
    size_t index = 0;
    int width = 0;  // negative: left aligned
    char letter = 0;
    int precision = -1;
    size_t end = 0;  // one past the closing brace
};

bool ParseNumber(std::string_view s, size_t& pos, long& out) {
    const size_t start = pos;
    long value = 0;
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
        // Tested before the next digit is added, so the largest result is 10,000,009, which fits
        // an int and a 32-bit long.
        if (value > 1'000'000) {
            return false;  // absurd indexes and widths are not placeholders
        }
        value = value * 10 + (s[pos] - '0');
        ++pos;
    }
    out = value;
    return pos > start;
}

// Parses "{index[,width][:Xn]}" starting at the opening brace.
bool ParsePlaceholder(std::string_view s, size_t open, Placeholder& p) {
    size_t pos = open + 1;
    long number = 0;
    if (!ParseNumber(s, pos, number)) {
        return false;
    }
    p.index = static_cast<size_t>(number);
    if (pos < s.size() && s[pos] == ',') {
        ++pos;
        const bool left = pos < s.size() && s[pos] == '-';
        if (left) {
            ++pos;
        }
        if (!ParseNumber(s, pos, number)) {
            return false;
        }
        p.width = static_cast<int>(left ? -number : number);
    }
    if (pos < s.size() && s[pos] == ':') {
        ++pos;
        if (pos < s.size() && std::isalpha(static_cast<unsigned char>(s[pos]))) {
            p.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(s[pos])));
            ++pos;
            // A missing or too large precision leaves -1, so Render adds no zeros; the loop below
            // skips any digits left over.
            if (ParseNumber(s, pos, number)) {
                p.precision = static_cast<int>(number);
            }
        }
        // Other format texts are not understood; they are skipped up to the closing brace.
        while (pos < s.size() && s[pos] != '}' && s[pos] != '{') {
            ++pos;
        }
    }
    if (pos >= s.size() || s[pos] != '}') {
        return false;
    }
    p.end = pos + 1;
    return true;
}

std::string Render(const Object& value, const Placeholder& p) {
    std::string text = value.ToString();
    // Zeros go after the sign and do not count it: -5 with D3 has one digit, gets two zeros and
    // becomes "-005". The width padding comes afterwards, around the finished number.
    if (p.letter == 'D' && value.IsInteger() && p.precision > 0) {
        const bool negative = !text.empty() && text[0] == '-';
        const size_t digits = text.size() - (negative ? 1 : 0);
        if (digits < static_cast<size_t>(p.precision)) {
            text.insert(negative ? 1 : 0, static_cast<size_t>(p.precision) - digits, '0');
        }
    }
    const auto width = static_cast<size_t>(std::abs(p.width));
    if (text.size() < width) {
        if (p.width > 0) {
            text.insert(0, width - text.size(), ' ');
        } else {
            text.append(width - text.size(), ' ');
        }
    }
    return text;
}

}  // namespace

std::string FormatText(std::string_view format, std::span<const Object> args) {
    std::string out;
    out.reserve(format.size() + 16 * args.size());
    size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        // Must come before the placeholder attempt: "{{0}}" then gives "{0}" as plain text instead
        // of argument 0 in braces.
        if ((c == '{' || c == '}') && i + 1 < format.size() && format[i + 1] == c) {
            out += c;
            i += 2;
            continue;
        }
        Placeholder p;
        if (c == '{' && ParsePlaceholder(format, i, p)) {
            if (p.index < args.size()) {
                out += Render(args[p.index], p);
            } else {
                // An empty value still goes through Render so that the width holds: "{5,4}"
                // without an argument 5 gives four spaces.
                out += Render(Object(), p);
            }
            i = p.end;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

}  // namespace clientcore
