// Dispatch of received messages by category: registration per class name, removal of the last
// run, the failing handler's line, chains that a running dispatch keeps, and handlers that the
// end of a dispatch lets go.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/Debuger.h"
#include "net/MsgPacket.h"
#include "net/NetMsgEventManager.h"
#include "platform/os/Errors.h"
#include "testing/TestSupport.h"

namespace {

using Handler = NetMsgEventManager::NetMsgEventHandler;
using Item = Handler::Item;

// The singleton lives for the whole process: each test uses categories of its own.
class DispatchTest : public ::testing::Test {
protected:
    Item Recording(const std::string& name) {
        return Item([this, name](NetServerType type, const std::shared_ptr<MsgPacket>& p) {
            calls.push_back(name + ":" + ToText(type) + ":" + std::to_string(p ? p->msgID : -1));
            if (p) {
                p->PopByte();  // moves the cursor on for the next handler
            }
        });
    }
    std::shared_ptr<MsgPacket> Packet(int16_t id) {
        // Bytes 0..31 hold their offsets; the cursor stands on byte 1.
        std::vector<uint8_t> bytes(32);
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<uint8_t>(i);
        }
        auto p = std::make_shared<MsgPacket>(0, 32);
        p->CopyData(bytes, 32, false);
        p->msgID = id;
        return p;
    }

    NetMsgEventManager& events = NetMsgEventManager::Instance();
    std::vector<std::string> calls;
};

