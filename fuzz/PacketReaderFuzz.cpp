// The packet readers on an arbitrary received frame: CopyData, then what the main thread does
// (category, id, BeginReadData) and a sequence of Pop* calls chosen by the input, then Clear.
//
// Input: a flag byte (bit 0: the frame has the long header; bit 1: the packet is a reused one,
// larger than the frame, with bytes of an earlier message beyond it), a 16-bit frame length,
// the frame, for a reused packet a 16-bit count of extra bytes and those bytes, then one byte
// per read (its value modulo 8 picks the reader).
//
// What must hold, besides no crash: every read gives what the wire rules give for the bytes
// in the packet (a field inside the capacity is decoded, one beyond it reads as 0 or no text,
// and the cursor always advances by the field's width), texts come out as well-formed UTF-8
// and unchanged when they were well-formed, and Clear zeroes the bytes below the cursor,
// keeps the others and frees the packet.

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzSupport.h"
#include "net/MsgPacket.h"

using clientcore::Text;

namespace {

// The packet as the wire rules describe it: the capacity's bytes and a cursor.
struct Model {
    std::vector<uint8_t> bytes;
    int64_t cursor = 0;

    bool Fits(int64_t width) const { return cursor + width <= static_cast<int64_t>(bytes.size()); }
    uint64_t Read(int width) {
        uint64_t value = 0;
        if (Fits(width)) {
            for (int i = 0; i < width; ++i) {
                value |= static_cast<uint64_t>(bytes[static_cast<size_t>(cursor) + i]) << (8 * i);
            }
        }
        cursor += width;
        return value;
    }
};

// Well-formed UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool WellFormed(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<uint8_t>(s[i]);
        int n = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + n >= s.size()) {
            return false;
        }
        for (int k = 1; k <= n; ++k) {
            const auto d = static_cast<uint8_t>(s[i + k]);
            if ((d & 0xC0) != 0x80) {
                return false;
            }
            cp = cp << 6 | (d & 0x3F);
        }
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += n + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginRun();
    fuzz::Input in(data, size);
    const uint8_t flags = in.Byte();
    const bool isLong = (flags & 1) != 0;
    const auto frame = in.Take(in.U16() % 32768);
    std::vector<uint8_t> extra;
    if ((flags & 2) != 0) {
        const auto bytes = in.Take(in.U16() % 4096);
        extra.assign(bytes.begin(), bytes.end());
    }
    const auto length = static_cast<int32_t>(frame.size());

    // A reused packet holds an earlier message's bytes beyond the frame.
    MsgPacket packet(0, length + static_cast<int32_t>(extra.size()));
    Model model;
    if (!extra.empty()) {
        std::vector<uint8_t> earlier(frame.size(), 0x5A);
        earlier.insert(earlier.end(), extra.begin(), extra.end());
        packet.CopyData(earlier, static_cast<int32_t>(earlier.size()), false);
        model.bytes = earlier;
    } else {
        model.bytes.assign(frame.size(), 0);
    }
    packet.CopyData(frame, length, isLong);
    std::copy(frame.begin(), frame.end(), model.bytes.begin());
    model.cursor = isLong ? 8 : 1;

    // The main thread: category and id, then the body.
    fuzz::Check(packet.PopByte() == static_cast<uint8_t>(model.Read(1)), "category");
    fuzz::Check(packet.PopShort() == static_cast<int16_t>(model.Read(2)), "message id");
    packet.BeginReadData();
    model.cursor = isLong ? 14 : 6;

    for (const uint8_t op : in.Rest()) {
        switch (op % 8) {
            case 0:
                fuzz::Check(packet.PopByte() == static_cast<uint8_t>(model.Read(1)), "PopByte");
                break;
            case 1:
                fuzz::Check(packet.PopShort() == static_cast<int16_t>(model.Read(2)), "PopShort");
                break;
            case 2:
                fuzz::Check(packet.PopUShort() == static_cast<uint16_t>(model.Read(2)),
                            "PopUShort");
                break;
            case 3:
                fuzz::Check(packet.PopInt() == static_cast<int32_t>(model.Read(4)), "PopInt");
                break;
            case 4:
                fuzz::Check(packet.PopInt64() == static_cast<int64_t>(model.Read(8)), "PopInt64");
                break;
            case 5: {
                const float got = packet.PopFloat();
                fuzz::Check(std::bit_cast<uint32_t>(got) == static_cast<uint32_t>(model.Read(4)),
                            "PopFloat");
                break;
            }
            case 6: {
                const Text got = packet.PopString();
                const auto count = static_cast<int64_t>(model.Read(2));
                std::optional<std::string> raw;
                if (model.Fits(count)) {
                    raw.emplace(model.bytes.begin() + model.cursor,
                                model.bytes.begin() + model.cursor + count);
                }
                model.cursor += count;
                fuzz::Check(got.has_value() == raw.has_value(), "PopString: text or none");
                if (got) {
                    fuzz::Check(WellFormed(*got), "PopString: ill-formed UTF-8 out");
                    fuzz::Check(!WellFormed(*raw) || *got == *raw,
                                "PopString: a well-formed text changed");
                    fuzz::Check(raw->empty() == got->empty(), "PopString: empty or not");
                }
                break;
            }
            case 7:
                packet.BeginReadData();
                model.cursor = isLong ? 14 : 6;
                break;
        }
    }

    // Clear: the bytes below the cursor zeroed, the others kept, the packet free.
    const int64_t cursor = model.cursor;
    packet.Clear();
    const auto after = packet.Bytes();
    fuzz::Check(after.size() >= model.bytes.size(), "Clear shrank the packet");
    for (size_t i = 0; i < model.bytes.size(); ++i) {
        const uint8_t want = static_cast<int64_t>(i) < cursor ? 0 : model.bytes[i];
        fuzz::Check(after[i] == want, "Clear: a byte below the cursor kept or one above lost");
    }
    fuzz::Check(
        !packet.IsUsed.load() && !packet.bEncryptHead && packet.msgCate == 0 && packet.msgID == 0,
        "Clear: the packet is not empty and free");
    return 0;
}
