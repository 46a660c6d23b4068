#pragma once
// NetMsgEventManager's category handlers are process-wide and registered once per class name
// and category, while tests and runs come and go. A PacketForwarder registers one forwarding
// handler for its categories and, while it is the newest alive, hands its sink each received
// packet of them; packets handled while none lives are dropped.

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
            // A second registration of the class for a category is ignored by the manager.
            NetMsgEventManager::Instance().RegistEvent(
                category, "PacketForwarder",
                NetMsgEventManager::NetMsgEventHandler(
                    NetMsgEventManager::NetMsgEventHandler::Item(&Forward)));
        }
        previous_ = std::exchange(Current(), &sink_);
    }
    ~PacketForwarder() { Current() = previous_; }
    PacketForwarder(const PacketForwarder&) = delete;
    PacketForwarder& operator=(const PacketForwarder&) = delete;

private:
    static Sink*& Current() {
        static Sink* current = nullptr;
        return current;
    }
    static void Forward(NetServerType type, const std::shared_ptr<MsgPacket>& packet) {
        if (Sink* sink = Current()) {
            (*sink)(type, packet);
        }
    }

    Sink sink_;
    Sink* previous_ = nullptr;
};

}  // namespace net_test
