// Coroutine_Runner: its instance, its life across scene loads, and its two ready-made tasks.

#include "foundation/Coroutine_Runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/engine/Scenes.h"
#include "platform/engine/Task.h"
#include "platform/engine/Time.h"
#include "tests/platform/engine/EngineFixture.h"

namespace {

using engine_test::Journal;
using platform::GameObject;
using platform::Task;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class Coroutine_RunnerTest : public engine_test::EngineTest {
protected:
    // Created after the base fixture has set up the engine and before each test body, so Instance
    // already points to this runner when a test starts.
    Coroutine_Runner& runner = GameObject::Create("runner").NewComponent<Coroutine_Runner>();

    // A callback that notes its name with the game time it ran at.
    std::function<void()> Note(const std::string& name) {
        return [this, name] {
            // std::to_string writes six decimals, hence times such as "0.500000" in the
            // expectations.
            journal.push_back(name + "@" + std::to_string(platform::Time::FrameTime()));
        };
    }
};

TEST_F(Coroutine_RunnerTest, InstanceIsTheLatestAwakeRunnerAndNeverDangles) {
    EXPECT_EQ(Coroutine_Runner::Instance, &runner);
    GameObject& second = GameObject::Create("second");
    auto& other = second.NewComponent<Coroutine_Runner>();
    EXPECT_EQ(Coroutine_Runner::Instance, &other);

    platform::Destroy(runner.owner());  // not the instance any more: no change
    engine.Step(0.1);
    EXPECT_EQ(Coroutine_Runner::Instance, &other);
    // The runner that is the instance clears the pointer when it goes, so callers must be ready
    // for null.
    platform::Destroy(second);
    engine.Step(0.1);
    EXPECT_EQ(Coroutine_Runner::Instance, nullptr);
}

TEST_F(Coroutine_RunnerTest, MadeByNameAndKeptAcrossSceneLoadsWithItsTasks) {
    GameObject& byName = GameObject::Create("byName");
    EXPECT_NE(dynamic_cast<Coroutine_Runner*>(&platform::NewComponent(byName, "Coroutine_Runner")),
              nullptr);
    platform::Destroy(byName);
    // A step of zero length completes the destruction without moving the clock, so the delay below
    // still starts at time 0.
    engine.Step(0);

    runner.WaitToInvoke(Note("after load"), 0.5f);
    // The load happens while the delay is running. With frames of 0.25 the callback is due in the
    // second one, at 0.5, and the load neither cancels nor restarts it.
    platform::Scenes::Make({"next", {{"other", -1, true, {}}}});
    Frames(3, 0.25);
    EXPECT_TRUE(runner.owner().Ref().Exists());
    EXPECT_EQ(runner.owner().scene().name(), "KeptAcrossLoads");
    EXPECT_THAT(journal, ElementsAre("after load@0.500000"));
}

TEST_F(Coroutine_RunnerTest, SameDelayTwiceSharesOneWaitAndBothRunOnceAtTheirTime) {
    runner.WaitToInvoke(Note("first"), 0.5f);
    Frames(1, 0.25);
    // The wait object is shared, but each call counts from its own start. "first" is due at 0.5
    // and runs in the frame at 0.70; these two are due at 0.75, which that frame has not reached,
    // so they run at 0.95.
    runner.WaitToInvoke(Note("second"), 0.5f);
    runner.WaitToInvoke(Note("third"), 0.5f);
    EXPECT_EQ(runner.HoldWaitCount(), 1u);
    // The clock stands at 0.45 here, just short of the first deadline.
    Frames(1, 0.2);
    EXPECT_THAT(journal, IsEmpty());
    Frames(4, 0.25);
    EXPECT_THAT(journal, ElementsAre("first@0.700000", "second@0.950000", "third@0.950000"));

    runner.WaitToInvoke(Note("close"), 0.50000006f);  // the next float after 0.5
    // Delays are told apart by their exact float value, so even the nearest neighbour gets an
    // entry of its own.
    EXPECT_EQ(runner.HoldWaitCount(), 2u);
}

TEST_F(Coroutine_RunnerTest, HoldWaitIsBoundedAndDelaysBeyondTheBoundStillWork) {
    const size_t extra = 10;
    int called = 0;
    for (size_t i = 0; i < Coroutine_Runner::kHoldWaitMaxEntries + extra; ++i) {
        // Every delay is different, so each asks for a new entry until the store is full; later
        // delays still wait, but are not added. The longest is the entry limit plus 10 in
        // milliseconds, and it must stay within the single one-second frame below.
        runner.WaitToInvoke([&called] { ++called; }, 0.001f * static_cast<float>(i + 1));
    }
    EXPECT_EQ(runner.HoldWaitCount(), Coroutine_Runner::kHoldWaitMaxEntries);
    Frames(1, 1.0);
    EXPECT_EQ(called, static_cast<int>(Coroutine_Runner::kHoldWaitMaxEntries + extra));
}

// An empty task and a null wait object behave alike: the callback is put off by one frame, so a
// caller can finish its own work first.
TEST_F(Coroutine_RunnerTest, NothingToWaitForRunsTheCallbackInTheNextFrameNeverInsideTheCall) {
    runner.YieldAndCallback({}, Note("next frame"));
    runner.YieldAndCallback(nullptr, Note("null"));
    EXPECT_THAT(journal, IsEmpty());
    engine.Step(0.1);
    EXPECT_THAT(journal, ElementsAre("next frame@0.100000", "null@0.100000"));
}

TEST_F(Coroutine_RunnerTest, NestedBodyStartsAtOnceAndTheCallbackFollowsItsLastStep) {
    // The journal is a parameter and not a capture, because captures live in the lambda object
    // while parameters belong to the coroutine itself.
    auto body = [](Journal& j) -> Task {
        j.push_back("body first");
        co_await platform::NextFrame{};
        j.push_back("body second");
        co_await platform::NextFrame{};
        j.push_back("body last");
    };
    runner.YieldAndCallback(body(journal), [this] { journal.push_back("callback"); });
    EXPECT_THAT(journal, ElementsAre("body first"));
    engine.Step(0.1);
    EXPECT_THAT(journal, ElementsAre("body first", "body second"));
    engine.Step(0.1);
    // The callback runs in the same step as the body's last part, with no extra frame between
    // them.
    EXPECT_THAT(journal, ElementsAre("body first", "body second", "body last", "callback"));
}

TEST_F(Coroutine_RunnerTest, WaitObjectsAreWaitedForAsTheySay) {
    bool ready = false;
    runner.YieldAndCallback(std::make_shared<platform::WaitFor>([&ready] { return ready; }),
                            Note("condition"));
    runner.YieldAndCallback(std::make_shared<platform::Delay>(0.3f), Note("seconds"));
    Frames(3, 0.1);
    EXPECT_THAT(journal, ElementsAre("seconds@0.300000"));
    // The condition is looked at again in each frame, so setting it between frames releases the
    // callback in the next one, at 0.4.
    ready = true;
    engine.Step(0.1);
    EXPECT_THAT(journal, ElementsAre("seconds@0.300000", "condition@0.400000"));
}

TEST_F(Coroutine_RunnerTest, MissingCallbackOnlyWaits) {
    runner.WaitToInvoke(nullptr, 0.1f);
    runner.YieldAndCallback({}, nullptr);
    Frames(2, 0.1);
    // A null callback is skipped, but the waiting tasks still run to their end: none is left
    // running and no error is logged.
    EXPECT_EQ(engine.tasks().RunningCount(), 0u);
    EXPECT_THAT(Errors(), IsEmpty());
}

// Switching the object off ends its tasks as destroying it does; they are not paused, since no
// task is left running afterwards.
TEST_F(Coroutine_RunnerTest, InactiveOrDestroyedRunnerNeverCallsBack) {
    struct Case {
        const char* name;
        bool destroy;
    };
    for (const Case c : {Case{"inactive", false}, Case{"destroyed", true}}) {
        SCOPED_TRACE(c.name);
        auto& r = GameObject::Create(c.name).NewComponent<Coroutine_Runner>();
        r.WaitToInvoke(Note("delay"), 0.2f);
        r.YieldAndCallback({}, Note("frame"));
        if (c.destroy) {
            platform::Destroy(r.owner());
        } else {
            r.owner().SetActiveFlag(false);
        }
        // Three frames cover 0.3 seconds, longer than the 0.2 delay, so a surviving task would
        // have written to the journal. In the destroyed case r must not be used from here on.
        Frames(3, 0.1);
        EXPECT_THAT(journal, IsEmpty());
        EXPECT_EQ(engine.tasks().RunningCount(), 0u);
    }
}

}  // namespace
