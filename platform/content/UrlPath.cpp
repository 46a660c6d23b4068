/*
 * Builds URL paths one byte at a time, so a multi-byte UTF-8 character becomes several escapes in
 * a row.
 */
#include "platform/content/UrlPath.h"

namespace platform::UrlPath {
namespace {

bool StandsAsItIs(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return std::string_view("-._~!$&'()*+,;=:@").find(static_cast<char>(c)) !=
           std::string_view::npos;
}

}  // namespace

std::string Encode(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (const char ch : path) {
        // Unsigned so that both table indexes stay within 0 to 15: 0xC3 gives "%C3", while a
        // negative char would shift to a negative index.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '/' || StandsAsItIs(c)) {
            out += ch;
            continue;
        }
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 0x0F];
    }
    return out;
}

std::string FileUrl(std::string_view path) {
    return "file://" + Encode(path);
}

}  // namespace platform::UrlPath
