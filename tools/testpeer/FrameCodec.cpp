/*
 * Turns frames into wire bytes and a received byte stream back into frames. EncodeFrame lays out
 * the header and, for a long frame, enciphers the body and sets the check word through the
 * PeerCipher passed in. On the way back, FrameSplitter::Append stores bytes as they arrive and
 * Next is called until it returns nothing. A frame cut off by the end of the buffer stays there,
 * and a later call starts again at its first byte.
 */
#include "tools/testpeer/FrameCodec.h"

namespace testpeer {
namespace {

constexpr uint8_t kShortFlag = 0x2F;
constexpr uint8_t kLongFlag1 = 0x1B;
constexpr uint8_t kLongFlag2 = 0x14;

void PutUInt16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

// Signed, so a length or id with the top bit set comes out negative: the bytes FF FF give -1,
// which Next then treats as a bad length.
int16_t GetInt16(const uint8_t* at) {
    return static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8)));
}

uint32_t GetUInt32(const uint8_t* at) {
    // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more shifted by
    // 24 would reach the sign bit.
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

}  // namespace

void AppendInt16(std::vector<uint8_t>& out, int16_t value) {
    const auto bits = static_cast<uint16_t>(value);
    out.push_back(static_cast<uint8_t>(bits));
    out.push_back(static_cast<uint8_t>(bits >> 8));
}

void AppendInt32(std::vector<uint8_t>& out, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(bits >> shift));
    }
}

std::vector<uint8_t> EncodeFrame(const Frame& frame, const PeerCipher& cipher,
                                 std::optional<int16_t> lengthField) {
    const bool isLong = frame.form == HeaderForm::Long;
    const size_t header = isLong ? kLongHeaderSize : kShortHeaderSize;
    std::vector<uint8_t> bytes(header);
    bytes.insert(bytes.end(), frame.body.begin(), frame.body.end());
    // A given length goes out bit for bit, so -1 is written as FF FF. Otherwise 6 body bytes make
    // 20 in a long frame and 12 in a short one.
    const auto length = static_cast<uint16_t>(lengthField ? static_cast<uint16_t>(*lengthField)
                                                          : static_cast<uint16_t>(bytes.size()));
    const auto id = static_cast<uint16_t>(frame.id);
    if (!isLong) {
        bytes[0] = kShortFlag;
        bytes[1] = frame.category;
        PutUInt16(&bytes[2], id);
        PutUInt16(&bytes[4], length);
        return bytes;
    }
    bytes[0] = kLongFlag1;
    bytes[1] = kLongFlag2;
    PutUInt16(&bytes[6], length);
    bytes[8] = frame.category;
    PutUInt16(&bytes[9], id);
    PutUInt16(&bytes[11], length);
    bytes[13] = 0;
    // The order matters: CheckWord covers the body as sent and the header, so the body must be
    // enciphered and the other header fields filled in first.
    cipher.XorBody(std::span(bytes).subspan(kLongHeaderSize));
    const uint32_t word = cipher.CheckWord(bytes);
    for (int i = 0; i < 4; ++i) {
        bytes[2 + i] = static_cast<uint8_t>(word >> (8 * i));
    }
    return bytes;
}

void FrameSplitter::Append(std::span<const uint8_t> bytes) {
    if (start_ > 0) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::optional<SplitFrame> FrameSplitter::Next(const PeerCipher& cipher, size_t& junk) {
    for (;;) {
        const size_t held = Buffered();
        if (held == 0) {
            return std::nullopt;
        }
        const uint8_t* at = buffer_.data() + start_;
        size_t header = 0;
        if (at[0] == kShortFlag) {
            header = kShortHeaderSize;
        } else if (at[0] == kLongFlag1) {
            // A lone 0x1B may be the first half of a long header, so it is kept until the next
            // byte decides.
            if (held < 2) {
                return std::nullopt;
            }
            if (at[1] == kLongFlag2) {
                header = kLongHeaderSize;
            }
        }
        const size_t lengthAt = header == kLongHeaderSize ? 6 : 4;
        if (header != 0 && held < lengthAt + 2) {
            return std::nullopt;
        }
        const int size = header != 0 ? GetInt16(at + lengthAt) : 0;
        // Only one byte is dropped, not the whole header, so a real frame that starts inside the
        // bad one is still found.
        if (header == 0 || size < static_cast<int>(header)) {
            ++junk;
            ++start_;
            continue;
        }
        if (held < static_cast<size_t>(size)) {
            return std::nullopt;
        }

        SplitFrame split;
        split.frame.form = header == kLongHeaderSize ? HeaderForm::Long : HeaderForm::Short;
        std::span<const uint8_t> wire(at, static_cast<size_t>(size));
        if (split.frame.form == HeaderForm::Long) {
            split.frame.category = at[8];
            split.frame.id = GetInt16(at + 9);
            split.checkWord = GetUInt32(at + 2);
            // Computed on the bytes as received; only the copy in split.frame.body is deciphered,
            // further down.
            split.expectedCheckWord = cipher.CheckWord(wire);
            split.checkWordOk = split.checkWord == split.expectedCheckWord;
        } else {
            split.frame.category = at[1];
            split.frame.id = GetInt16(at + 2);
        }
        split.frame.body.assign(wire.begin() + static_cast<std::ptrdiff_t>(header), wire.end());
        if (split.frame.form == HeaderForm::Long) {
            cipher.XorBody(split.frame.body);
        }
        start_ += static_cast<size_t>(size);
        return split;
    }
}

}  // namespace testpeer
