#include "events/EventConnLua.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "foundation/Debuger.h"
#include "testing/AllocationCounter.h"
#include "testing/TestSupport.h"

using clientcore::Text;

namespace {

using Handler = EventConnLua::EventConnLuaHandler;

// Records which handler saw which payload value.
struct Recorder {
    std::vector<std::string> calls;
    void Record(const std::string& who, DataPacket* p) {
        calls.push_back(who + "=" + (p ? std::to_string(p->GetInt(0)) : std::string("none")));
    }
    // The handler captures this recorder, so the recorder has to outlive the registration. Tests
    // keep the returned handler in a variable when they need to remove it later, because removal
    // looks for that handler.
    Handler Make(const std::string& who) {
        return Handler([this, who](DataPacket* p) { Record(who, p); });
    }
};

class EventConnLuaTest : public ::testing::Test {
protected:
    void SetUp() override {
        Debuger::ResetForTesting();
        // Errors still reach the console with this switch off; the failing handler test relies on
        // it.
        Debuger::OnOff = false;
        bus().ClearAllEvent();
    }
    void TearDown() override {
        // Locals captured by handlers are gone once the test body returns, so nothing may be sent
        // before this call.
        bus().ClearAllEvent();
        Debuger::ResetForTesting();
    }
    static EventConnLua& bus() { return EventConnLua::Instance(); }
    Recorder rec;
};

// The pair of class and id is the key: the second handler for "A" is dropped, not swapped in. A
// default Text as class name and an empty handler are ignored as well, which leaves one entry for
// "A" and one for "B".
TEST_F(EventConnLuaTest, OneRegistrationPerClassAndIdInRegistrationOrder) {
    const Handler h1 = rec.Make("h1");
    const Handler h2 = rec.Make("h2");
    bus().RegistEvent(5, "A", h1);
    bus().RegistEvent(5, "A", h2);
    EXPECT_EQ(bus().Count(), 1);
    bus().RegistEvent(5, "B", h2);
    bus().RegistEvent(5, Text(), h2);
    bus().RegistEvent(5, "C", Handler());
    EXPECT_EQ(bus().Count(), 2);
    bus().PopDataPacket()->SetInt(7);
    bus().SendEvent(5);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"h1=7", "h2=7"}));
}

TEST_F(EventConnLuaTest, PacketMovesFromPendingToInFlightToThePoolsEnd) {
    DataPacket* seen = nullptr;
    bus().RegistEvent(5, "A", Handler([&](DataPacket* p) { seen = p; }));
    // Holding the reference keeps the packet alive, so comparing addresses after the send is
    // meaningful.
    const DataPacketRef first = bus().PopDataPacket();
    first->SetInt(7);
    bus().SendEvent(5);
    EXPECT_EQ(seen, first.get());
    EXPECT_EQ(first->nNonius(), 0) << "cleared after the send";
    // The pool hands packets out from the front: drain it until the packet comes back.
    std::vector<DataPacketRef> taken;
    // The first pass always runs because taken is empty, which makes back() valid below. The limit
    // of 64 ends the loop if the packet never returns.
    for (int i = 0; i < 64 && (taken.empty() || taken.back() != first); ++i) {
        taken.push_back(bus().PopDataPacket());
        // No handler listens to 999, yet the send still uses up the pending packet.
        bus().SendEvent(999);  // returns it to the pool's end again
    }
    EXPECT_EQ(taken.back(), first);
}

// SendEvent catches the exception, logs its text as an error and gives up the remaining handlers
// of that id, so "h2" is never called. The packet is cleared all the same.
TEST_F(EventConnLuaTest, FailingHandlerIsLoggedAndSkipsTheRestOfItsChain) {
    testing_support::ConsoleCapture console;
    bus().RegistEvent(5, "A",
                      Handler([](DataPacket*) { throw std::runtime_error("bad handler"); }));
    bus().RegistEvent(5, "B", rec.Make("h2"));
    const DataPacketRef packet = bus().PopDataPacket();
    packet->SetInt(1);
    EXPECT_NO_THROW(bus().SendEvent(5));
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(console.Texts(platform::LogLevel::Error), std::vector<std::string>{"bad handler"});
    EXPECT_EQ(packet->nNonius(), 0) << "the packet went back to the pool";
}

TEST_F(EventConnLuaTest, PayloadGoesWithTheFirstIdOfAListOnly) {
    bus().RegistEvent(EventConnLua::IdList({5, 6}), "A", rec.Make("h"));
    // Count goes by id, so one class listening to two ids gives 2.
    EXPECT_EQ(bus().Count(), 2);
    bus().SendEvent(5);
    bus().PopDataPacket()->SetInt(3);
    // Id 5 takes the packet with 3. Nothing is pending any more when id 6 is sent, so its handler
    // gets null.
    bus().SendEvent(EventConnLua::IdList({5, 6}));
    // An empty list sends nothing and adds no fourth call.
    bus().SendEvent(EventConnLua::IdList());
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"h=none", "h=3", "h=none"}));
}

