#pragma once
// `EventConnLua`: the synchronous event bus between the core, the downloaded logic and its
// scripts. Handlers register per event id under the name of the registering class; a sender
// takes a payload packet with PopDataPacket, fills it and sends it; the handlers run at once
// on the sender's thread, then the packet is cleared and goes back to the pool.
//
// One re-entrant lock (objLock) is held around every operation, handlers included: a handler
// may register, remove, pop and send on the same thread (nested sends run at once); other
// threads wait until the dispatch is over. Senders keep to one thread, since the pending
// packet is shared by all senders.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "events/DataPacket.h"
#include "foundation/Delegate.h"
#include "foundation/LastLookup.h"
#include "foundation/RingQueue.h"
#include "foundation/Singleton.h"
#include "foundation/Text.h"
#include "platform/os/ThreadSafety.h"

class EventConnLua : public Singleton<EventConnLua> {
public:
    // A handler receives the send's payload, or nullptr when the send has none. The payload is
    // valid only while the handler runs.
    using EventConnLuaHandler = clientcore::Delegate<void(DataPacket* param)>;
    using IdList = std::optional<std::vector<int32_t>>;

    EventConnLua() = default;

    // Hands out a cleared packet to fill for the next send.
    DataPacketRef PopDataPacket();

    void RegistEvent(int32_t enumEventName, const clientcore::Text& strClassName,
                     const EventConnLuaHandler& observer);
    void RegistEvent(const IdList& enumEvents, const clientcore::Text& strClassName,
                     const EventConnLuaHandler& observer);
    void RemoveEvent(int32_t enumEventName, const clientcore::Text& strClassName,
                     const EventConnLuaHandler& observer);
    void RemoveEvent(const IdList& enumEvents, const clientcore::Text& strClassName,
                     const EventConnLuaHandler& observer);

    void SendEvent(int32_t enumEventName);
    void SendEvent(const IdList& enumEvents);

    // Drops every registration; the pool and the packets in use stay as they are. Handlers that
    // go with it find the bus already cleared, should their destructors use it.
    void ClearAllEvent();
    // The number of registered handlers over all ids.
    int32_t Count();

private:
    using HandlerChain = clientcore::DelegateChain<void(DataPacket*)>;
    // A send in progress that bound a packet: its id and the packet, held by that send's own
    // call. A short list (one entry per nested send level) that keeps its capacity.
    struct InFlightEntry {
        int32_t id;
        DataPacketRef* packet;
    };
    using InFlightList = std::vector<InFlightEntry>;

    class SendScope;

    // Ends the in-flight entry of the id, if any: its packet is cleared and goes to the pool's
    // end. `own` is the packet of the calling send, moved rather than shared when it is the one.
    void PushDataPacket(int32_t str_name, const DataPacketRef* own) REQUIRES(objLock);
    // Clears a packet and puts it at the pool's end.
    void Recycle(DataPacketRef packet) REQUIRES(objLock);
    // The id's entry in mCacheUseData, or its end.
    InFlightList::iterator InFlight(int32_t id) REQUIRES(objLock);
    // The id's chain, or nullptr when it has none.
    const HandlerChain* ChainOf(int32_t id) REQUIRES(objLock);
    // Replaces the chain of a map entry. During a send the old chain is kept until the
    // outermost send ends, since sends walk the chain in place; otherwise it goes once the entry
    // holds the new one.
    void SetChain(HandlerChain& chain, HandlerChain next) REQUIRES(objLock);
    // Under the lock, calls `each` with every id of the list; a missing list does nothing.
    template <class Each>
    void ForEachId(const IdList& ids, Each each);
    bool HasClass(const std::string& strClassName) const REQUIRES(objLock);
    bool HasEvent(int32_t enumEventName, const std::string& strClassName) const REQUIRES(objLock);

    // Re-entrant: handlers run under it and may register, remove, pop and send.
    platform::RecursiveMutex objLock;
    std::unordered_map<int32_t, HandlerChain> m_dicAllObserver GUARDED_BY(objLock);
    std::unordered_map<std::string, std::unordered_set<int32_t>> m_dicAllCheck GUARDED_BY(objLock);
    // The chain looked up last; forgotten whenever entries may be added or erased.
    clientcore::LastLookup<std::unordered_map<int32_t, HandlerChain>> lastChain_
        GUARDED_BY(objLock);
    InFlightList mCacheUseData GUARDED_BY(objLock);
    // The pool, first in, first out; it keeps its storage, so steady sends allocate nothing.
    clientcore::RingQueue<DataPacketRef> mCacheData GUARDED_BY(objLock);
    DataPacketRef cur_use GUARDED_BY(objLock);
    // Sends in progress on the lock's owner thread, and the chains replaced meanwhile.
    int32_t sending_ GUARDED_BY(objLock) = 0;
    std::vector<HandlerChain> retired_ GUARDED_BY(objLock);
};
