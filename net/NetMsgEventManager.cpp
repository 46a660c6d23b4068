/*
 * Keeps two tables in step: a handler chain per message category, and per class name the set of
 * categories it has registered for. Registration and removal consult the class table first, then
 * build a complete new chain and swap it in through Replace. SendEvent walks a chain by raw
 * pointers, so Replace parks a replaced chain while the count of running dispatches is above zero,
 * and the outermost dispatch releases the parked ones.
 */
#include "net/NetMsgEventManager.h"

#include <exception>
#include <typeinfo>
#include <utility>
#include <vector>

#include "foundation/Debuger.h"
#include "foundation/Format.h"
#include "foundation/Object.h"
#include "platform/os/Errors.h"
#include "platform/os/StackTrace.h"

using clientcore::FormatText;
using clientcore::Text;

namespace {

// Throws before RegistEvent has touched either table, so a missing name leaves no half-made entry.
const std::string& ClassName(const Text& name) {
    if (!name) {
        throw platform::ArgumentError("the class name is missing");
    }
    return *name;
}

// The failure's kind and message, then the call trace of the dispatch that caught it.
std::string FullFailureText(const std::exception_ptr& failure) {
    std::string text;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        // typeid on the reference yields the thrown object's dynamic type, so the log names the
        // derived class and not std::exception.
        text = clientcore::object_detail::TypeName(typeid(e)) + ": " + e.what();
    } catch (...) {
        text = "unknown failure";
    }
    return text + "\n" + platform::StackTrace(1);
}

}  // namespace

bool NetMsgEventManager::HasClass(const Text& strClassName) const {
    return m_dicAllCheck.contains(ClassName(strClassName));
}

// HasClass has already rejected a missing name and found the entry, so neither the dereference nor
// at() can fail here.
bool NetMsgEventManager::HasEvent(uint8_t strEventName, const Text& strClassName) const {
    if (!HasClass(strClassName)) {
        return false;
    }
    return m_dicAllCheck.at(*strClassName).contains(strEventName);
}

void NetMsgEventManager::RegistEvent(uint8_t strEventName, const Text& strClassName,
                                     const NetMsgEventHandler& observer) {
    if (observer.Empty()) {
        return;
    }
    std::set<uint8_t>& categories = m_dicAllCheck[ClassName(strClassName)];
    // The mark ignores which handler is passed: a second, different observer under the same class
    // name and category is dropped until RemoveEvent clears the mark.
    if (!categories.insert(strEventName).second) {
        return;  // one registration per class name and category
    }
    // The whole new chain first, then one Replace: nothing reads `list` after it.
    NetMsgEventHandler& list = m_dicAllObserver[strEventName];
    NetMsgEventHandler next = list;
    for (const auto& entry : observer) {
        next = next.Add(entry);
    }
    Replace(list, std::move(next));
}

void NetMsgEventManager::RemoveEvent(uint8_t strEventName, const Text& strClassName,
                                     const NetMsgEventHandler& observer) {
    if (observer.Empty() || !HasEvent(strEventName, strClassName)) {
        return;
    }
    // The mark goes even when no matching run is found below, so the class may register for this
    // category again.
    m_dicAllCheck[*strClassName].erase(strEventName);
    const auto found = m_dicAllObserver.find(strEventName);
    if (found == m_dicAllObserver.end()) {
        return;
    }
    // Take out the last contiguous run that equals the observer's entries.
    const std::vector<NetMsgEventHandler::Item> list(found->second.begin(), found->second.end());
    const std::vector<NetMsgEventHandler::Item> run(observer.begin(), observer.end());
    // Besides having no match, a longer run would make the unsigned subtraction below wrap round.
    if (run.size() > list.size()) {
        return;
    }
    // Runs from the last possible start down to 0. With list A B A B C and run A B, it starts at 3
    // (B, no match), matches at 2, and leaves A B C.
    for (size_t at = list.size() - run.size() + 1; at-- > 0;) {
        bool same = true;
        for (size_t k = 0; k < run.size() && same; ++k) {
            same = list[at + k] == run[k];
        }
        if (same) {
            NetMsgEventHandler rest;
            for (size_t i = 0; i < list.size(); ++i) {
                if (i < at || i >= at + run.size()) {
                    rest = rest.Add(list[i]);
                }
            }
            Replace(found->second, std::move(rest));
            return;
        }
    }
}

void NetMsgEventManager::Replace(NetMsgEventHandler& chain, NetMsgEventHandler next) {
    // The parked copy keeps the old chain's items alive for a dispatch that still points into
    // them.
    if (dispatching_ > 0) {
        retired_.push_back(chain);
    }
    // The table changes first: a handler the old chain was the last to hold may have a
    // destructor that uses the table.
    const NetMsgEventHandler old = std::exchange(chain, std::move(next));
}

void NetMsgEventManager::SendEvent(NetServerType type, uint8_t strEventName,
                                   const std::shared_ptr<MsgPacket>& param) {
    const auto found = m_dicAllObserver.find(strEventName);
    if (found == m_dicAllObserver.end() || found->second.Empty()) {
        return;
    }
    // The chain as it is now, walked in place: Replace keeps it alive to the end.
    struct Dispatch {
        NetMsgEventManager& manager;
        explicit Dispatch(NetMsgEventManager& m) : manager(m) { ++manager.dispatching_; }
        ~Dispatch() {
            // The count drops before the release, so a handler destructor that changes the table
            // meanwhile does not park another chain in the list being emptied.
            if (--manager.dispatching_ == 0) {
                clientcore::ReleaseOneByOne(manager.retired_);
            }
        }
        Dispatch(const Dispatch&) = delete;
        Dispatch& operator=(const Dispatch&) = delete;
    } dispatch(*this);
    // The end is read once, because a handler may replace this category's chain and found->second
    // would then give the end of a different one.
    const NetMsgEventHandler::Item* const end = found->second.end();
    try {
        for (const NetMsgEventHandler::Item* handler = found->second.begin(); handler != end;
             ++handler) {
            (*handler)(type, param);
        }
    } catch (...) {
        Debuger::LogError(FormatText(
            "服务器消息报错:msgtype={0}, msgid={1},Exception={2}",
            {static_cast<uint32_t>(strEventName), static_cast<int32_t>(param ? param->msgID : 0),
             FullFailureText(std::current_exception())}));
    }
}
