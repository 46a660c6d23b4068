// Frame-driven tasks: when each step runs, what they wait for, and how they stop.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/engine/Task.h"
#include "platform/engine/Time.h"
#include "tests/platform/engine/EngineFixture.h"

namespace engine_test {
namespace {

using platform::Delay;
using platform::GameObject;
using platform::NextFrame;
using platform::Task;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Sets a flag when the coroutine frame that holds it is destroyed.
struct Sentinel {
    // Refers to a flag outside the coroutine, which can therefore still be read after the frame
    // has gone.
    bool& gone;
    ~Sentinel() { gone = true; }
};

class TaskTest : public EngineTest {
protected:
    // Set up after the base fixture has been built, so the engine already exists when the object
    // is created.
    Host& host = GameObject::Create("host").NewComponent<Host>();
};

// Takes count + 1 steps: with a count of 2 they write "step0", "step1" and "end". The journal is
// held by reference across the waits and must outlive the task.
Task Steps(Journal& journal, int count) {
    for (int i = 0; i < count; ++i) {
        journal.push_back("step" + std::to_string(i));
        co_await NextFrame{};
    }
    journal.push_back("end");
}

TEST_F(TaskTest, FirstStepRunsInsideStartAndEachLaterStepInItsOwnFrame) {
    const auto task = host.StartTask(Steps(journal, 2));
    EXPECT_THAT(journal, ElementsAre("step0"));
    EXPECT_TRUE(task.IsRunning());
    engine.Step(0.1);
    EXPECT_THAT(journal, ElementsAre("step0", "step1"));
    engine.Step(0.1);
    EXPECT_THAT(journal, ElementsAre("step0", "step1", "end"));
    // The task is over as soon as its last step returns, with no extra frame to notice it.
    EXPECT_FALSE(task.IsRunning());
    EXPECT_EQ(engine.tasks().RunningCount(), 0u);
}

TEST_F(TaskTest, TaskStartedDuringUpdateResumesInTheNextFrame) {
    auto& starter = GameObject::Create("starter").NewComponent<Recorder>(journal, "r");
    starter.onFrame = [&] {
        starter.StartTask(Steps(journal, 1));
        starter.onFrame = nullptr;
    };
    engine.Step(0.1);
    // "step0" is written inside OnFrame by StartTask itself. The same frame does not resume the
    // task again, or "end" would be here already.
    EXPECT_THAT(journal, ElementsAre("r.OnWake", "r.OnFirstFrame", "r.OnFrame", "step0"));
    engine.Step(0.1);
    EXPECT_EQ(journal.back(), "end");
}

TEST_F(TaskTest, SecondsWaitEndsInTheFirstFrameAtOrPastItsGameTime) {
    struct Case {
        float seconds;
        double frame;
        int resumeFrame;
    };
    // At 0.3 a frame, half a second is reached by the second frame, at 0.6. The 3600 frames of a
    // sixtieth check that summed rounding does not cost an extra frame. Zero and negative waits
    // still last until the next frame.
    const Case cases[] = {
        {0.5f, 0.25, 2},         {0.5f, 0.1, 5}, {0.5f, 0.3, 2},
        {60.0f, 1.0 / 60, 3600}, {0.0f, 0.1, 1}, {-1.0f, 0.1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << "s at " << c.frame);
        int resumedAt = -1;
        auto wait = std::make_shared<Delay>(c.seconds);
        // State comes in as parameters, which are copied into the coroutine frame. Captures would
        // live in the lambda object, a temporary that is gone after this statement while the task
        // still waits.
        host.StartTask([](std::shared_ptr<Delay> w, int& at) -> Task {
            const auto begin = platform::Time::FrameNumber();
            co_await w;
            at = static_cast<int>(platform::Time::FrameNumber() - begin);
        }(wait, resumedAt));
        // Two spare frames let a late resume show up as a wrong number, and the bound keeps a task
        // that does not resume from looping forever.
        for (int i = 0; i < c.resumeFrame + 2 && resumedAt < 0; ++i) {
            engine.Step(c.frame);
        }
        EXPECT_EQ(resumedAt, c.resumeFrame);
    }
}

TEST_F(TaskTest, OneWaitObjectServesTasksThatBeganAtDifferentTimes) {
    auto half = std::make_shared<Delay>(0.5f);
    // This lambda does capture, so it has to be a named local: the tasks use its captures in later
    // frames. The name is taken by value for the same reason.
    auto waiter = [&](std::string name) -> Task {
        co_await half;
        journal.push_back(name + "@" + std::to_string(platform::Time::FrameTime()));
    };
    host.StartTask(waiter("a"));
    Frames(1, 0.25);
    host.StartTask(waiter("b"));
    Frames(3, 0.25);
    // "a" began at 0 and "b" at 0.25, and each waits its own half second. The start time must
    // therefore belong to each wait and not to the shared object.
    EXPECT_THAT(journal, ElementsAre("a@0.500000", "b@0.750000"));
}

TEST_F(TaskTest, SecondsAreScaledGameTime) {
    // Each frame of 0.5 seconds now counts as 0.25 of game time, so a wait of one second ends in
    // the fourth frame; after three only 0.75 has passed.
    platform::Time::SetSpeedFactor(0.5f);
    bool done = false;
    host.StartTask([](bool& flag) -> Task {
        co_await Delay(1.0f);
        flag = true;
    }(done));
    Frames(3, 0.5);
    EXPECT_FALSE(done);
    Frames(1, 0.5);
    EXPECT_TRUE(done);
}

Task Child(Journal& journal) {
    journal.push_back("child first");
    co_await NextFrame{};
    journal.push_back("child last");
}

TEST_F(TaskTest, NestedTaskStartsAtOnceAndTheParentResumesAfterItsLastStep) {
    host.StartTask([](Journal& j) -> Task {
        j.push_back("parent first");
        // The child's first step runs within this await, and the parent goes on in the same frame
        // as the child's last step.
        co_await Child(j);
        j.push_back("parent after child");
    }(journal));
    EXPECT_THAT(journal, ElementsAre("parent first", "child first"));
    engine.Step(0.1);
    EXPECT_THAT(journal,
                ElementsAre("parent first", "child first", "child last", "parent after child"));
    EXPECT_EQ(engine.tasks().RunningCount(), 0u);
}

TEST_F(TaskTest, WaitObjectIsPolledOncePerFrameFromTheNextFrameOn) {
    struct Countdown : platform::WaitCondition {
        int polls = 0;
        // Says to wait on polls one and two and to go on at the third.
        bool StillWaiting() override { return ++polls < 3; }
    };
    auto countdown = std::make_shared<Countdown>();
    bool done = false;
    host.StartTask([](std::shared_ptr<Countdown> c, bool& flag) -> Task {
        co_await c;
        flag = true;
    }(countdown, done));
    // Starting the wait does not poll; the first poll comes in the next frame.
    EXPECT_EQ(countdown->polls, 0);
    Frames(2);
    EXPECT_EQ(countdown->polls, 2);
    EXPECT_FALSE(done);
    Frames(1);
    EXPECT_TRUE(done);
    Frames(1);
    // Once the wait has ended the object is not asked again.
    EXPECT_EQ(countdown->polls, 3);
}

TEST_F(TaskTest, AwaitingAStartedTaskResumesOnceItHasEnded) {
    const auto worker = host.StartTask(Steps(journal, 2));
    host.StartTask([](platform::TaskHandle w, Journal& j) -> Task {
        // Waits on a task that runs by itself, through its handle, unlike a nested task, which
        // first starts when awaited.
        co_await w;
        j.push_back("after worker");
    }(worker, journal));
    Frames(3);
    EXPECT_THAT(journal, ElementsAre("step0", "step1", "end", "after worker"));
}

TEST_F(TaskTest, PredicateWaits) {
    int value = 0;
    host.StartTask([](int& v, Journal& j) -> Task {
        co_await platform::WaitFor([&v] { return v >= 2; });
        j.push_back("until");
        co_await platform::WaitWhileTrue([&v] { return v < 4; });
        j.push_back("while");
    }(value, journal));
    for (int i = 0; i < 6; ++i) {
        // The value rises before each frame and is noted after it, so a task woken by the value 2
        // writes its line ahead of "2".
        ++value;
        engine.Step(0.1);
        journal.push_back(std::to_string(value));
    }
    // The second wait begins in the frame with value 2, still holds at 3 and ends at 4.
    EXPECT_THAT(journal, ElementsAre("1", "until", "2", "3", "while", "4", "5", "6"));
}

// Each way a task can be stopped; the task waits inside a nested task when stopped.
TEST_F(TaskTest, StoppedTaskNeverRunsAgainAndItsFramesAreDestroyed) {
    struct Case {
        const char* name;
        std::function<void(GameObject& parent, GameObject& object, Host& owner,
                           platform::TaskHandle& task)>
            stop;
        // Deactivating and the two stop calls destroy the coroutine frames before they return;
        // Destroy leaves them until the objects go.
        bool stoppedAtOnce;  // false: at the end of the frame
    };
    const Case cases[] = {
        {"object deactivated", [](auto&, auto& o, auto&, auto&) { o.SetActiveFlag(false); }, true},
        {"parent deactivated", [](auto& p, auto&, auto&, auto&) { p.SetActiveFlag(false); }, true},
        {"StopTask", [](auto&, auto&, auto& h, auto& t) { h.StopTask(t); }, true},
        {"StopAllTasks", [](auto&, auto&, auto& h, auto&) { h.StopAllTasks(); }, true},
        {"object destroyed", [](auto&, auto& o, auto&, auto&) { platform::Destroy(o); }, false},
        {"parent destroyed", [](auto& p, auto&, auto&, auto&) { platform::Destroy(p); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject& parent = GameObject::Create("parent");
        GameObject& object = GameObject::Create("object", &parent);
        Host& owner = object.NewComponent<Host>();
        // Some cases destroy one or both objects, so later access goes through refs that can tell.
        const auto parentRef = parent.Ref();
        const auto objectRef = object.Ref();
        bool outerGone = false;
        bool innerGone = false;
        int steps = 0;
        auto inner = [](bool& gone, int& n) -> Task {
            Sentinel s{gone};
            for (;;) {
                ++n;
                co_await NextFrame{};
            }
        };
        // The outer coroutine owns the nested task through its parameter, so destroying the outer
        // frame has to take the inner one with it. The two sentinels check both.
        auto task = owner.StartTask([](bool& gone, Task nested) -> Task {
            Sentinel s{gone};
            co_await std::move(nested);
        }(outerGone, inner(innerGone, steps)));
        engine.Step(0.1);
        // One step ran inside StartTask and one in the frame.
        ASSERT_EQ(steps, 2);

        c.stop(parent, object, owner, task);
        EXPECT_EQ(outerGone && innerGone, c.stoppedAtOnce);
        engine.Step(0.1);
        EXPECT_TRUE(outerGone);
        EXPECT_TRUE(innerGone);
        // Holds for the deferred cases too: the object was still there when this frame began, yet
        // its task did not get another step.
        EXPECT_EQ(steps, 2);
        EXPECT_FALSE(task.IsRunning());
        EXPECT_EQ(engine.tasks().RunningCount(), 0u);
        // Active again, the object does not bring its tasks back.
        if (GameObject* p = parentRef.Get()) {
            p->SetActiveFlag(true);
            // When only the child was destroyed, the parent is still there and this ref is empty.
            if (GameObject* o = objectRef.Get()) {
                o->SetActiveFlag(true);
            }
            engine.Step(0.1);
            EXPECT_EQ(steps, 2);
            platform::Destroy(*p);
            // Carries out the destruction now, so the next case starts without these objects.
            engine.Step(0);
        }
    }
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(TaskTest, TaskThatDeactivatesItsOwnObjectFinishesTheStepAndStops) {
    GameObject& o = GameObject::Create("self");
    Host& owner = o.NewComponent<Host>();
    bool gone = false;
    owner.StartTask([](GameObject& self, Journal& j, bool& g) -> Task {
        Sentinel s{g};
        co_await NextFrame{};
        // The coroutine is running, so its frame cannot be destroyed here. The step goes on to its
        // next await, and the task ends there instead of being resumed.
        self.SetActiveFlag(false);
        j.push_back("rest of the step");
        co_await NextFrame{};
        j.push_back("never");
    }(o, journal, gone));
    Frames(3);
    EXPECT_THAT(journal, ElementsAre("rest of the step"));
    EXPECT_TRUE(gone);
}

TEST_F(TaskTest, StartOnInactiveObjectIsRefusedWithoutRunningTheBody) {
    GameObject& o = GameObject::Create("sleeping");
    Host& owner = o.NewComponent<Host>();
    o.SetActiveFlag(false);
    // Calling Steps only creates the coroutine; no part of its body runs until StartTask accepts
    // it. The refusal gives back an empty handle and a console error instead of an exception.
    const auto task = owner.StartTask(Steps(journal, 1));
    EXPECT_FALSE(task);
    EXPECT_THAT(journal, IsEmpty());
    EXPECT_THAT(
        Errors(),
        ElementsAre("A task cannot start on an object that is not active in the hierarchy"));
}

TEST_F(TaskTest, EscapingExceptionEndsTheTaskWithAConsoleError) {
    const auto task = host.StartTask([](Journal& j) -> Task {
        co_await NextFrame{};
        j.push_back("before throw");
        // Leaves the coroutine with nobody awaiting it, so the engine reports it under the name of
        // the host's object and drops the task.
        throw std::runtime_error("task failed");
    }(journal));
    Frames(2);
    EXPECT_THAT(journal, ElementsAre("before throw"));
    EXPECT_FALSE(task.IsRunning());
    ExpectOnlyError("Task ended by an exception: task failed", "host");
}

TEST_F(TaskTest, NestedTaskExceptionComesOutOfTheAwait) {
    host.StartTask([](Journal& j) -> Task {
        try {
            // The nested task throws in its second step, and the exception comes out of this await
            // in the same frame. As the parent catches it, the task lives on and nothing reaches
            // the console.
            co_await []() -> Task {
                co_await NextFrame{};
                throw std::logic_error("nested failed");
            }();
        } catch (const std::logic_error& e) {
            j.push_back(std::string("caught ") + e.what());
        }
        // Shows that the parent can still wait as usual after the catch: it goes on in the second
        // frame.
        co_await NextFrame{};
        j.push_back("went on");
    }(journal));
    Frames(2);
    EXPECT_THAT(journal, ElementsAre("caught nested failed", "went on"));
    EXPECT_THAT(Errors(), IsEmpty());
}

// Does without the fixture because the engine has to end in the middle of the test, and only one
// may exist at a time.
TEST(TaskShutdownTest, EngineShutdownDestroysSuspendedTasks) {
    testing_support::ConsoleCapture console;
    // Declared outside the block, since the sentinel writes to it while the engine is being
    // destroyed.
    bool gone = false;
    {
        platform::Engine engine;
        GameObject::Create("host").NewComponent<Host>().StartTask([](bool& g) -> Task {
            Sentinel s{g};
            // Far longer than the single frame that is run, so only the shutdown can end this
            // task.
            co_await Delay(1000.0f);
        }(gone));
        engine.Step(0.1);
        EXPECT_FALSE(gone);
    }
    EXPECT_TRUE(gone);
}

}  // namespace
}  // namespace engine_test
