#pragma once
// `NetMsgEventManager`: the process-wide table of handlers for received messages, keyed by
// the message category. The downloaded logic registers and removes handlers under a class name
// of its choosing; the per-frame service calls SendEvent for each received message. Handler
// lists are immutable chains, so a handler that registers or removes handlers while it runs
// changes the next dispatch, not the one in progress: a dispatch walks the category's chain in
// place, and a chain replaced while any dispatch runs is kept until the outermost one ends.
// Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/Delegate.h"
#include "foundation/Singleton.h"
#include "foundation/Text.h"
#include "net/MsgPacket.h"
#include "net/NetServerType.h"

class NetMsgEventManager : public Singleton<NetMsgEventManager> {
public:
    // A handler value: an ordered list of callables taking (connection kind, packet). The
    // packet is valid only while the handler runs.
    using NetMsgEventHandler =
        clientcore::DelegateChain<void(NetServerType, const std::shared_ptr<MsgPacket>&)>;

    NetMsgEventManager() = default;

    // Appends the handler's entries to the category's list, at most once per class name and
    // category. An empty handler changes nothing; ArgumentError for no class name.
    void RegistEvent(uint8_t strEventName, const clientcore::Text& strClassName,
                     const NetMsgEventHandler& observer);
    // Takes the class's mark for the category away and the last run of the handler's entries
    // out of the category's list. ArgumentError for no class name.
    void RemoveEvent(uint8_t strEventName, const clientcore::Text& strClassName,
                     const NetMsgEventHandler& observer);
    // Calls the category's handlers in order with the same packet; the first one that fails is
    // logged ("服务器消息报错:msgtype={0}, msgid={1},Exception={2}") and ends this message's
    // dispatch.
    void SendEvent(NetServerType type, uint8_t strEventName,
                   const std::shared_ptr<MsgPacket>& param);

private:
    bool HasClass(const clientcore::Text& strClassName) const;
    bool HasEvent(uint8_t strEventName, const clientcore::Text& strClassName) const;
    // Sets a category's chain, keeping the one it replaces while a dispatch may walk it;
    // otherwise the old one goes once the table holds the new.
    void Replace(NetMsgEventHandler& chain, NetMsgEventHandler next);

    std::map<uint8_t, NetMsgEventHandler> m_dicAllObserver;
    std::map<std::string, std::set<uint8_t>> m_dicAllCheck;
    // Dispatches in progress (handlers may send), and the chains replaced meanwhile.
    int dispatching_ = 0;
    std::vector<NetMsgEventHandler> retired_;
};