TEST_F(EventConnLuaTest, RemovalForgetsTheRegistrationAndTakesTheLastOccurrence) {
    const Handler h1 = rec.Make("h1");
    const Handler h2 = rec.Make("h2");
    const Handler h3 = rec.Make("h3");
    bus().RegistEvent(5, "A", h1);
    bus().RegistEvent(5, "B", h2);
    bus().RemoveEvent(5, "A", h1);
    // "A" was forgotten by the removal, so it may register again, but it joins at the end of the
    // chain: h2 now runs before h3.
    bus().RegistEvent(5, "A", h3);
    bus().SendEvent(5);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"h2=none", "h3=none"}));

    // Removing with another handler forgets the registration but leaves the chain as it is.
    bus().RemoveEvent(5, "B", h1);
    // Count reflects the handlers in the chain, not the remembered classes: h2 is still there
    // although "B" is forgotten.
    EXPECT_EQ(bus().Count(), 2);
    bus().RegistEvent(5, "B", h1);
    // "B" is accepted a second time, so the chain now holds h2, h3 and h1.
    EXPECT_EQ(bus().Count(), 3);
    // Removing a class that never registered the id changes nothing.
    bus().RemoveEvent(5, "Z", h2);
    EXPECT_EQ(bus().Count(), 3);
}

TEST_F(EventConnLuaTest, ChangesMadeByHandlersApplyFromTheNextSend) {
    const Handler late = rec.Make("late");
    bus().RegistEvent(5, "A", Handler([&](DataPacket*) {
                          rec.calls.emplace_back("outer");
                          // The running send works on the chain as it was at its start, so "late"
                          // has to wait. On the second send this call runs again and is dropped as
                          // a duplicate, which is why "late" appears once.
                          bus().RegistEvent(5, "B", late);
                      }));
    bus().SendEvent(5);
    EXPECT_EQ(rec.calls, std::vector<std::string>{"outer"});
    bus().SendEvent(5);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"outer", "outer", "late=none"}));
}

TEST_F(EventConnLuaTest, NestedSendOfTheSameIdEndsTheOuterPayload) {
    int depth = 0;
    bus().RegistEvent(5, "A", Handler([&](DataPacket* p) {
                          rec.Record(std::string("a").append(std::to_string(depth)), p);
                          // Only the outermost call sends again; without this test the handler
                          // would recurse without end.
                          if (depth++ == 0) {
                              bus().PopDataPacket()->SetInt(2);
                              bus().SendEvent(5);
                          }
                      }));
    bus().RegistEvent(5, "B", rec.Make("b"));
    bus().PopDataPacket()->SetInt(1);
    bus().SendEvent(5);
    // The inner send binds its own packet, so the outer one is cleared before "b" sees it.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"a0=1", "a1=2", "b=2", "b=0"}));
}

TEST_F(EventConnLuaTest, NestedSendWithoutPacketSharesTheOuterPayloadThenClearsIt) {
    int depth = 0;
    bus().RegistEvent(5, "A", Handler([&](DataPacket* p) {
                          rec.Record(std::string("a").append(std::to_string(depth)), p);
                          if (depth++ == 0) {
                              // With nothing pending, the inner send reuses the packet in flight
                              // for id 5, so "a1" and "b" both read 4. The end of the inner send
                              // clears it, and the outer "b" then reads 0.
                              bus().SendEvent(5);
                          }
                      }));
    bus().RegistEvent(5, "B", rec.Make("b"));
    bus().PopDataPacket()->SetInt(4);
    bus().SendEvent(5);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"a0=4", "a1=4", "b=4", "b=0"}));
}

TEST_F(EventConnLuaTest, RemovalAndClearingDuringASendApplyFromTheNextSend) {
    const Handler second = rec.Make("second");
    bool clearAll = false;
    bus().RegistEvent(5, "A", Handler([&](DataPacket*) {
                          rec.calls.emplace_back("first");
                          if (clearAll) {
                              bus().ClearAllEvent();
                          } else {
                              // The second send runs this again for a handler already gone, which
                              // has no effect.
                              bus().RemoveEvent(5, "B", second);
                          }
                      }));
    bus().RegistEvent(5, "B", second);
    bus().SendEvent(5);  // "second" was removed by "first", yet this send still calls it
    bus().SendEvent(5);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"first", "second=none", "first"}));

    rec.calls.clear();
    // The first half removed "B", so it must be registered again before clearing is tried.
    bus().RegistEvent(5, "B", second);
    clearAll = true;
    bus().PopDataPacket()->SetInt(8);
    // Clearing from inside "first" neither shortens this send nor touches its payload, so "second"
    // still reads 8. The send after it finds no handlers.
    bus().SendEvent(5);
    bus().SendEvent(5);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"first", "second=8"}));
    EXPECT_EQ(bus().Count(), 0);
}

