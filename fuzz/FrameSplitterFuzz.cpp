// The receive side's frame splitter fed an arbitrary byte stream in arbitrary chunks, with or
// without a key, the way the receive thread feeds it: each receive takes at most the free room
// of the 65535-byte buffer, then every complete frame is split off.
//
// Input: a flag byte (bit 0: a key; bit 1: the main thread clears each packet at once instead
// of after each receive), the key (a length byte, 1 to 16 bytes), a count byte and that many
// chunk sizes (16-bit, used in turn), a repeat byte, then the stream, sent that many times (so
// that short inputs still fill the buffer).
//
// What must hold, besides no crash: the frames queued are exactly those that a plain walk over
// the whole stream finds (so chunking changes nothing), long bodies XORed with the key, the
// packet's header fields read as the main thread reads them, the bytes left over are the
// incomplete tail, and a full buffer always makes progress.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzSupport.h"
#include "net/CSymmetricEncrypt.h"
#include "net/FrameSplitter.h"
#include "net/MsgDef.h"
#include "net/MsgPacketPool.h"

namespace {

struct Frame {
    bool isLong = false;
    std::vector<uint8_t> bytes;
};

int32_t LengthField(std::span<const uint8_t> frame, bool isLong) {
    const size_t at = isLong ? 6 : 4;
    return static_cast<int16_t>(frame[at] | frame[at + 1] << 8);
}

// The frame rules walked once over the whole stream. Returns where the walk stopped.
size_t WalkFrames(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& key,
                  std::vector<Frame>& frames) {
    size_t pos = 0;
    while (stream.size() - pos >= 6) {
        const uint8_t* p = stream.data() + pos;
        const size_t left = stream.size() - pos;
        const bool isLong = p[0] == 0x1B && p[1] == 0x14;
        if (!isLong && p[0] != 0x2F) {
            ++pos;
            continue;
        }
        if (isLong && left < 8) {
            break;
        }
        const int32_t size = LengthField({p, left}, isLong);
        if (size < (isLong ? 14 : 6)) {
            ++pos;
            continue;
        }
        if (left < static_cast<size_t>(size)) {
            break;
        }
        Frame frame{isLong, std::vector<uint8_t>(p, p + size)};
        if (isLong && !key.empty()) {
            for (size_t j = 14; j < frame.bytes.size(); ++j) {
                frame.bytes[j] ^= key[(j - 14) % key.size()];
            }
        }
        frames.push_back(std::move(frame));
        pos += static_cast<size_t>(size);
    }
    return pos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginRun();
    fuzz::Input in(data, size);
    const uint8_t flags = in.Byte();
    std::vector<uint8_t> key;
    if ((flags & 1) != 0) {
        const auto bytes = in.Take(1 + in.Byte() % 16);
        key.assign(bytes.begin(), bytes.end());
    }
    const bool clearAtOnce = (flags & 2) != 0;
    std::vector<size_t> chunks;
    for (int n = 1 + in.Byte() % 8; n > 0; --n) {
        chunks.push_back(1 + in.U16());
    }
    const int repeat = 1 + in.Byte() % 32;
    const auto body = in.Rest();
    std::vector<uint8_t> stream;
    for (int i = 0; i < repeat; ++i) {
        stream.insert(stream.end(), body.begin(), body.end());
    }

    CSymmetricEncrypt cse;
    if (!key.empty()) {
        cse.m_pKey = key;
        cse.m_nKeyLen = static_cast<uint32_t>(key.size());
    }
    MsgSendPacketMgr pool(NetServerType::Local);
    std::vector<Frame> got;
    std::vector<std::shared_ptr<MsgPacket>> held;
    FrameSplitter splitter(cse, pool, [&](std::shared_ptr<MsgPacket> packet) {
        // What the main thread reads first: category and id from the header.
        const bool isLong = packet->bEncryptHead;
        const auto bytes = packet->Bytes();
        fuzz::Check(bytes.size() >= (isLong ? 14u : 6u), "a packet smaller than a header");
        const int32_t length = LengthField(bytes, isLong);
        fuzz::Check(length >= (isLong ? 14 : 6) && static_cast<size_t>(length) <= bytes.size(),
                    "a packet smaller than its frame");
        fuzz::Check(packet->CopiedLength() == length, "the length the queue counts");
        const size_t at = isLong ? 8 : 1;
        fuzz::Check(packet->PopByte() == bytes[at], "category");
        fuzz::Check(packet->PopShort() == static_cast<int16_t>(bytes[at + 1] | bytes[at + 2] << 8),
                    "message id");
        got.push_back({isLong, std::vector<uint8_t>(bytes.begin(), bytes.begin() + length)});
        if (clearAtOnce) {
            pool.PopMsgPacket(packet);
        } else {
            held.push_back(std::move(packet));
        }
    });

    std::vector<uint8_t> buffer(MsgDef::MAX, 0);
    int32_t bufferIndex = 0;
    size_t sent = 0;
    for (size_t turn = 0; sent < stream.size(); ++turn) {
        const auto room = static_cast<size_t>(MsgDef::MAX - bufferIndex);
        fuzz::Check(room > 0, "the receive buffer is full and the split made no progress");
        const size_t n = std::min({chunks[turn % chunks.size()], room, stream.size() - sent});
        std::memcpy(buffer.data() + bufferIndex, stream.data() + sent, n);
        sent += n;
        bufferIndex += static_cast<int32_t>(n);
        bufferIndex = splitter.Split(buffer, bufferIndex);
        fuzz::Check(bufferIndex >= 0 && bufferIndex <= MsgDef::MAX, "held count out of range");
        for (const auto& packet : held) {
            pool.PopMsgPacket(packet);
        }
        held.clear();
    }

    std::vector<Frame> want;
    const size_t stop = WalkFrames(stream, key, want);
    fuzz::Check(got.size() == want.size(), "the number of frames");
    for (size_t i = 0; i < want.size(); ++i) {
        fuzz::Check(got[i].isLong == want[i].isLong, "a frame's header form");
        fuzz::Check(got[i].bytes == want[i].bytes, "a frame's bytes");
    }
    fuzz::Check(static_cast<size_t>(bufferIndex) == stream.size() - stop,
                "the bytes left over after the last frame");
    fuzz::Check(std::equal(buffer.begin(), buffer.begin() + bufferIndex,
                           stream.begin() + static_cast<std::ptrdiff_t>(stop)),
                "the bytes held are the stream's tail");
    return 0;
}
