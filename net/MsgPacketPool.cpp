#include "net/MsgPacketPool.h"

#include "platform/Errors.h"

std::shared_ptr<MsgPacket> MsgPacketPool::GetMsgPacket(int32_t size) {
    std::lock_guard lock(mutex_);
    for (const std::shared_ptr<MsgPacket>& p : MsgPackets) {
        // The flag first: only a free packet's capacity may be read, a lent one may be growing.
        if (p && !p->IsUsed.load(std::memory_order_acquire) && p->Length() >= size) {
            p->IsUsed.store(true, std::memory_order_relaxed);
            return p;
        }
    }
    auto created = std::make_shared<MsgPacket>(static_cast<int32_t>(type), size);
    MsgPackets.push_back(created);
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
    std::lock_guard lock(mutex_);
    const int64_t n = static_cast<int64_t>(MsgPackets.size()) - SaveCount;
    if (n >= 1) {
        MsgPackets.erase(MsgPackets.begin(), MsgPackets.begin() + n);
    }
}

int32_t MsgPacketPool::Count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int32_t>(MsgPackets.size());
}
