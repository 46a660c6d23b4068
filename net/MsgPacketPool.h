#pragma once
// The packet pool of a connection: keeps MsgPacket objects for reuse so that building, sending
// and receiving messages does not allocate a buffer per message. MsgPacketMgr (the sends) and
// MsgSendPacketMgr (the receive thread's frames) are this one implementation under the two
// names the connection's fields use.
//
// A packet is lent by GetMsgPacket and goes back by being cleared (MsgPacket::Clear, which is
// what PopMsgPacket does); it never leaves the list while it is lent. Ownership is shared: a
// packet that Release drops while it is lent stays valid for its borrower.
//
// Threads: the receive pool is used by the receive thread (GetMsgPacket) and the main thread
// (clearing, Release). The list is guarded by the pool's lock (mutex_), so a trim never
// disturbs a scan; the scan tests the packet's atomic IsUsed flag, which Clear sets last, so a
// packet is lent again only after its clearing is complete.
//
// The scan starts where a free packet can first be: every entry before the place the last scan
// left off was lent when it passed, and each Clear lowers the pool's "freed" mark to its
// packet's place. So a pool whose packets are lent and freed in turn finds the first fit
// without walking past all the lent ones each time, and the packet lent is still the first
// that fits in creation order. Once Release has moved the entries, every scan starts at the
// front, as before.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "net/MsgPacket.h"
#include "net/NetServerType.h"
#include "platform/os/ThreadSafety.h"

class MsgPacketPool {
public:
    explicit MsgPacketPool(NetServerType type) : type(type) {}
    MsgPacketPool(const MsgPacketPool&) = delete;
    MsgPacketPool& operator=(const MsgPacketPool&) = delete;

    // Lends the first free packet, in creation order, of at least `size` bytes, or a new one of
    // exactly `size` bytes. Never none.
    std::shared_ptr<MsgPacket> GetMsgPacket(int32_t size) EXCLUDES(mutex_);
    // Holds the pool's lock for a run of lendings by one thread (a split of received frames):
    // each Lend is GetMsgPacket without taking the lock again.
    class SCOPED_CAPABILITY Lending {
    public:
        explicit Lending(MsgPacketPool& pool) ACQUIRE(pool.mutex_)
            : pool_(pool), lock_(pool.mutex_) {}
        ~Lending() RELEASE() = default;
        Lending(const Lending&) = delete;
        Lending& operator=(const Lending&) = delete;
        // The lock is the one this object holds, which the analysis cannot follow into here.
        std::shared_ptr<MsgPacket> Lend(int32_t size) NO_THREAD_SAFETY_ANALYSIS {
            return pool_.LendHeld(size);
        }

    private:
        MsgPacketPool& pool_;
        platform::MutexLock<platform::Mutex> lock_;
    };
    // Clears the packet, which frees it. NullObjectError without a packet.
    void PopMsgPacket(const std::shared_ptr<MsgPacket>& pack);
    void PopMsgPacket(MsgPacket& pack);
    // Frees packets emptied by MsgPacket::Empty, of any pools, all at once, and drops the
    // holder's references (null entries are skipped). The pool's scan learns where they are
    // once per run of packets, not once per packet.
    static void GiveBack(std::span<std::shared_ptr<MsgPacket>> emptied);
    // Lowers the "freed" mark to `place` (after the packet's flag is cleared).
    static void LowerFreedMark(std::atomic<int32_t>& mark, int32_t place);
    // Drops the oldest entries, free or lent, down to SaveCount.
    void Release() EXCLUDES(mutex_);

    // The number of packets in the list.
    int32_t Count() const EXCLUDES(mutex_);

private:
    std::shared_ptr<MsgPacket> LendHeld(int32_t size) REQUIRES(mutex_);

    NetServerType type;
    int32_t SaveCount = 30;
    // Lowest place freed since the last scan (INT32_MAX: none), lowered by MsgPacket::Clear.
    std::shared_ptr<std::atomic<int32_t>> freedMark_ =
        std::make_shared<std::atomic<int32_t>>(INT32_MAX);

    mutable platform::Mutex mutex_;
    std::vector<std::shared_ptr<MsgPacket>> MsgPackets GUARDED_BY(mutex_);
    // Entries before it were lent when the last scan passed them.
    int32_t firstMaybeFree_ GUARDED_BY(mutex_) = 0;
    // False once Release has moved entries: the places the packets know are stale.
    bool marksValid_ GUARDED_BY(mutex_) = true;
};

// Serves every packet built and sent on a connection (its field pPacketMgr).
class MsgPacketMgr final : public MsgPacketPool {
public:
    using MsgPacketPool::MsgPacketPool;
};

// Serves the receive thread, one packet per received frame (the connection's pSendPacketMgr).
class MsgSendPacketMgr final : public MsgPacketPool {
public:
    using MsgPacketPool::MsgPacketPool;
};
