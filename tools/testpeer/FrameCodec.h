#pragma once
// The server side of the frame layout, for the test peer: building frames in either header form
// (with the body XOR and the check word of a long frame) and splitting a received byte stream
// into frames, verifying the check word of each long one.
//
//   long:  0x1B 0x14 [check word u32] [length u16] [category u8] [id i16] [length u16] [0]
//   short: 0x2F [category u8] [id i16] [length u16]
//
// Little-endian; the length is the whole frame's, header included. Short frames are never
// enciphered.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tools/testpeer/PeerCipher.h"

namespace testpeer {

enum class HeaderForm { Short, Long };

constexpr size_t kLongHeaderSize = 14;
constexpr size_t kShortHeaderSize = 6;

struct Frame {
    uint8_t category = 0;
    int16_t id = 0;
    std::vector<uint8_t> body;
    HeaderForm form = HeaderForm::Long;
};

// The wire bytes of `frame`: a long body is enciphered with the cipher's key (if any), then the
// check word is set. `lengthField`, when given, is written in place of the real length (in
// both fields of a long header), for frames that lie about their length.
std::vector<uint8_t> EncodeFrame(const Frame& frame, const PeerCipher& cipher,
                                 std::optional<int16_t> lengthField = std::nullopt);

// Little-endian field writers for bodies.
void AppendInt16(std::vector<uint8_t>& out, int16_t value);
void AppendInt32(std::vector<uint8_t>& out, int32_t value);

struct SplitFrame {
    Frame frame;              // body deciphered
    bool checkWordOk = true;  // always true for a short frame
    uint32_t checkWord = 0;   // as received (long frames)
    uint32_t expectedCheckWord = 0;
};

// Splits a received stream into frames. Bytes that start no frame, and a header whose length
// is smaller than the header itself (0 and negative included), are junk: dropped one byte at a
// time, as the client does.
class FrameSplitter {
public:
    void Append(std::span<const uint8_t> bytes);

    // The next complete frame from the front, after dropping the junk before it (added to
    // `junk`); none while no complete frame is buffered. Long bodies are deciphered with the
    // cipher's key as it is at this call.
    std::optional<SplitFrame> Next(const PeerCipher& cipher, size_t& junk);

    size_t Buffered() const { return buffer_.size() - start_; }

private:
    std::vector<uint8_t> buffer_;
    size_t start_ = 0;  // bytes before it are taken; dropped at the next Append
};

}  // namespace testpeer
