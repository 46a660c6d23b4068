/*
 * Checks an event queue that is filled by SendEvent and emptied by OnUpdate. The first argument of
 * an event is its id, and each game object registered for that id gets the whole argument list as
 * an "onEvent" message, in registration order. The Listener component writes what it receives to
 * the fixture's log, so the tests compare plain text. The queue's owner outlives the engine made
 * for each test, so TearDown must take back the registrations and drain what is left.
 */
#include "events/EventMgr.h"

#include <gtest/gtest.h>

#include <thread>

#include "events/EventNameDefine.h"
#include "foundation/Debuger.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "testing/TestSupport.h"

using clientcore::Object;

namespace {

using platform::GameObject;

// Records every event it receives as "<object>:<event as text>".
class Listener : public platform::Component {
public:
    Listener(std::vector<std::string>& log,
             std::function<void(const EventMgr::EventArgs&)> also = {})
        : log_(log), also_(std::move(also)) {
        TakeMessage("onEvent", [this](const std::any& arg) {
            const EventMgr::EventArgs* event = EventMgr::EventArgsOf(arg);
            // The assertion returns from this lambda only, so the test itself goes on after a
            // failure.
            ASSERT_NE(event, nullptr);
            std::string text = owner().name + ":";
            for (size_t i = 0; i < event->size(); ++i) {
                text += i ? "," : "";
                text += (*event)[i].ToString();
            }
            // The entry is written before the extra action runs, so a listener that throws still
            // shows up in the log.
            log_.push_back(text);
            if (also_) {
                also_(*event);
            }
        });
    }

private:
    std::vector<std::string>& log_;
    std::function<void(const EventMgr::EventArgs&)> also_;
};

class EventMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        Debuger::ResetForTesting();
        Debuger::OnOff = false;
    }
    void TearDown() override {
        // References are kept instead of the objects because a test may have destroyed the object
        // by now. A pair can also be listed twice, so removing an entry that is already gone must
        // do no harm.
        for (auto& [key, ref] : registered_) {
            bus().RemoveEventListener(key, ref);
        }
        // With the listeners removed, leftover events are used up here and cannot reach the next
        // test.
        bus().OnUpdate();
        Debuger::ResetForTesting();
    }
    static EventMgr& bus() { return EventMgr::Instance(); }

    GameObject& MakeListener(const std::string& name, int32_t key,
                             std::function<void(const EventMgr::EventArgs&)> also = {}) {
        GameObject& object = GameObject::Create(name);
        object.NewComponent<Listener>(log, std::move(also));
        Listen(key, object);
        return object;
    }
    void Listen(int32_t key, GameObject& object) {
        bus().RegistEventListener(key, object.Ref());
        registered_.emplace_back(key, object.Ref());
    }

    // Declared first and so destroyed last, after the references in registered_.
    platform::Engine engine_;
    std::vector<std::string> log;
    std::vector<std::pair<int32_t, platform::GameObjectRef>> registered_;
};

// The inactive "B" ends the delivery of this event, so the active "C" behind it gets nothing. This
// differs from a listener that throws or has no receiver, which is passed over.
TEST_F(EventMgrTest, AnInactiveListenerStopsTheEventForTheListenersAfterIt) {
    MakeListener("A", 20006);
    MakeListener("B", 20006).SetActiveFlag(false);
    MakeListener("C", 20006);
    bus().SendEvent({Object(EventNameDefine::EVENT_SOCKET_CLOSE)});
    bus().OnUpdate();
    EXPECT_EQ(log, std::vector<std::string>{"A:20006"});
}

TEST_F(EventMgrTest, ParentSwitchedOffOrObjectDestroyedStopsDeliveryToo) {
    GameObject& parent = GameObject::Create("parent");
    GameObject& child = MakeListener("child", 7);
    child.SetParent(&parent);
    // The child's own flag stays on; a parent that is off is enough to block it.
    parent.SetActiveFlag(false);
    bus().SendEvent({Object(7)});
    bus().OnUpdate();
    // Switched on again so that only the destruction can explain the silence after the second
    // event.
    parent.SetActiveFlag(true);
    platform::Destroy(child);
    engine_.Step(0.016);  // the object goes at the end of the frame
    bus().SendEvent({Object(7)});
    bus().OnUpdate();
    EXPECT_TRUE(log.empty());
}

TEST_F(EventMgrTest, IdsAsIntegersOrDecimalTexts) {
    // A text that fails to parse must not count as id 0; this listener would show it.
    MakeListener("L0", 0);
    MakeListener("L5", 5);
    // Nothing arrives here although -1 is registered and sent.
    MakeListener("Lm1", -1);
    const std::vector<EventMgr::EventArgs> events = {
        {Object(5), Object("int")},
        {Object("5"), Object("text")},
        {Object(" +5 "), Object("blanks and sign")},
        {Object(int64_t{5}), Object("long")},
        {Object("five")},
        {Object("")},
        {Object("5x")},
        {Object("99999999999")},
        {Object()},
        {Object(-1)},
        {Object(0), Object(true)},
    };
    for (const auto& e : events) {
        bus().SendEvent(e);
    }
    // An event without arguments has no id and is ignored.
    bus().SendEvent({});
    bus().OnUpdate();
    EXPECT_EQ(log, (std::vector<std::string>{"L5:5,int", "L5:5,text", "L5: +5 ,blanks and sign",
                                             "L5:5,long", "L0:0,True"}));
}

