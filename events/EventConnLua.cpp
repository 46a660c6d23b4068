#include "events/EventConnLua.h"

#include <algorithm>

#include "foundation/Debuger.h"
#include "foundation/Failure.h"

using clientcore::FailureText;
using clientcore::Object;
using clientcore::Text;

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
    auto& chain = m_dicAllObserver[enumEventName];
    chain = chain.Add(observer);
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
        it->second = it->second.Remove(observer);
    }
}

void EventConnLua::RemoveEvent(const IdList& enumEvents, const Text& strClassName,
                               const EventConnLuaHandler& observer) {
    ForEachId(enumEvents, [&](int32_t id) { RemoveEvent(id, strClassName, observer); });
}

void EventConnLua::SendEvent(int32_t enumEventName) {
    platform::MutexLock lock(objLock);
    if (cur_use) {
        // A nested send of the same id ends the outer payload.
        PushDataPacket(enumEventName);
        mCacheUseData.emplace_back(enumEventName, std::move(cur_use));
        cur_use.reset();
    }
    // Held here too, so the payload outlives anything the handlers do with the pool.
    DataPacketRef payload;
    if (const auto bound = InFlight(enumEventName); bound != mCacheUseData.end()) {
        payload = bound->second;
    }
    HandlerChain chain;
    if (const auto it = m_dicAllObserver.find(enumEventName); it != m_dicAllObserver.end()) {
        chain = it->second;  // the chain of this moment; changes apply from the next send
    }
    for (const EventConnLuaHandler& handler : chain) {
        try {
            handler(payload.get());
        } catch (...) {
            Debuger::LogError(Object(FailureText(std::current_exception())));
            break;
        }
    }
    PushDataPacket(enumEventName);
}

void EventConnLua::SendEvent(const IdList& enumEvents) {
    ForEachId(enumEvents, [this](int32_t id) { SendEvent(id); });
}

EventConnLua::InFlightList::iterator EventConnLua::InFlight(int32_t id) {
    return std::find_if(mCacheUseData.begin(), mCacheUseData.end(),
                        [id](const auto& entry) { return entry.first == id; });
}

void EventConnLua::PushDataPacket(int32_t str_name) {
    const auto it = InFlight(str_name);
    if (it == mCacheUseData.end()) {
        return;
    }
    DataPacketRef packet = std::move(it->second);
    mCacheUseData.erase(it);
    if (packet) {
        packet->Clear();
        mCacheData.push_back(std::move(packet));
    }
}

void EventConnLua::ClearAllEvent() {
    platform::MutexLock lock(objLock);
    m_dicAllObserver.clear();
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
