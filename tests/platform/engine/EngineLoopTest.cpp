// The frame loop: pacing by the installed clock, Quit, host focus and pause notices.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/Time.h"
#include "platform/os/Errors.h"
#include "tests/platform/engine/EngineFixture.h"

namespace engine_test {
namespace {

using platform::GameObject;
using ::testing::ElementsAre;

class EngineLoopTest : public EngineTest {
protected:
    EngineLoopTest() {
        // Waiting between frames moves the manual clock instead of sleeping.
        engine.SetSleeper([this](double seconds) {
            sleeps.push_back(seconds);
            clock.Clock().Advance(seconds);
        });
    }

    testing_support::ManualClockScope clock;
    std::vector<double> sleeps;
};

TEST_F(EngineLoopTest, RunPacesFramesAtTheTargetRateUntilTheTimeIsUp) {
    // 64 frames a second keeps every time value exact.
    EXPECT_EQ(engine.Run(64, 1.0), 0);
    EXPECT_EQ(platform::Time::FrameNumber(), 64);
    EXPECT_EQ(platform::Time::FrameTime(), 63.0 / 64);  // the first frame lasts no time
    EXPECT_EQ(platform::Time::FrameDuration(), 1.0f / 64);
    EXPECT_EQ(sleeps.size(), 64u);
    EXPECT_EQ(sleeps.front(), 1.0 / 64);
}

TEST_F(EngineLoopTest, SlowFramesAreNotFollowedByARush) {
    auto& r = GameObject::Create("slow").NewComponent<Recorder>(journal, "r");
    r.onFrame = [this] {
        if (platform::Time::FrameNumber() == 2) {
            clock.Clock().Advance(5.0 / 64);  // this frame took five frames' time
        }
    };
    engine.Run(64, 0.25);
    // Frames at 0, 1, then 6..15 sixty-fourths of a second: the four frames missed are not
    // made up for by frames without a wait.
    EXPECT_EQ(platform::Time::FrameNumber(), 12);
}

TEST_F(EngineLoopTest, QuitEndsRunAfterTheCurrentFrameWithItsExitCode) {
    auto& r = GameObject::Create("quitter").NewComponent<Recorder>(journal, "r");
    r.onFrame = [this] {
        if (platform::Time::FrameNumber() == 10) {
            engine.Quit(3);
        }
    };
    EXPECT_EQ(engine.Run(60), 3);
    EXPECT_EQ(platform::Time::FrameNumber(), 10);
    EXPECT_TRUE(engine.quitRequested());
}

TEST_F(EngineLoopTest, FocusAndPauseReachEnabledComponentsOfActiveObjects) {
    GameObject::Create("on").NewComponent<Recorder>(journal, "on");
    GameObject::Create("off").NewComponent<Recorder>(journal, "off").enabled = false;
    GameObject& hidden = GameObject::Create("hidden");
    hidden.NewComponent<Recorder>(journal, "hidden");
    hidden.SetActiveFlag(false);
    journal.clear();
    engine.SetApplicationPause(true);
    engine.SetApplicationFocus(false);
    engine.SetApplicationPause(false);
    engine.SetApplicationFocus(true);
    EXPECT_THAT(journal, ElementsAre("on.Pause", "on.Unfocus", "on.Resume", "on.Focus"));
}

TEST_F(EngineLoopTest, OnlyOneEngineAndNoFrameInsideAFrame) {
    EXPECT_THROW(platform::Engine second, platform::InvalidOperationError);
    EXPECT_EQ(platform::Engine::Current(), &engine);
    auto& r = GameObject::Create("nested").NewComponent<Recorder>(journal, "r");
    r.onFrame = [this] { engine.Step(0.1); };
    engine.Step(0.1);
    EXPECT_THAT(Errors(),
                ElementsAre("Exception in OnFrame: Engine::Step called from inside a frame"));
    EXPECT_EQ(platform::Time::FrameNumber(), 1);
}

}  // namespace
}  // namespace engine_test