TEST_F(EventMgrTest, EventsPostedByListenersComeInTheSameDrainAfterTheQueued) {
    bool posted = false;
    MakeListener("A", 1, [&](const EventMgr::EventArgs&) {
        if (!posted) {
            posted = true;
            // The queue holds 2 at this moment, so 3 goes behind it and is still delivered by the
            // running drain: A, B, C.
            bus().SendEvent({Object(3)});
        }
    });
    MakeListener("B", 2);
    MakeListener("C", 3);
    bus().SendEvent({Object(1)});
    bus().SendEvent({Object(2)});
    bus().OnUpdate();
    EXPECT_EQ(log, (std::vector<std::string>{"A:1", "B:2", "C:3"}));
    bus().OnUpdate();
    EXPECT_EQ(log.size(), 3u) << "a second drain finds the queue empty";
}

TEST_F(EventMgrTest, RegistrationIsPerObjectAndRemovalDuringDeliverySkipsTheNext) {
    GameObject* a = nullptr;
    // The lambda captures the pointer by reference because it is built before the object exists;
    // the pointer is set by the time an event is delivered.
    a = &MakeListener("A", 4,
                      [&](const EventMgr::EventArgs&) { bus().RemoveEventListener(4, a->Ref()); });
    // Compared with an earlier count, since the instance is shared and its total need not start at
    // zero.
    const int32_t before = bus().Count();
    Listen(4, *a);
    EXPECT_EQ(bus().Count(), before) << "the same object twice is one entry";
    MakeListener("B", 4);
    MakeListener("C", 4);
    bus().SendEvent({Object(4)});
    bus().OnUpdate();
    // "A" removes itself at position 0, "B" moves into its place, and delivery continues at
    // position 1 with "C". The next event finds B and C in place and reaches both.
    EXPECT_EQ(log, (std::vector<std::string>{"A:4", "C:4"}));
    bus().SendEvent({Object(4)});
    bus().OnUpdate();
    EXPECT_EQ(log, (std::vector<std::string>{"A:4", "C:4", "B:4", "C:4"}));
}

// An exception is caught for each listener separately and logged: "B" gets both events, and the
// failed deliveries are not repeated.
TEST_F(EventMgrTest, FailingListenerEndsOnlyItsOwnDelivery) {
    testing_support::ConsoleCapture console;
    MakeListener("A", 9,
                 [](const EventMgr::EventArgs&) { throw std::runtime_error("listener broke"); });
    MakeListener("B", 9);
    bus().SendEvent({Object(9)});
    bus().SendEvent({Object(9), Object("again")});
    bus().OnUpdate();
    EXPECT_EQ(log, (std::vector<std::string>{"A:9", "B:9", "A:9,again", "B:9,again"}));
    EXPECT_EQ(console.Texts(platform::LogLevel::Error),
              (std::vector<std::string>{"listener broke", "listener broke"}));
    bus().OnUpdate();
    EXPECT_EQ(log.size(), 4u) << "nothing is delivered twice";
}

TEST_F(EventMgrTest, ObjectWithoutReceiverIsReportedAndDeliveryGoesOn) {
    testing_support::ConsoleCapture console;
    GameObject& mute = GameObject::Create("mute");
    // The object has no component that takes "onEvent". That costs one logged error, and the next
    // listener is still served.
    Listen(6, mute);
    MakeListener("B", 6);
    bus().SendEvent({Object(6)});
    bus().OnUpdate();
    EXPECT_EQ(log, std::vector<std::string>{"B:6"});
    EXPECT_EQ(console.Texts(platform::LogLevel::Error).size(), 1u);
}

TEST_F(EventMgrTest, NestedDrainDoesNothing) {
    // A listener may call OnUpdate while a drain is running: two events give two entries, none
    // lost or repeated.
    MakeListener("A", 8, [&](const EventMgr::EventArgs&) { bus().OnUpdate(); });
    bus().SendEvent({Object(8)});
    bus().SendEvent({Object(8)});
    bus().OnUpdate();
    EXPECT_EQ(log, (std::vector<std::string>{"A:8", "A:8"}));
}

TEST_F(EventMgrTest, PostFromAnotherThreadDuringADrainWaitsForTheNextDrain) {
    std::thread poster;
    std::atomic<bool> started{false};
    MakeListener("A", 1, [&](const EventMgr::EventArgs& e) {
        // The posted event has two arguments, so it does not start a second thread; assigning over
        // a thread not yet joined would end the program.
        if (e.size() == 1) {
            poster = std::thread([&] {
                started = true;
                bus().SendEvent({Object(1), Object("from thread")});
            });
            while (!started) {
                std::this_thread::yield();
            }
            // Keeps the drain open a little longer, so the other thread posts while it is still
            // running.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    bus().SendEvent({Object(1)});
    bus().OnUpdate();
    // Joined outside the listener, because a post that waits for the drain to end could never
    // finish while the drain waits for the thread. Joining before the second drain also makes sure
    // the event is queued.
    poster.join();
    EXPECT_EQ(log, std::vector<std::string>{"A:1"});
    bus().OnUpdate();
    EXPECT_EQ(log, (std::vector<std::string>{"A:1", "A:1,from thread"}));
}

}  // namespace
