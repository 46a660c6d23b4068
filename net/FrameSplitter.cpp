#include "net/FrameSplitter.h"

#include <cstring>
#include <string>
#include <utility>

#include "net/MsgDef.h"
#include "platform/Console.h"

FrameSplitter::FrameSplitter(const CSymmetricEncrypt& key, MsgSendPacketMgr& pool, Sink sink)
    : key_(key), pool_(pool), sink_(std::move(sink)) {}

int32_t FrameSplitter::Split(std::span<uint8_t> buffer, int32_t held) {
    int32_t start = 0;
    while (held - start >= kShortHeaderLength) {
        if (!TrySplitMessage(buffer, held, start)) {
            break;
        }
    }
    if (start > 0) {
        std::memmove(buffer.data(), buffer.data() + start, static_cast<size_t>(held - start));
        held -= start;
    }
    return held;
}

bool FrameSplitter::TrySplitMessage(std::span<uint8_t> buffer, int32_t bufferIndex,
                                    int32_t& start) {
    uint8_t* const frame = buffer.data() + start;
    const int32_t held = bufferIndex - start;
    bool isLong = false;
    if (frame[0] == MsgDef::c_msg_new_header_flag1 && frame[1] == MsgDef::c_msg_new_header_flag2) {
        isLong = true;
    } else if (frame[0] != MsgDef::c_msg_header_flag) {
        ++start;  // junk: dropped one byte at a time
        return true;
    }
    if (isLong && held < 8) {
        return false;
    }
    const int32_t at = isLong ? 6 : 4;
    const int32_t size = static_cast<int16_t>(frame[at] | frame[at + 1] << 8);
    // A length of 0, a negative one or one shorter than the header frames nothing.
    if (size < (isLong ? MsgDef::s_new_msg_head_len : kShortHeaderLength)) {
        ++start;
        return true;
    }
    if (held < size) {
        return false;
    }
    if (held >= MsgDef::MAX) {
        platform::Console::Error("error!!!!!!!!!!bufferIndex >= " + std::to_string(MsgDef::MAX));
    }
    if (isLong) {
        const CSymmetricEncrypt::KeyPtr key = key_.CurrentKey();  // one key for the whole frame
        if (key->length != 0) {
            CSymmetricEncrypt::XorBody(
                *key, std::span<uint8_t>(frame + MsgDef::s_new_msg_head_len,
                                         static_cast<size_t>(size - MsgDef::s_new_msg_head_len)));
        }
    }
    std::shared_ptr<MsgPacket> packet = pool_.GetMsgPacket(size);
    packet->CopyData(std::span<const uint8_t>(frame, static_cast<size_t>(size)), size, isLong);
    sink_(std::move(packet));
    start += size;
    return true;
}
