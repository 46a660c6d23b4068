// The host message OnMsgFromJs: its two console lines, the case-sensitive key, the value read
// as a signed 32-bit decimal, and the sequence that each new data version starts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/content/HttpRequest.h"
#include "tests/launcher/LauncherFixture.h"

namespace launcher_test {
namespace {

using ::testing::ElementsAre;

TEST_F(LauncherTest, HostMessages) {
    struct Case {
        std::string message;
        std::vector<std::string> lines;
        int32_t versionAfter;
        bool startsSequence;
    };
    const std::vector<Case> cases = {
        {"dataVersion=12", {"OnMsgFromJs dataVersion=12", "LoadFile dataVersion 12"}, 12, true},
        {"dataVersion=0", {"OnMsgFromJs dataVersion=0", "LoadFile dataVersion 0"}, 0, true},
        {"dataVersion=-4", {"OnMsgFromJs dataVersion=-4", "LoadFile dataVersion -4"}, -4, true},
        {"dataVersion=3=4", {"OnMsgFromJs dataVersion=3=4", "LoadFile dataVersion 3"}, 3, true},
        {"DataVersion=5", {"OnMsgFromJs DataVersion=5", "LoadFile DataVersion 5"}, 5, false},
        {"volume=3", {"OnMsgFromJs volume=3", "LoadFile volume 3"}, 5, false},
        {"hello", {"OnMsgFromJs hello"}, 5, false},
        {"", {"OnMsgFromJs "}, 5, false},
        {"dataVersion=abc", {"OnMsgFromJs dataVersion=abc", "LoadFile dataVersion abc"}, 5, false},
        {"dataVersion=", {"OnMsgFromJs dataVersion=", "LoadFile dataVersion "}, 5, false},
        {"dataVersion=2147483648",
         {"OnMsgFromJs dataVersion=2147483648", "LoadFile dataVersion 2147483648"},
         5,
         false},
    };
    // Disabled: the launcher runs only the sequences its messages start. No trusted key
    // notice gets in the way either: one is set.
    platform::CodeSignature::SetTrustedKey(platform::CodeSignature::PublicKey{});
    auto& launcher = AddLauncher(false);
    // The packaged folder is a loopback port where nothing listens, so that each started
    // sequence shows as one request in flight.
    platform::Application::SetPackagedDataFolder("http://127.0.0.1:1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Launcher::dataVersion = 5;
        console.Clear();
        platform::Engine::Instance().SendHostMessage("Launcher", "OnMsgFromJs", c.message);
        EXPECT_EQ(console.Texts(platform::LogLevel::Info), c.lines);
        EXPECT_EQ(Launcher::dataVersion, c.versionAfter);
        EXPECT_EQ(platform::HttpRequest::LiveCount(), c.startsSequence ? 1u : 0u);
        launcher.StopAllTasks();
    }
}

TEST_F(LauncherTest, ANewDataVersionRunsAWholeSequenceBesideTheRunningOne) {
    PutBoot(true);  // the first sequence runs before the message: no suffix
    PutBoot(true, 9);
    auto& launcher = AddLauncher();
    engine.Step(1.0 / 60);  // the first sequence starts and waits on its first fetch
    launcher.OnMsgFromJs("dataVersion=9");
    ASSERT_TRUE(RunUntil([&] { return StartupCount() == 2; }));
    EXPECT_THAT(RegisteredModules(), ElementsAre("A.dll", "A.dll", "B.dll", "B.dll"));
}

}  // namespace
}  // namespace launcher_test
