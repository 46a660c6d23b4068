// AndroidSDKKWJProxy against the test player class and its test activity.

#include "bridges/AndroidSDKKWJProxy.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/java/JavaClass.h"
#include "platform/java/JavaError.h"
#include "platform/java/JavaSettings.h"
#include "platform/os/Errors.h"
#include "tests/bridges/JavaTestSupport.h"

using clientcore::Text;

namespace {

using bridges_test::TakeCalls;
using Calls = std::vector<std::string>;

// One character outside the Basic Multilingual Plane: four bytes here, two UTF-16 units in Java.
const std::string kEmoji = "\xF0\x9F\x98\x80";

class AndroidSDKKWJProxyTest : public bridges_test::JavaTest {
protected:
    // Changes what the player class holds, not what a proxy has already read, so a test can tell a
    // remembered activity from a fresh read. An absent name leaves the player without an activity.
    static void ReplaceActivity(const Text& name) {
        platform::JavaClass(bridges_test::kTestPlayer).CallStatic("replaceActivity", {name});
    }

    // Turns a Java failure into its class name for comparison. Other exception types pass through
    // and fail the test, and "no error" matches no Java class name.
    static std::string JavaClassOfError(const std::function<void()>& call) {
        try {
            call();
        } catch (const platform::JavaError& e) {
            return e.JavaClassName();
        }
        return "no error";
    }
};

TEST_F(AndroidSDKKWJProxyTest, CallsReachTheActivityWithTheirArgumentsAndResults) {
    AndroidSDKKWJProxy proxy;
    ISDKKWJProxy& sdk = proxy;
    sdk.InitializeHandler();
    sdk.Set("SetValue", kEmoji);
    sdk.Set("Open");
    // The answer contains the text sent by SetValue above, so the emoji has crossed in both
    // directions.
    EXPECT_EQ(sdk.Get("CurrentValue"), Text("first:value " + kEmoji));
    EXPECT_EQ(sdk.Get("NoValue"), std::nullopt);
    sdk.Send("Broadcast", "{\"a\":1}");
    // The zero bytes at the start and end would be lost if the array were treated as a C string,
    // and 0x80 and 0xFF are negative as Java bytes.
    EXPECT_EQ(sdk.GetSDKByteData("Payload"),
              platform::JavaBytes(std::vector<uint8_t>{0x00, 0x01, 0x7F, 0x80, 0xFF, 0x00}));
    // A null array and an empty one must stay distinct: the first gives nullopt, the second a
    // present value with no bytes.
    EXPECT_EQ(sdk.GetSDKByteData("NoPayload"), std::nullopt);
    EXPECT_EQ(sdk.GetSDKByteData("EmptyPayload"), platform::JavaBytes(std::vector<uint8_t>{}));
    EXPECT_TRUE(sdk.GetData("Check", "yes"));
    EXPECT_FALSE(sdk.GetData("Check", std::nullopt));
    // The log shows texts in angle brackets and null bare, so the two cannot be confused. The
    // prefix is the name of the activity that took the call, "first" from SetUp, or "static" for
    // Send.
    EXPECT_EQ(TakeCalls(),
              (Calls{"first.SetValue(<" + kEmoji + ">)", "first.Open()", "first.CurrentValue()",
                     "first.NoValue()", "static Broadcast(<{\"a\":1}>)", "first.Payload()",
                     "first.NoPayload()", "first.EmptyPayload()", "first.Check(<yes>)",
                     "first.Check(null)"}));
}

TEST_F(AndroidSDKKWJProxyTest, SendReachesAStaticMethodWhileSetAndGetDataReachInstanceMethods) {
    AndroidSDKKWJProxy proxy;
    proxy.InitializeHandler();
    // Each operation looks only where it should: a method of the other kind is not found.
    EXPECT_EQ(JavaClassOfError([&] { proxy.Send("SetValue", "x"); }),
              "java.lang.NoSuchMethodError");
    EXPECT_EQ(JavaClassOfError([&] { proxy.Set("Broadcast", "x"); }),
              "java.lang.NoSuchMethodError");
    EXPECT_EQ(JavaClassOfError([&] { proxy.GetData("Broadcast", "x"); }),
              "java.lang.NoSuchMethodError");
    // This method is found and throws by itself, so the error class differs from that of a failed
    // lookup.
    EXPECT_EQ(JavaClassOfError([&] { proxy.Set("Fail"); }),
              "java.lang.UnsupportedOperationException");
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(AndroidSDKKWJProxyTest, TheActivityIsReadOnce) {
    AndroidSDKKWJProxy first;
    // The count runs on through the process, so differences are compared and not totals.
    const uint64_t before_first = platform::JavaClass::LookupCount();
    first.InitializeHandler();
    EXPECT_EQ(platform::JavaClass::LookupCount() - before_first, 1u);  // the player class
    ReplaceActivity("second");
    AndroidSDKKWJProxy second;  // the state is shared by every instance
    // Read after ReplaceActivity, which makes a JavaClass of its own and would otherwise be
    // counted against InitializeHandler.
    const uint64_t before_second = platform::JavaClass::LookupCount();
    second.InitializeHandler();
    EXPECT_EQ(platform::JavaClass::LookupCount(), before_second);
    second.Set("Open");
    // The player now holds "second", yet the call still lands on "first", the activity read by the
    // other instance.
    EXPECT_EQ(TakeCalls(), Calls{"first.Open()"});
}

TEST_F(AndroidSDKKWJProxyTest, AnAbsentActivityIsTakenOnceToo) {
    ReplaceActivity(std::nullopt);
    AndroidSDKKWJProxy proxy;
    proxy.InitializeHandler();
    ReplaceActivity("second");
    // The null found by the first call counts as read. Looking again here would find "second", and
    // the Set below would succeed instead of raising.
    proxy.InitializeHandler();
    EXPECT_THROW(proxy.Set("Open"), platform::NullObjectError);
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(AndroidSDKKWJProxyTest, AFailedLookupLeavesTheStateAbsentForTheNextTry) {
    struct Case {
        const char* label;
        const char* player_class;
        const char* field;
        const char* java_class;
    };
    // Each row breaks one step of the lookup: the class, the field's name, or the field's
    // visibility. A field that is not public is reported like a missing one.
    const Case cases[] = {
        {"missing player class", "clientcore.bridgestest.NoPlayer",
         bridges_test::kTestActivityField, "java.lang.NoClassDefFoundError"},
        {"missing field", bridges_test::kTestPlayer, "noActivity",
         "java.lang.NoSuchFieldException"},
        {"field not public", bridges_test::kTestPlayer, "hiddenActivity",
         "java.lang.NoSuchFieldException"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The state is shared by all instances, so without this reset the activity found at the
        // end of one case would hide the failure expected in the next.
        AndroidSDKKWJProxy::ResetForTesting();
        platform::JavaSettings::SetPlayerClass(c.player_class);
        platform::JavaSettings::SetActivityField(c.field);
        AndroidSDKKWJProxy proxy;
        EXPECT_EQ(JavaClassOfError([&] { proxy.InitializeHandler(); }), c.java_class);
        EXPECT_THROW(proxy.Set("Open"), platform::NullObjectError);

        // The same proxy tries again with good settings and no reset, which works only if the
        // failed lookup was not remembered.
        platform::JavaSettings::SetPlayerClass(bridges_test::kTestPlayer);
        platform::JavaSettings::SetActivityField(bridges_test::kTestActivityField);
        proxy.InitializeHandler();
        proxy.Set("Open");
        EXPECT_EQ(TakeCalls(), Calls{"first.Open()"});
    }
}

TEST_F(AndroidSDKKWJProxyTest, CallsBeforeInitializeHandlerOrWithoutAMethodNameRaise) {
    AndroidSDKKWJProxy proxy;
    // Each operation takes its key as a parameter, so one list serves both passes: a good name
    // without an activity, then an activity without a name.
    const std::function<void(const Text&)> operations[] = {
        [&](const Text& key) { proxy.Set(key, "v"); },
        [&](const Text& key) { proxy.Set(key); },
        [&](const Text& key) { proxy.Get(key); },
        [&](const Text& key) { proxy.Send(key, "{}"); },
        [&](const Text& key) { proxy.GetSDKByteData(key); },
        [&](const Text& key) { proxy.GetData(key, "v"); },
    };
    for (const auto& operation : operations) {
        EXPECT_THROW(operation("Open"), platform::NullObjectError);
    }
    proxy.InitializeHandler();
    for (const auto& operation : operations) {
        EXPECT_THROW(operation(std::nullopt), platform::ArgumentError);
    }
    // Both kinds of error are raised before a Java method records anything.
    EXPECT_TRUE(TakeCalls().empty());
}

}  // namespace
