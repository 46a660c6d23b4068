// Named-message delivery to the components of a scene object, and host text messages.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <any>
#include <string>

#include "tests/platform/engine/EngineFixture.h"

namespace engine_test {
namespace {

using platform::GameObject;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Takes "onEvent" and writes "<tag>:<int argument>".
class Listener : public platform::Component {
public:
    // The tag is copied into the handler because the parameter ends with the constructor; the
    // journal is held by reference and must outlive the component. The argument has to be sent as
    // an int, as any_cast does not convert.
    Listener(Journal& journal, const std::string& tag) {
        TakeMessage("onEvent", [&journal, tag](const std::any& arg) {
            journal.push_back(tag + ":" + std::to_string(std::any_cast<int>(arg)));
        });
    }
};

using MessageTest = EngineTest;

TEST_F(MessageTest, EveryComponentThatTakesTheNameReceivesTheArgument) {
    GameObject& o = GameObject::Create("o");
    o.NewComponent<Listener>(journal, "first");
    o.NewComponent<Host>();  // takes nothing
    auto& disabled = o.NewComponent<Listener>(journal, "disabled");
    // `enabled` holds back frame notices but not messages, so this component still receives.
    disabled.enabled = false;

    EXPECT_TRUE(platform::DeliverMessage(o, "onEvent", 20006));
    EXPECT_THAT(journal, ElementsAre("first:20006", "disabled:20006"));
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(MessageTest, NoReceiverIsReportedOnceOnTheConsole) {
    struct Case {
        const char* name;
        bool active;
        const char* message;
    };
    const Case cases[] = {
        {"nobody takes the name", true, "onOther"},
        {"inactive object receives nothing", false, "onEvent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ExpectOnlyError wants exactly one line on the console, so what the previous case left
        // has to go first.
        console.Clear();
        journal.clear();
        GameObject& o = GameObject::Create("target");
        o.NewComponent<Listener>(journal, "l");
        o.SetActiveFlag(c.active);

        EXPECT_FALSE(o.DeliverMessage(c.message, 1));
        EXPECT_THAT(journal, IsEmpty());
        // An ASSERT inside the helper only returns from the helper; this wrapper makes it end the
        // test as well.
        ASSERT_NO_FATAL_FAILURE(ExpectOnlyError(
            std::string("No component of 'target' takes the message '") + c.message + "'",
            "target"));
        platform::Destroy(o);
        // A frame of no length, run only to carry out the deferred destruction, so the next case
        // has the sole "target".
        engine.Step(0);
    }
}

TEST_F(MessageTest, HandlerMayUnregisterItselfWhileReceiving) {
    GameObject& o = GameObject::Create("o");
    auto& once = o.NewComponent<Host>();
    once.TakeMessage("ping", [&](const std::any&) {
        journal.push_back("once");
        // Removes the handler that is being called at this moment. The delivery must still go on
        // to the next component.
        once.DropMessage("ping");
    });
    o.NewComponent<Listener>(journal, "after");
    // Component 1 is the Listener, as the Host was added first. It now takes "ping" beside its own
    // "onEvent".
    o.componentAt(1).TakeMessage("ping", [&](const std::any&) { journal.push_back("after"); });

    o.DeliverMessage("ping");
    o.DeliverMessage("ping");
    // The first "ping" reaches both components, the second only the one that kept its handler.
    EXPECT_THAT(journal, ElementsAre("once", "after", "after"));
}

TEST_F(MessageTest, HostMessageReachesTheNamedMethodOfTheNamedObject) {
    GameObject& launcher = GameObject::Create("Launcher");
    // Text from the host arrives as a std::string inside the std::any.
    launcher.NewComponent<Host>().TakeMessage("OnMsgFromJs", [&](const std::any& arg) {
        journal.push_back(std::any_cast<std::string>(arg));
    });

    EXPECT_TRUE(engine.SendHostMessage("Launcher", "OnMsgFromJs", "dataVersion=12"));
    EXPECT_FALSE(engine.SendHostMessage("Nobody", "OnMsgFromJs", "x"));
    EXPECT_THAT(journal, ElementsAre("dataVersion=12"));
    EXPECT_THAT(Errors(), ElementsAre("Host message 'OnMsgFromJs' for a missing object 'Nobody'"));
}

}  // namespace
}  // namespace engine_test
