#include "net/MsgPacketPool.h"

#include <algorithm>
#include <climits>

#include "platform/os/Errors.h"

std::shared_ptr<MsgPacket> MsgPacketPool::GetMsgPacket(int32_t size) {
    platform::MutexLock lock(mutex_);
    const auto count = static_cast<int32_t>(MsgPackets.size());
    int32_t start = 0;
    if (marksValid_) {
        start =
            std::min(firstMaybeFree_, freedMark_->exchange(INT32_MAX, std::memory_order_acquire));
    }
    int32_t firstFree = -1;  // the first free entry of this scan, fitting or not
    for (int32_t i = start; i < count; ++i) {
        const std::shared_ptr<MsgPacket>& p = MsgPackets[static_cast<size_t>(i)];
        // The flag first: only a free packet's capacity may be read, a lent one may be growing.
        if (!p || p->IsUsed.load(std::memory_order_acquire)) {
            continue;
        }
        if (firstFree < 0) {
            firstFree = i;
        }
        if (p->Length() >= size) {
            p->IsUsed.store(true, std::memory_order_relaxed);
            firstMaybeFree_ = firstFree == i ? i + 1 : firstFree;
            return p;
        }
    }
    firstMaybeFree_ = firstFree >= 0 ? firstFree : count;
    auto created = std::make_shared<MsgPacket>(static_cast<int32_t>(type), size);
    if (marksValid_) {
        created->freedMark_ = freedMark_;
        created->poolIndex_ = count;
    }
    MsgPackets.push_back(created);
    if (firstFree < 0) {
        firstMaybeFree_ = count + 1;  // the new packet is lent
    }
    return created;
}

void MsgPacketPool::PopMsgPacket(const std::shared_ptr<MsgPacket>& pack) {
    if (!pack) {
        throw platform::NullObjectError("PopMsgPacket: no packet");
    }
    pack->Clear();
}

void MsgPacketPool::PopMsgPacket(MsgPacket& pack) {
    pack.Clear();
}

void MsgPacketPool::Release() {
    platform::MutexLock lock(mutex_);
    const int64_t n = static_cast<int64_t>(MsgPackets.size()) - SaveCount;
    if (n >= 1) {
        MsgPackets.erase(MsgPackets.begin(), MsgPackets.begin() + n);
        marksValid_ = false;
        firstMaybeFree_ = 0;
    }
}

int32_t MsgPacketPool::Count() const {
    platform::MutexLock lock(mutex_);
    return static_cast<int32_t>(MsgPackets.size());
}