// Packets in flight are kept per id: sending 6 inside the handler of 5 leaves the 10 readable
// afterwards. The last send of 6 has no packet, hence "inner=none".
TEST_F(EventConnLuaTest, NestedSendOfAnotherIdKeepsBothPayloads) {
    bus().RegistEvent(5, "A", Handler([&](DataPacket* p) {
                          rec.Record("outer", p);
                          bus().PopDataPacket()->SetInt(20);
                          bus().SendEvent(6);
                          rec.Record("outer", p);
                      }));
    bus().RegistEvent(6, "A", rec.Make("inner"));
    bus().PopDataPacket()->SetInt(10);
    bus().SendEvent(5);
    bus().SendEvent(6);
    EXPECT_EQ(rec.calls,
              (std::vector<std::string>{"outer=10", "inner=20", "outer=10", "inner=none"}));
}

// Clearing must forget the classes as well as the handlers, or the second registration would be
// dropped as a duplicate and Count would stay 0.
TEST_F(EventConnLuaTest, ClearAllEventLetsEveryClassRegisterAgain) {
    const Handler h = rec.Make("h");
    bus().RegistEvent(5, "A", h);
    bus().ClearAllEvent();
    EXPECT_EQ(bus().Count(), 0);
    bus().RegistEvent(5, "A", h);
    EXPECT_EQ(bus().Count(), 1);
}

TEST_F(EventConnLuaTest, AHandlerLetGoByClearAllEventFindsTheBusCleared) {
    // The bus owns the only copy of this handler; letting it go registers and sends.
    const Handler late = rec.Make("late");
    auto uses = std::make_shared<testing_support::OnDestroy>([&] {
        rec.calls.emplace_back("released:" + std::to_string(bus().Count()));
        bus().RegistEvent(6, "Late", late);
        bus().SendEvent(6);
    });
    bus().RegistEvent(5, "A", Handler([uses](DataPacket*) {}));
    bus().RegistEvent(6, "B", rec.Make("b"));
    uses.reset();

    bus().ClearAllEvent();
    // What the released handler registered stays, and "B" may register again.
    EXPECT_EQ(bus().Count(), 1);
    bus().RegistEvent(6, "B", rec.Make("b"));
    bus().SendEvent(5);
    bus().SendEvent(6);
    bus().RemoveEvent(6, "Late", late);
    bus().SendEvent(6);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"released:0", "late=none", "late=none", "b=none",
                                                   "b=none"}));
}

// Handlers may call back into the bus from their own thread, as other tests do, while calls from
// another thread wait until the dispatch ends.
TEST_F(EventConnLuaTest, OtherThreadsWaitForTheDispatchInProgress) {
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    std::atomic<int> countSeen{-1};
    bus().RegistEvent(5, "A", Handler([&](DataPacket*) {
                          inside = true;
                          while (!release) {
                              std::this_thread::yield();
                          }
                      }));
    std::thread sender([&] { bus().SendEvent(5); });
    // The reader may start only once the handler is running, so that the dispatch already holds
    // the bus.
    while (!inside) {
        std::this_thread::yield();
    }
    std::thread reader([&] { countSeen = bus().Count(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(countSeen.load(), -1) << "Count waits while handlers run";
    // This has to come before the joins: the sender spins until it is set, and the reader waits
    // for the sender.
    release = true;
    sender.join();
    reader.join();
    EXPECT_EQ(countSeen.load(), 1);
}

TEST_F(EventConnLuaTest, SteadySendsAllocateNothingOnceWarm) {
    int sum = 0;
    bus().RegistEvent(5, "A", Handler([&](DataPacket* p) { sum += p->GetInt(0); }));
    auto send = [&] {
        bus().PopDataPacket()->SetInt(1).SetBool(true);
        bus().SendEvent(5);
    };
    // Warm: the pool rotates, so every pooled packet gets its slots once.
    for (int i = 0; i < 64; ++i) {
        send();
    }
    // Counting starts after the warm-up, so allocations made on first use are left out.
    const testing_support::AllocationCounter counter;
    for (int i = 0; i < 100; ++i) {
        send();
    }
    EXPECT_EQ(counter.Count(), 0u);
    // 64 warm-up sends and 100 counted ones add 1 each, so every send reached the handler with its
    // payload.
    EXPECT_EQ(sum, 164);
}

}  // namespace
