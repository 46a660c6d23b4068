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
// A split may be held to a budget, so that the queue the frames go to stays within its bounds:
// it stops before a frame that the budget has no room for, and, when asked, right after the key
// message (MsgConfirmEncrypt), so that the frames behind it wait in the buffer, still
// enciphered or not, until the key that message sets is in force.
//
// It works on bytes it is given and owns nothing but its references, so the connection's
// receive thread and the fuzz targets drive the same code, the latter without a socket.
// Used by one thread at a time (the receive thread).

#include <climits>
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

    // How much one split may hand over: frames, and bytes of frames (each frame counts its own
    // length, header included, whatever the capacity of the packet it lands in). A frame is
    // taken while a frame is left and its length fits the bytes left; it is charged that length.
    struct Budget {
        int64_t frames = INT64_MAX;
        int64_t bytes = INT64_MAX;
        // Stop right after handing over a key message.
        bool stopAfterKeyMessage = false;
        // The first frame is taken whatever the bytes left (the queue it goes to is empty).
        bool takeFirst = false;
    };
    enum class Stop {
        // Every complete frame was taken; what is left is an incomplete frame, if anything.
        Drained,
        // The next frame did not fit the budget.
        Budget,
        // A key message was the last frame taken.
        KeyMessage,
    };
    struct Result {
        int32_t held = 0;  // bytes held at the front of the buffer afterwards
        Stop stop = Stop::Drained;
        // Stop::Budget: the length of the complete frame at the front of the buffer that the
        // budget had no room for, header included; otherwise 0.
        int32_t next = 0;
    };

    FrameSplitter(const CSymmetricEncrypt& key, MsgSendPacketMgr& pool, Sink sink);

    // Splits the complete frames of the `held` bytes at the front of `buffer` as far as the
    // budget allows, then moves what is left to the front once.
    Result Split(std::span<uint8_t> buffer, int32_t held, const Budget& budget);
    // Splits every complete frame. Returns the number of bytes held afterwards.
    int32_t Split(std::span<uint8_t> buffer, int32_t held) { return Split(buffer, held, {}).held; }

    // Whether a frame is the key message, from its header.
    static bool IsKeyMessage(std::span<const uint8_t> frame, bool isLong);

private:
    enum class Step { Taken, Dropped, Incomplete, OverBudget };
    // One split step at `start` of the bytes before `bufferIndex`. At least 6 bytes are held
    // from `start`. A frame taken is charged to `budget`; `length` is set to the length of the
    // frame found there, taken or not.
    // `key` is the split's key, taken at its first long frame.
    // The packets come from `lending`, which holds the pool's lock for the split.
    Step TrySplitMessage(std::span<uint8_t> buffer, int32_t bufferIndex, int32_t& start,
                         Budget& budget, int32_t& length, bool& keyMessage,
                         CSymmetricEncrypt::KeyPtr& key, MsgPacketPool::Lending& lending);

    const CSymmetricEncrypt& key_;
    MsgSendPacketMgr& pool_;
    Sink sink_;
};
