#pragma once
// The receive side's stream splitter: cuts the bytes held at the front of a connection's
// receive buffer into frames. Each complete frame is deciphered (a long frame, while the
// connection has a key), copied into a packet of the receive pool and handed to the sink;
// junk is dropped one byte at a time; an incomplete frame waits for more bytes.
//
// Frame forms: 0x1B 0x14 starts a long frame (14-byte header, length at offset 6), 0x2F a short
// one (6-byte header, length at offset 4). The length is the whole frame's, read as a signed
// 16-bit value, so no frame is longer than 32767 bytes; a length shorter than the header (0 and
// negative ones among them) frames nothing and its first byte is dropped as junk. The check
// word is not verified.
//
// It works on bytes it is given and owns nothing but its references, so the connection's
// receive thread and the fuzz targets drive the same code, the latter without a socket.
// Used by one thread at a time (the receive thread).

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "net/CSymmetricEncrypt.h"
#include "net/MsgPacket.h"
#include "net/MsgPacketPool.h"

class FrameSplitter {
public:
    // Takes each split packet; called on the splitting thread.
    using Sink = std::function<void(std::shared_ptr<MsgPacket>)>;

    FrameSplitter(const CSymmetricEncrypt& key, MsgSendPacketMgr& pool, Sink sink);

    // Splits every complete frame of the `held` bytes at the front of `buffer`, then moves what
    // is left to the front once. Returns the number of bytes held afterwards.
    int32_t Split(std::span<uint8_t> buffer, int32_t held);

private:
    // One split step at `start` of the bytes before `bufferIndex`: a frame handed over or a junk
    // byte dropped (true), or an incomplete frame (false). At least 6 bytes are held from `start`.
    bool TrySplitMessage(std::span<uint8_t> buffer, int32_t bufferIndex, int32_t& start);

    const CSymmetricEncrypt& key_;
    MsgSendPacketMgr& pool_;
    Sink sink_;
};
