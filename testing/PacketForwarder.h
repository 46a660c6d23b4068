#pragma once
// NetMsgEventManager's category handlers are process-wide and registered once per class name
// and category, while tests and runs come and go. A PacketForwarder registers one forwarding
// handler for its categories and, while it is the newest alive, hands its sink each received
// packet of those categories only (an earlier forwarder's registrations stay with the manager,
// so packets of other categories still reach the handler and are dropped here); packets handled
// while none lives are dropped too.

#include <bitset>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

#include "net/MsgPacket.h"
#include "net/NetMsgEventManager.h"
#include "net/NetServerType.h"

namespace net_test {

class PacketForwarder {
public:
    using Sink = std::function<void(NetServerType, const std::shared_ptr<MsgPacket>&)>;

    PacketForwarder(std::initializer_list<uint8_t> categories, Sink sink) : sink_(std::move(sink)) {
        for (const uint8_t category : categories) {
            categories_.set(category);
            // A second registration of the class for a category is ignored by the manager.
            NetMsgEventManager::Instance().RegistEvent(
                category, "PacketForwarder",
                NetMsgEventManager::NetMsgEventHandler(
                    NetMsgEventManager::NetMsgEventHandler::Item(&Forward)));
        }
        previous_ = std::exchange(Current(), this);
    }
    ~PacketForwarder() { Current() = previous_; }
    PacketForwarder(const PacketForwarder&) = delete;
    PacketForwarder& operator=(const PacketForwarder&) = delete;

private:
    static PacketForwarder*& Current() {
        static PacketForwarder* current = nullptr;
        return current;
    }
    static void Forward(NetServerType type, const std::shared_ptr<MsgPacket>& packet) {
        PacketForwarder* forwarder = Current();
        if (forwarder != nullptr && forwarder->categories_.test(packet->msgCate)) {
            forwarder->sink_(type, packet);
        }
    }

    Sink sink_;
    std::bitset<256> categories_;
    PacketForwarder* previous_ = nullptr;
};

}  // namespace net_test
