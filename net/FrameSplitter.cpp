#include "net/FrameSplitter.h"

#include <cstring>
#include <string>
#include <utility>

#include "net/MsgDef.h"
#include "platform/os/Console.h"
#include "protocol/catalog/Login.h"

FrameSplitter::FrameSplitter(const CSymmetricEncrypt& key, MsgSendPacketMgr& pool, Sink sink)
    : key_(key), pool_(pool), sink_(std::move(sink)) {}

FrameSplitter::Result FrameSplitter::Split(std::span<uint8_t> buffer, int32_t held,
                                           const Budget& budget) {
    Budget left = budget;
    Result result;
    int32_t start = 0;
    // One key for the whole split: the key changes only when the main thread handles a key
    // message, and a connection's split ends at each key message until then.
    CSymmetricEncrypt::KeyPtr key;
    // The pool's lock once for the split: only this thread lends from the receive pool, the
    // main thread frees into it without the lock.
    MsgPacketPool::Lending lending(pool_);
    while (held - start >= kShortHeaderLength) {
        bool keyMessage = false;
        int32_t length = 0;
        const Step step =
            TrySplitMessage(buffer, held, start, left, length, keyMessage, key, lending);
        if (step == Step::Incomplete) {
            break;
        }
        if (step == Step::OverBudget) {
            result.stop = Stop::Budget;
            result.next = length;
            break;
        }
        if (keyMessage && budget.stopAfterKeyMessage) {
            result.stop = Stop::KeyMessage;
            break;
        }
    }
    if (start > 0) {
        std::memmove(buffer.data(), buffer.data() + start, static_cast<size_t>(held - start));
        held -= start;
    }
    result.held = held;
    return result;
}

bool FrameSplitter::IsKeyMessage(std::span<const uint8_t> frame, bool isLong) {
    const size_t at = isLong ? 8 : 1;  // the category byte, then the id
    return frame.size() >= at + 3 &&
           frame[at] == static_cast<uint8_t>(MsgConfirmEncrypt::Category) &&
           static_cast<int16_t>(frame[at + 1] | frame[at + 2] << 8) == MsgConfirmEncrypt::Id;
}

FrameSplitter::Step FrameSplitter::TrySplitMessage(std::span<uint8_t> buffer, int32_t bufferIndex,
                                                   int32_t& start, Budget& budget, int32_t& length,
                                                   bool& keyMessage, CSymmetricEncrypt::KeyPtr& key,
                                                   MsgPacketPool::Lending& lending) {
    uint8_t* const frame = buffer.data() + start;
    const int32_t held = bufferIndex - start;
    bool isLong = false;
    if (frame[0] == MsgDef::c_msg_new_header_flag1 && frame[1] == MsgDef::c_msg_new_header_flag2) {
        isLong = true;
    } else if (frame[0] != MsgDef::c_msg_header_flag) {
        ++start;  // junk: dropped one byte at a time
        return Step::Dropped;
    }
    if (isLong && held < 8) {
        return Step::Incomplete;
    }
    const int32_t at = isLong ? 6 : 4;
    const int32_t size = static_cast<int16_t>(frame[at] | frame[at + 1] << 8);
    // A length of 0, a negative one or one shorter than the header frames nothing.
    if (size < (isLong ? MsgDef::s_new_msg_head_len : kShortHeaderLength)) {
        ++start;
        return Step::Dropped;
    }
    if (held < size) {
        return Step::Incomplete;
    }
    length = size;
    if (budget.frames <= 0 || (budget.bytes < size && !budget.takeFirst)) {
        return Step::OverBudget;
    }
    if (held >= MsgDef::MAX) {
        platform::Console::Error("error!!!!!!!!!!bufferIndex >= " + std::to_string(MsgDef::MAX));
    }
    if (isLong) {
        if (!key) {
            key = key_.CurrentKey();
        }
        if (key->length != 0) {
            CSymmetricEncrypt::XorBody(
                *key, std::span<uint8_t>(frame + MsgDef::s_new_msg_head_len,
                                         static_cast<size_t>(size - MsgDef::s_new_msg_head_len)));
        }
    }
    keyMessage = IsKeyMessage(std::span<const uint8_t>(frame, static_cast<size_t>(size)), isLong);
    std::shared_ptr<MsgPacket> packet = lending.Lend(size);
    packet->CopyData(std::span<const uint8_t>(frame, static_cast<size_t>(size)), size, isLong);
    // Charged with the length it was admitted by, so the bound the budget comes from holds.
    --budget.frames;
    budget.bytes -= size;
    budget.takeFirst = false;
    sink_(std::move(packet));
    start += size;
    return Step::Taken;
}
