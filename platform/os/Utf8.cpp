#include "platform/os/Utf8.h"

namespace platform::Utf8 {
namespace {

struct Lead {
    size_t length;  // 0: the byte starts no sequence
    uint8_t low;    // the range the second byte must lie in
    uint8_t high;
};

// The sequence length a lead byte announces and the range of its second byte, which excludes
// overlong forms, surrogates and values past U+10FFFF.
Lead LeadOf(uint8_t b) {
    if (b >= 0xC2 && b <= 0xDF) {
        return {2, 0x80, 0xBF};
    }
    if (b >= 0xE0 && b <= 0xEF) {
        return {3, static_cast<uint8_t>(b == 0xE0 ? 0xA0 : 0x80),
                static_cast<uint8_t>(b == 0xED ? 0x9F : 0xBF)};
    }
    if (b >= 0xF0 && b <= 0xF4) {
        return {4, static_cast<uint8_t>(b == 0xF0 ? 0x90 : 0x80),
                static_cast<uint8_t>(b == 0xF4 ? 0x8F : 0xBF)};
    }
    return {0, 0, 0};
}

}  // namespace

Sequence At(std::span<const uint8_t> bytes, size_t pos, IllFormed rule) {
    const uint8_t lead = bytes[pos];
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    const Lead info = LeadOf(lead);
    size_t taken = 1;  // the bytes that fit so far: the maximal subpart when the sequence breaks
    if (info.length != 0) {
        char32_t code = lead & (0x7Fu >> info.length);
        for (; taken < info.length && pos + taken < bytes.size(); ++taken) {
            const uint8_t b = bytes[pos + taken];
            if (b < (taken == 1 ? info.low : 0x80) || b > (taken == 1 ? info.high : 0xBF)) {
                break;
            }
            code = code << 6 | (b & 0x3Fu);
        }
        if (taken == info.length) {
            return {code, taken, true};
        }
    }
    return {kReplacement, rule == IllFormed::kReplaceEachByte ? 1 : taken, false};
}

std::optional<std::string> Decode(std::span<const uint8_t> bytes, IllFormed rule) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const Sequence s = At(bytes, i, rule);
        if (s.wellFormed) {
            out.append(reinterpret_cast<const char*>(bytes.data() + i), s.length);
        } else if (rule == IllFormed::kFail) {
            return std::nullopt;
        } else {
            out += "\xEF\xBF\xBD";  // U+FFFD
        }
        i += s.length;
    }
    return out;
}

bool IsWellFormed(std::span<const uint8_t> bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const Sequence s = At(bytes, i, IllFormed::kFail);
        if (!s.wellFormed) {
            return false;
        }
        i += s.length;
    }
    return true;
}

}  // namespace platform::Utf8
