#include "net/MsgPacketPool.h"

#include <algorithm>
#include <climits>

#include "platform/os/Errors.h"
#include "platform/os/Prefetch.h"

std::shared_ptr<MsgPacket> MsgPacketPool::GetMsgPacket(int32_t size) {
    platform::MutexLock lock(mutex_);
    return LendHeld(size);
}

std::shared_ptr<MsgPacket> MsgPacketPool::LendHeld(int32_t size) {
    const auto count = static_cast<int32_t>(MsgPackets.size());
    int32_t start = 0;
    if (marksValid_) {
        // Read first: the mark changes once per run of packets given back, and a read leaves
        // the line shared with the threads that lower it.
        const int32_t freed = freedMark_->load(std::memory_order_relaxed) == INT32_MAX
                                  ? INT32_MAX
                                  : freedMark_->exchange(INT32_MAX, std::memory_order_acquire);
        start = std::min(firstMaybeFree_, freed);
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
            // The next scan most likely starts at the next packet, freed by another thread.
            if (i + 1 < count) {
                platform::PrefetchToWrite(MsgPackets[static_cast<size_t>(i) + 1].get());
            }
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

void MsgPacketPool::LowerFreedMark(std::atomic<int32_t>& mark, int32_t place) {
    // After the flag: a scan that sees the lowered mark also sees the packet free.
    int32_t current = mark.load(std::memory_order_relaxed);
    while (place < current && !mark.compare_exchange_weak(current, place, std::memory_order_release,
                                                          std::memory_order_relaxed)) {
    }
}

void MsgPacketPool::GiveBack(std::span<std::shared_ptr<MsgPacket>> emptied) {
    std::atomic<int32_t>* mark = nullptr;
    int32_t lowest = INT32_MAX;
    for (const std::shared_ptr<MsgPacket>& packet : emptied) {
        if (!packet) {
            continue;
        }
        packet->IsUsed.store(false, std::memory_order_release);
        std::atomic<int32_t>* own = packet->freedMark_.get();
        if (own != mark) {
            if (mark != nullptr) {
                LowerFreedMark(*mark, lowest);
            }
            mark = own;
            lowest = INT32_MAX;
        }
        lowest = std::min(lowest, packet->poolIndex_);
    }
    if (mark != nullptr) {
        LowerFreedMark(*mark, lowest);
    }
    for (std::shared_ptr<MsgPacket>& packet : emptied) {
        packet.reset();
    }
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
