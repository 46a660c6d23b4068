#pragma once
// `EventMgr`: carries events from any thread to scene objects. A post queues the event; the
// per-frame drain OnUpdate, on the main thread, delivers the queued events in posting order
// to the objects listening for each id, as the named message "onEvent" whose one argument is
// the whole event list (read it with EventMgr::EventArgsOf).
//
// An event is a list of values; element 0 is the id, an integer or any value whose text form
// is the id in decimal. The queue is guarded by one process-wide re-entrant lock (objLock),
// held by each post and for the whole drain: a post from another thread during a drain waits
// and is delivered by the next drain; a post from a listener is delivered in the same drain.
//
// Listener table: main thread only (registration, removal, Count and delivery).
//
// A listener whose "onEvent" throws: the failure is logged with Debuger::LogError and ends
// that listener's delivery only; the drain goes on with the next listener and event. A drain
// started from inside a drain does nothing: the drain in progress delivers everything queued.

#include <any>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "foundation/LastLookup.h"
#include "foundation/Manager.h"
#include "foundation/Object.h"
#include "platform/engine/GameObjectRef.h"
#include "platform/os/ThreadSafety.h"

class EventMgr : public Manager<EventMgr> {
public:
    using EventArgs = std::vector<clientcore::Object>;

    EventMgr() = default;

    void Init() override {}
    // The number of listener entries over all ids.
    int32_t Count() const;
    void RegistEventListener(int32_t key, const platform::GameObjectRef& eventObject);
    void RemoveEventListener(int32_t key, const platform::GameObjectRef& eventObject);
    // Posts an event from any thread; an empty list is ignored.
    void SendEvent(EventArgs args);
    // Delivers every queued event. Main thread, once per frame.
    void OnUpdate();
    void Dispose() override {}

    // The event list carried by an "onEvent" message, or nullptr for any other argument. Valid
    // while the listener runs.
    static const EventArgs* EventArgsOf(const std::any& argument);

private:
    void Deliver(const EventArgs& event) REQUIRES(objLock);

    // A listener: its handle, and the object the handle gave at registration. On the main
    // thread the object stays in place while the handle exists, so a delivery reads the handle's
    // count instead of taking and dropping a reference (two atomic operations per listener).
    struct ListenerEntry {
        platform::GameObjectRef ref;
        platform::GameObject* object;
    };
    using ListenerList = std::vector<ListenerEntry>;

    // Main thread only.
    std::unordered_map<int32_t, ListenerList> mEventListenerList;
    // The listeners looked up last. Main thread only; forgotten when a registration may add an
    // id.
    clientcore::LastLookup<std::unordered_map<int32_t, ListenerList>> lastListeners_;

    // Re-entrant: listeners post while the drain holds it.
    static inline platform::RecursiveMutex objLock;
    // A deque keeps the event being delivered in place while listeners post more.
    std::deque<EventArgs> mEventList GUARDED_BY(objLock);
    bool draining_ GUARDED_BY(objLock) = false;
};
