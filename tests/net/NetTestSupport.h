#pragma once
// Shared pieces of the network tests: an engine with a NetManager on a manual clock and the
// sample key file, a recorder of EventMgr events, and polling for what other threads do.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "events/EventMgr.h"
#include "foundation/Object.h"
#include "net/KeyFile.h"
#include "net/NetManager.h"
#include "platform/Behaviour.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "tests/support/TestSupport.h"

namespace net_test {

inline std::string SampleKeys() {
    return std::string(NET_TEST_DATA_DIR) + "/sample.keys";
}

// Polls in 1-ms steps; false after `timeout`. For work on the receive and completion threads.
inline bool WaitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Records the events EventMgr delivers to its object: each event as its values' text forms.
class EventRecorder : public platform::Behaviour {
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
    void Awake() override {
        RegisterMessage("onEvent", [this](const std::any& argument) {
            const EventMgr::EventArgs* args = EventMgr::EventArgsOf(argument);
            std::vector<std::string> texts;
            for (const Object& value : *args) {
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
        net = &static_cast<NetManager&>(object.AddComponent("NetManager"));
        recorder = &object.AddComponent<EventRecorder>();
        for (const int32_t id : {kSocketClose, kUpdateMsg, kConnectResult}) {
            EventMgr::Instance().RegistEventListener(id, object.Ref());
        }
    }
    ~NetTest() override {
        for (const int32_t id : {kSocketClose, kUpdateMsg, kConnectResult}) {
            EventMgr::Instance().RemoveEventListener(id, recorder->gameObject().Ref());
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

}  // namespace net_test
