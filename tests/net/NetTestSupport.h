#pragma once
// Shared pieces of the network tests: an engine with a NetManager on a manual clock and the
// sample key file, a recorder of EventMgr events, polling for what other threads do, and a
// test peer to connect to.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "events/EventMgr.h"
#include "foundation/Object.h"
#include "net/KeyFile.h"
#include "net/NetManager.h"
#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "testing/TestSupport.h"
#include "tools/testpeer/TestPeer.h"

namespace net_test {

inline std::string SampleKeys() {
    return std::string(NET_TEST_DATA_DIR) + "/sample.keys";
}

using testing_support::WaitFor;

// Records the events EventMgr delivers to its object: each event as its values' text forms.
class EventRecorder : public platform::Component {
public:
    std::vector<std::vector<std::string>> events;

    // The events with this id, each without the id.
    std::vector<std::vector<std::string>> With(int32_t id) const {
        std::vector<std::vector<std::string>> found;
        for (const auto& e : events) {
            if (!e.empty() && e[0] == std::to_string(id)) {
                found.emplace_back(e.begin() + 1, e.end());
            }
        }
        return found;
    }
    std::vector<std::string> Ids() const {
        std::vector<std::string> ids;
        for (const auto& e : events) {
            ids.push_back(e.at(0));
        }
        return ids;
    }

protected:
    void OnWake() override {
        TakeMessage("onEvent", [this](const std::any& argument) {
            const EventMgr::EventArgs* args = EventMgr::EventArgsOf(argument);
            std::vector<std::string> texts;
            for (const clientcore::Object& value : *args) {
                texts.push_back(value.ToString());
            }
            events.push_back(std::move(texts));
        });
    }
};

// A host name with a label of 64 characters: the resolver refuses it before any query leaves
// the machine, so the tests never wait on (or depend on) a name server.
inline const std::string kUnresolvableHost = std::string(64, 'a') + ".example";

inline constexpr int32_t kSocketClose = 20006;
inline constexpr int32_t kUpdateMsg = 20012;
inline constexpr int32_t kConnectResult = 105006;

// An engine on a manual clock with the sample key file, a NetManager and an event recorder.
class NetTest : public ::testing::Test {
protected:
    NetTest() {
        KeyFile::SetPath(SampleKeys());
        EventMgr::Instance().OnUpdate();  // nothing left over from an earlier test
        auto& object = platform::GameObject::Create("Net");
        net = &static_cast<NetManager&>(object.NewComponent("NetManager"));
        recorder = &object.NewComponent<EventRecorder>();
        for (const int32_t id : {kSocketClose, kUpdateMsg, kConnectResult}) {
            EventMgr::Instance().RegistEventListener(id, object.Ref());
        }
    }
    ~NetTest() override {
        for (const int32_t id : {kSocketClose, kUpdateMsg, kConnectResult}) {
            EventMgr::Instance().RemoveEventListener(id, recorder->owner().Ref());
        }
    }

    // One frame, then the event drain.
    void Frame(double seconds = 1.0 / 60) {
        engine.Step(seconds);
        EventMgr::Instance().OnUpdate();
    }
    std::vector<std::string> Console(platform::LogLevel level) const {
        return console.Texts(level);
    }
    bool ConsoleHas(const std::string& text,
                    platform::LogLevel level = platform::LogLevel::Info) const {
        return std::ranges::any_of(console.Texts(level),
                                   [&](const std::string& line) { return line == text; });
    }

    testing_support::ConsoleCapture console;
    testing_support::ManualClockScope clock;
    platform::Engine engine;
    NetManager* net = nullptr;
    EventRecorder* recorder = nullptr;
};

// A NetTest with a started test peer on `host` (a numeric loopback address).
class PeerTest : public NetTest {
protected:
    explicit PeerTest(const std::string& host) {
        testpeer::PeerOptions options;
        options.host = host;
        options.lifetime = std::chrono::seconds(120);
        peer = std::make_unique<testpeer::TestPeer>(options);
        peer->Start();
    }

    // Connects `c` to the peer and waits until it works and the peer has accepted it.
    void Connect(NetControl& c, bool encrypt = false) {
        const int clients = peer->Counters().clientsAccepted;
        c.StartConnect(peer->host(), peer->port());
        c.m_bEncrypt = encrypt;  // after the attempt, which clears the switch
        ASSERT_TRUE(WaitFor([&] { return c.isNetWorking(); }));
        ASSERT_TRUE(peer->WaitForClients(clients + 1, std::chrono::seconds(10)));
    }

    std::unique_ptr<testpeer::TestPeer> peer;
};

}  // namespace net_test
