#include "events/EventMgr.h"

#include <algorithm>
#include <functional>

#include "foundation/Debuger.h"
#include "foundation/Failure.h"
#include "platform/engine/GameObject.h"
#include "platform/os/Parse.h"

using clientcore::FailureText;
using clientcore::Object;

namespace {
using EventRef = std::reference_wrapper<const EventMgr::EventArgs>;

// Matches a listener entry by its handle.
auto SameObject(const platform::GameObjectRef& object) {
    return [&object](const auto& entry) { return entry.ref == object; };
}
}  // namespace

int32_t EventMgr::Count() const {
    size_t count = 0;
    for (const auto& [key, listeners] : mEventListenerList) {
        count += listeners.size();
    }
    return static_cast<int32_t>(count);
}

void EventMgr::RegistEventListener(int32_t key, const platform::GameObjectRef& eventObject) {
    auto& listeners = mEventListenerList[key];
    lastListeners_.Forget();  // a new id may now have an entry
    if (std::find_if(listeners.begin(), listeners.end(), SameObject(eventObject)) ==
        listeners.end()) {
        listeners.push_back({eventObject, eventObject.Get()});
    }
}

void EventMgr::RemoveEventListener(int32_t key, const platform::GameObjectRef& eventObject) {
    const auto it = mEventListenerList.find(key);
    if (it == mEventListenerList.end()) {
        return;
    }
    auto& listeners = it->second;
    if (const auto found =
            std::find_if(listeners.begin(), listeners.end(), SameObject(eventObject));
        found != listeners.end()) {
        listeners.erase(found);
    }
}

void EventMgr::SendEvent(EventArgs args) {
    if (args.empty()) {
        return;
    }
    platform::MutexLock lock(objLock);
    mEventList.push_back(std::move(args));
}

void EventMgr::OnUpdate() {
    platform::MutexLock lock(objLock);
    if (draining_ || mEventList.empty()) {
        return;
    }
    draining_ = true;
    size_t delivered = 0;
    // Whatever happens, the events delivered leave the queue and the next drain may run.
    struct PassEnd {
        EventMgr& bus;
        const size_t& delivered;
        ~PassEnd() {
            bus.mEventList.erase(bus.mEventList.begin(),
                                 bus.mEventList.begin() + static_cast<std::ptrdiff_t>(delivered));
            bus.draining_ = false;
        }
    } end{*this, delivered};
    // The length is read again after each event: events posted by listeners come last.
    while (delivered < mEventList.size()) {
        const EventArgs& event = mEventList[delivered++];
        Deliver(event);
    }
}

void EventMgr::Deliver(const EventArgs& event) {
    if (!event[0].HasValue()) {
        return;
    }
    int32_t id = 0;
    if (const auto* direct = event[0].TryGet<int32_t>()) {
        id = *direct;  // what its decimal text form parses back to, without the round trip
    } else if (!platform::ParseInt32(event[0].ToString(), id)) {
        return;
    }
    if (id == -1) {
        return;
    }
    // Most drains carry runs of one id: the entry found last is kept. Entries are never
    // erased, and element references of the map stay valid while listeners register.
    const ListenerList* found = lastListeners_.Find(mEventListenerList, id);
    if (found == nullptr) {
        return;
    }
    // The list is walked by position, so listeners may change it while it is walked.
    const ListenerList& listeners = *found;
    for (size_t n = 0; n < listeners.size(); ++n) {
        // What the handle's Get gives: the object while it exists (ListenerEntry).
        const ListenerEntry& listener = listeners[n];
        platform::GameObject* object = listener.ref.Exists() ? listener.object : nullptr;
        if (object == nullptr || !object->IsActiveInTree()) {
            return;  // a gone or inactive listener ends this event's delivery
        }
        try {
            platform::DeliverMessage(*object, "onEvent", std::any(EventRef(event)));
        } catch (...) {
            Debuger::LogError(Object(FailureText(std::current_exception())));
        }
    }
}

const EventMgr::EventArgs* EventMgr::EventArgsOf(const std::any& argument) {
    const auto* ref = std::any_cast<EventRef>(&argument);
    return ref ? &ref->get() : nullptr;
}
