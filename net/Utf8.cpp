#include "net/Utf8.h"

#include <cstddef>

namespace utf8 {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

struct LeadInfo {
    int length;   // 0: the byte starts no sequence
    uint8_t low;  // allowed range of the second byte
    uint8_t high;
};

// The sequence length that a lead byte announces and the range its second byte must lie in,
// which excludes overlong forms, surrogates and values above U+10FFFF.
LeadInfo Lead(uint8_t b) {
    if (b >= 0xC2 && b <= 0xDF) {
        return {2, 0x80, 0xBF};
    }
    if (b == 0xE0) {
        return {3, 0xA0, 0xBF};
    }
    if (b == 0xED) {
        return {3, 0x80, 0x9F};
    }
    if (b >= 0xE1 && b <= 0xEF) {
        return {3, 0x80, 0xBF};
    }
    if (b == 0xF0) {
        return {4, 0x90, 0xBF};
    }
    if (b >= 0xF1 && b <= 0xF3) {
        return {4, 0x80, 0xBF};
    }
    if (b == 0xF4) {
        return {4, 0x80, 0x8F};
    }
    return {0, 0, 0};
}

// Length of the well-formed sequence at `i`, or the negated length of its maximal subpart
// (at least 1) when it is ill-formed.
ptrdiff_t Sequence(std::span<const uint8_t> s, size_t i) {
    const uint8_t b = s[i];
    if (b < 0x80) {
        return 1;
    }
    const LeadInfo lead = Lead(b);
    if (lead.length == 0) {
        return -1;
    }
    size_t j = i + 1;
    if (j >= s.size() || s[j] < lead.low || s[j] > lead.high) {
        return -1;
    }
    for (++j; j < i + static_cast<size_t>(lead.length); ++j) {
        if (j >= s.size() || s[j] < 0x80 || s[j] > 0xBF) {
            return -static_cast<ptrdiff_t>(j - i);
        }
    }
    return lead.length;
}

}  // namespace

std::string Decode(std::span<const uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const ptrdiff_t n = Sequence(bytes, i);
        if (n > 0) {
            out.append(reinterpret_cast<const char*>(bytes.data() + i), static_cast<size_t>(n));
            i += static_cast<size_t>(n);
        } else {
            out.append(kReplacement, 3);
            i += static_cast<size_t>(-n);
        }
    }
    return out;
}

bool IsValid(std::string_view text) {
    const std::span<const uint8_t> s(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    for (size_t i = 0; i < s.size();) {
        const ptrdiff_t n = Sequence(s, i);
        if (n < 0) {
            return false;
        }
        i += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace utf8