TEST_F(DispatchTest, HandlersRunInRegistrationOrderOncePerClassName) {
    const Item a = Recording("A");
    const Item b = Recording("B");
    events.RegistEvent(101, "X", Handler(a));
    events.RegistEvent(101, "Y", Handler(b));
    events.RegistEvent(101, "X", Handler(b));  // X already registered 101: ignored
    events.RegistEvent(101, "Z", Handler(a));  // the same handler under another name runs twice
    auto packet = Packet(7);
    std::vector<int32_t> cursors;
    events.RegistEvent(101, "W",
                       Handler(Item([&](NetServerType, const std::shared_ptr<MsgPacket>& p) {
                           cursors.push_back(p->PopByte());
                       })));
    events.SendEvent(NetServerType::Fight, 101, packet);
    EXPECT_EQ(calls, (std::vector<std::string>{"A:Fight:7", "B:Fight:7", "A:Fight:7"}));
    EXPECT_EQ(cursors, std::vector<int32_t>{4});  // the same packet, read on where A, B, A left it

    events.SendEvent(NetServerType::Local, 199, packet);  // never registered: nothing at all
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(DispatchTest, RemovalTakesTheMarkAndTheLastRun) {
    const Item a = Recording("A");
    const Item c = Recording("C");
    events.RegistEvent(102, "X", Handler(a));
    // A handler that was never registered: the list stays, but X loses its mark...
    events.RemoveEvent(102, "X", Handler(c));
    events.SendEvent(NetServerType::Local, 102, Packet(1));
    EXPECT_EQ(calls, (std::vector<std::string>{"A:Local:1"}));
    // ...so registering A again under X appends it once more.
    events.RegistEvent(102, "X", Handler(a));
    calls.clear();
    events.SendEvent(NetServerType::Local, 102, Packet(2));
    EXPECT_EQ(calls, (std::vector<std::string>{"A:Local:2", "A:Local:2"}));

    // A category the class never registered: no change.
    events.RemoveEvent(103, "X", Handler(a));
    // Removing the last handler of a category: its messages are dropped silently, and a later
    // registration finds the entry again.
    events.RegistEvent(107, "V", Handler(a));
    events.RemoveEvent(107, "V", Handler(a));
    calls.clear();
    events.SendEvent(NetServerType::Local, 107, Packet(3));
    EXPECT_TRUE(calls.empty());

    // A multi-entry handler is taken out as one contiguous run, the last one.
    const Item b = Recording("B");
    const Handler ab = Handler(a).Add(b);
    events.RegistEvent(104, "P", ab);
    events.RegistEvent(104, "Q", Handler(b));
    events.RegistEvent(104, "R", ab);
    events.RemoveEvent(104, "P", ab);
    events.SendEvent(NetServerType::Local, 104, Packet(4));
    EXPECT_EQ(calls, (std::vector<std::string>{"A:Local:4", "B:Local:4", "B:Local:4"}));

    EXPECT_THROW(events.RegistEvent(105, std::nullopt, Handler(a)), platform::ArgumentError);
    EXPECT_THROW(events.RemoveEvent(102, std::nullopt, Handler(a)), platform::ArgumentError);
    events.RegistEvent(105, std::nullopt, Handler());  // an absent handler: nothing, no error
}

TEST_F(DispatchTest, AFailingHandlerIsLoggedAndEndsThatMessageOnly) {
    testing_support::ConsoleCapture console;
    events.RegistEvent(12, "Before", Handler(Recording("A")));
    events.RegistEvent(12, "Fails",
                       Handler(Item([](NetServerType, const std::shared_ptr<MsgPacket>&) {
                           throw platform::InvalidOperationError("handler broke");
                       })));
    events.RegistEvent(12, "After", Handler(Recording("C")));
    events.SendEvent(NetServerType::Local, 12, Packet(7));
    EXPECT_EQ(calls, (std::vector<std::string>{"A:Local:7"}));
    const auto errors = console.Texts(platform::LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("服务器消息报错:msgtype=12, msgid=7,Exception="
                              "platform::InvalidOperationError: handler broke\n",
                              0),
              0u)
        << errors[0];
    calls.clear();
    events.SendEvent(NetServerType::Local, 12, Packet(8));  // the next message is dispatched
    EXPECT_EQ(calls, (std::vector<std::string>{"A:Local:8"}));
}

TEST_F(DispatchTest, ADispatchKeepsTheListItStartedWith) {
    const Item late = Recording("Late");
    bool registered = false;
    events.RegistEvent(106, "First",
                       Handler(Item([&](NetServerType, const std::shared_ptr<MsgPacket>&) {
                           if (!registered) {
                               registered = true;
                               events.RegistEvent(106, "Second", Handler(late));
                           }
                       })));
    events.SendEvent(NetServerType::Local, 106, Packet(1));
    EXPECT_TRUE(calls.empty());
    events.SendEvent(NetServerType::Local, 106, Packet(2));
    EXPECT_EQ(calls, (std::vector<std::string>{"Late:Local:2"}));

    // A handler that removes itself and the next one, then sends to the category again: the
    // inner dispatch finds no handler, the outer one still calls the next (the chains it walks
    // outlive the removals), and the next dispatch finds none.
    const Item next = Recording("Next");
    Item first;
    first = Item([&](NetServerType, const std::shared_ptr<MsgPacket>&) {
        events.RemoveEvent(108, "First", Handler(first));
        events.RemoveEvent(108, "Next", Handler(next));
        events.SendEvent(NetServerType::Local, 108, Packet(3));
    });
    events.RegistEvent(108, "First", Handler(first));
    events.RegistEvent(108, "Next", Handler(next));
    calls.clear();
    events.SendEvent(NetServerType::Local, 108, Packet(4));
    events.SendEvent(NetServerType::Local, 108, Packet(5));
    EXPECT_EQ(calls, (std::vector<std::string>{"Next:Local:4"}));
}

TEST_F(DispatchTest, AHandlerLetGoWhenTheDispatchEndsMayDispatchAndChangeHandlers) {
    // 110's handler registers "Late" when it is out and removes it when it is in.
    const Item late = Recording("Late");
    bool lateIn = false;
    events.RegistEvent(110, "Toggles",
                       Handler(Item([&](NetServerType, const std::shared_ptr<MsgPacket>& p) {
                           calls.push_back("Toggles:" + std::to_string(p->msgID));
                           if (lateIn) {
                               events.RemoveEvent(110, "Late", Handler(late));
                           } else {
                               events.RegistEvent(110, "Late", Handler(late));
                           }
                           lateIn = !lateIn;
                       })));

    // 109's handler hands over to "Next", removes itself and drops its own copy, so the chains
    // its dispatch keeps are its last owners; letting them go sends to 110.
    const Item next = Recording("Next");
    auto sends = std::make_shared<testing_support::OnDestroy>(
        [this] { events.SendEvent(NetServerType::Local, 110, Packet(2)); });
    std::optional<Item> self;
    self = Item([this, &self, &next, sends](NetServerType, const std::shared_ptr<MsgPacket>& p) {
        calls.push_back("Once:" + std::to_string(p->msgID));
        events.RegistEvent(109, "Next", Handler(next));
        events.RemoveEvent(109, "Once", Handler(*self));
        self.reset();
    });
    events.RegistEvent(109, "Once", Handler(*self));
    sends.reset();

    events.SendEvent(NetServerType::Local, 109, Packet(1));
    EXPECT_FALSE(self.has_value());
    EXPECT_TRUE(lateIn);
    // Each of these changes the handlers of the category it dispatches.
    for (const int16_t id : {int16_t{3}, int16_t{4}, int16_t{5}}) {
        events.SendEvent(NetServerType::Local, 110, Packet(id));
    }
    events.SendEvent(NetServerType::Local, 109, Packet(6));
    EXPECT_EQ(calls,
              (std::vector<std::string>{"Once:1", "Toggles:2", "Toggles:3", "Late:Local:3",
                                        "Toggles:4", "Toggles:5", "Late:Local:5", "Next:Local:6"}));
}

}  // namespace
