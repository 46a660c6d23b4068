#include "events/EventConnLua.h"

#include <algorithm>
#include <utility>

#include "foundation/Debuger.h"
#include "foundation/Failure.h"

using clientcore::FailureText;
using clientcore::Object;
using clientcore::Text;

// Inline: the send path calls them, and an exported function is not inlined otherwise.
inline EventConnLua::InFlightList::iterator EventConnLua::InFlight(int32_t id) {
    return std::find_if(mCacheUseData.begin(), mCacheUseData.end(),
                        [id](const InFlightEntry& entry) { return entry.id == id; });
}

inline const EventConnLua::HandlerChain* EventConnLua::ChainOf(int32_t id) {
    return lastChain_.Find(m_dicAllObserver, id);
}

inline void EventConnLua::Recycle(DataPacketRef packet) {
    if (packet) {
        packet->Clear();
        mCacheData.push_back(std::move(packet));
    }
}

inline void EventConnLua::PushDataPacket(int32_t str_name, const DataPacketRef* own) {
    const auto it = InFlight(str_name);
    if (it == mCacheUseData.end()) {
        return;
    }
    DataPacketRef* const held = it->packet;
    mCacheUseData.erase(it);
    // The send that bound the packet still holds it when another send ends it.
    Recycle(held == own ? std::move(*held) : DataPacketRef(*held));
}

// The end of a send, whatever its handlers do: the in-flight entry of its id goes to the pool,
// and the outermost send lets the chains replaced meanwhile go.
class EventConnLua::SendScope {
public:
    SendScope(EventConnLua& bus, int32_t id, DataPacketRef& bound)
        : bus_(bus), id_(id), bound_(bound) {
        ++bus_.sending_;
    }
    ~SendScope() {
        InFlightList& inFlight = bus_.mCacheUseData;
        if (!inFlight.empty() && inFlight.back().packet == &bound_) {
            // The common case: this send's own packet, the last entry (an id has one at most).
            inFlight.pop_back();
            bus_.Recycle(std::move(bound_));
        } else {
            bus_.PushDataPacket(id_, &bound_);
        }
        if (--bus_.sending_ == 0) {
            clientcore::ReleaseOneByOne(bus_.retired_);
        }
    }
    SendScope(const SendScope&) = delete;
    SendScope& operator=(const SendScope&) = delete;

private:
    EventConnLua& bus_;
    const int32_t id_;
    DataPacketRef& bound_;
};

DataPacketRef EventConnLua::PopDataPacket() {
    platform::MutexLock lock(objLock);
    cur_use.reset();
    if (!mCacheData.empty()) {
        cur_use = mCacheData.pop_front();
    } else {
        cur_use = std::make_shared<DataPacket>();
    }
    return cur_use;
}

template <class Each>
void EventConnLua::ForEachId(const IdList& ids, Each each) {
    platform::MutexLock lock(objLock);
    if (!ids) {
        return;
    }
    for (const int32_t id : *ids) {
        each(id);
    }
}

bool EventConnLua::HasClass(const std::string& strClassName) const {
    return m_dicAllCheck.contains(strClassName);
}

bool EventConnLua::HasEvent(int32_t enumEventName, const std::string& strClassName) const {
    const auto it = m_dicAllCheck.find(strClassName);
    return it != m_dicAllCheck.end() && it->second.contains(enumEventName);
}

void EventConnLua::RegistEvent(int32_t enumEventName, const Text& strClassName,
                               const EventConnLuaHandler& observer) {
    platform::MutexLock lock(objLock);
    // A missing class name cannot be told apart from any other caller: it registers nothing.
    if (!observer || !strClassName) {
        return;
    }
    auto& ids = m_dicAllCheck[*strClassName];
    if (!ids.insert(enumEventName).second) {
        return;  // this class already has a handler for the id
    }
    lastChain_.Forget();  // the id may get its entry now
    auto& chain = m_dicAllObserver[enumEventName];
    SetChain(chain, chain.Add(observer));
}

void EventConnLua::RegistEvent(const IdList& enumEvents, const Text& strClassName,
                               const EventConnLuaHandler& observer) {
    ForEachId(enumEvents, [&](int32_t id) { RegistEvent(id, strClassName, observer); });
}

void EventConnLua::RemoveEvent(int32_t enumEventName, const Text& strClassName,
                               const EventConnLuaHandler& observer) {
    platform::MutexLock lock(objLock);
    if (!observer || !strClassName || !HasEvent(enumEventName, *strClassName)) {
        return;
    }
    m_dicAllCheck[*strClassName].erase(enumEventName);
    if (const auto it = m_dicAllObserver.find(enumEventName); it != m_dicAllObserver.end()) {
        SetChain(it->second, it->second.Remove(observer));
    }
}

void EventConnLua::RemoveEvent(const IdList& enumEvents, const Text& strClassName,
                               const EventConnLuaHandler& observer) {
    ForEachId(enumEvents, [&](int32_t id) { RemoveEvent(id, strClassName, observer); });
}

void EventConnLua::SendEvent(int32_t enumEventName) {
    platform::MutexLock lock(objLock);
    // The packet this send binds, held here until it goes to the pool, so the payload outlives
    // anything the handlers do with the pool.
    DataPacketRef bound;
    if (cur_use) {
        if (!mCacheUseData.empty()) {
            // A nested send of the same id ends the outer payload.
            PushDataPacket(enumEventName, nullptr);
        }
        bound = std::move(cur_use);
        cur_use.reset();
        mCacheUseData.push_back({enumEventName, &bound});
    }
    const SendScope scope(*this, enumEventName, bound);
    DataPacket* payload = bound.get();
    if (!payload) {
        // An outer send's packet bound to this id, held by that send until after this one.
        if (const auto outer = InFlight(enumEventName); outer != mCacheUseData.end()) {
            payload = outer->packet->get();
        }
    }
    const HandlerChain* const chain = ChainOf(enumEventName);
    if (chain == nullptr) {
        return;
    }
    // The chain of this moment, walked in place: changes apply from the next send, and a chain
    // replaced meanwhile is kept until the outermost send ends (SetChain).
    for (const EventConnLuaHandler *handler = chain->begin(), *end = chain->end(); handler != end;
         ++handler) {
        try {
            (*handler)(payload);
        } catch (...) {
            Debuger::LogError(Object(FailureText(std::current_exception())));
            break;
        }
    }
}

void EventConnLua::SendEvent(const IdList& enumEvents) {
    ForEachId(enumEvents, [this](int32_t id) { SendEvent(id); });
}

void EventConnLua::SetChain(HandlerChain& chain, HandlerChain next) {
    if (sending_ > 0) {
        retired_.push_back(std::move(chain));
    }
    // The table changes first: a handler the old chain was the last to hold may have a
    // destructor that uses the bus.
    const HandlerChain old = std::exchange(chain, std::move(next));
}

void EventConnLua::ClearAllEvent() {
    platform::MutexLock lock(objLock);
    if (sending_ > 0) {
        for (auto& [id, chain] : m_dicAllObserver) {
            retired_.push_back(std::move(chain));
        }
    }
    lastChain_.Forget();
    // The handlers go on return, once the bus is cleared: their destructors may use it.
    const auto observers = std::exchange(m_dicAllObserver, {});
    m_dicAllCheck.clear();
}

int32_t EventConnLua::Count() {
    platform::MutexLock lock(objLock);
    size_t count = 0;
    for (const auto& [id, chain] : m_dicAllObserver) {
        count += chain.Count();
    }
    return static_cast<int32_t>(count);
}
