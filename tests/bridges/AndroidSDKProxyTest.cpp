// AndroidSDKProxy against the test SDK manager class, and both proxies without a Java bridge.

#include "bridges/AndroidSDKProxy.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bridges/AndroidSDKKWJProxy.h"
#include "platform/java/JavaClass.h"
#include "platform/java/JavaError.h"
#include "platform/java/JavaVm.h"
#include "platform/os/Errors.h"
#include "tests/bridges/JavaTestSupport.h"

using clientcore::Text;

namespace {

using bridges_test::TakeCalls;
using Calls = std::vector<std::string>;

// Four bytes in UTF-8 and a surrogate pair in Java, so a conversion that handles only short
// characters would damage it.
const std::string kEmoji = "\xF0\x9F\x98\x80";

class AndroidSDKProxyTest : public bridges_test::JavaTest {};

TEST_F(AndroidSDKProxyTest, CallsReachTheManagersStaticMethodsWithTheirArguments) {
    AndroidSDKProxy proxy;
    ISDKProxy& sdk = proxy;
    EXPECT_TRUE(sdk.InitializeHandler());
    // The prefix in the answer tells which Java overload ran: "one:" for the key alone, "two:" for
    // a key with a second text.
    EXPECT_EQ(sdk.Get("level"), Text("one:level"));
    EXPECT_EQ(proxy.Get("level", "10"), Text("two:level,10"));
    sdk.Set("volume", "0.5");
    sdk.Send("{\"op\":1}");
    EXPECT_EQ(TakeCalls(),
              (Calls{"InitSDKProxy()", "GetSDKValue(<level>)", "GetSDKValue(<level>,<10>)",
                     "SetSDKValue(<volume>,<0.5>)", "SendToSDKProxy(<{\"op\":1}>)"}));
}

TEST_F(AndroidSDKProxyTest, TextsWithEmojiAndAbsentTextsCrossBothWays) {
    AndroidSDKProxy proxy;
    proxy.InitializeHandler();
    // Drops the InitSDKProxy record, so that the list compared below starts with the first Get.
    TakeCalls();
    EXPECT_EQ(proxy.Get(kEmoji), Text("one:" + kEmoji));
    // An absent key reaches Java as null, and the null answer comes back as nullopt, not as an
    // empty text.
    EXPECT_EQ(proxy.Get(std::nullopt), std::nullopt);
    proxy.Set(kEmoji, std::nullopt);
    EXPECT_EQ(TakeCalls(), (Calls{"GetSDKValue(<" + kEmoji + ">)", "GetSDKValue(null)",
                                  "SetSDKValue(<" + kEmoji + ">,null)"}));
}

TEST_F(AndroidSDKProxyTest, OneClassHandleServesEveryInitializeHandler) {
    AndroidSDKProxy first;
    AndroidSDKProxy second;  // the handle is shared by every instance
    const uint64_t before_first = platform::JavaClass::LookupCount();
    EXPECT_TRUE(first.InitializeHandler());
    EXPECT_EQ(platform::JavaClass::LookupCount() - before_first, 1u);
    // Changes the answer between the two calls, so a remembered result would show up as true
    // below.
    platform::JavaClass(bridges_test::kSdkManager).CallStatic("setInitResult", {"false"});
    // Taken after the line above, whose JavaClass adds a lookup of its own to the count.
    const uint64_t before_second = platform::JavaClass::LookupCount();
    EXPECT_FALSE(second.InitializeHandler());  // InitSDKProxy runs again, its answer returned
    EXPECT_EQ(platform::JavaClass::LookupCount(), before_second);
    EXPECT_EQ(TakeCalls(), (Calls{"InitSDKProxy()", "InitSDKProxy()"}));
}

TEST_F(AndroidSDKProxyTest, OperationsBeforeInitializeHandlerRaiseAbsentObject) {
    AndroidSDKProxy proxy;
    // InitializeHandler has not run and the fixture has reset the shared handle, so there is no
    // class to call. The empty record at the end shows that Java was not reached.
    const std::function<void()> operations[] = {
        [&] { proxy.Get("k"); },
        [&] { proxy.Get("k", "v"); },
        [&] { proxy.Set("k", "v"); },
        [&] { proxy.Send("{}"); },
    };
    for (const auto& operation : operations) {
        EXPECT_THROW(operation(), platform::NullObjectError);
    }
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(AndroidSDKProxyTest, JavaExceptionReachesTheCallerAndTheNextCallWorks) {
    AndroidSDKProxy proxy;
    proxy.InitializeHandler();
    try {
        // This text makes the Java method throw. If it did not, FAIL would end the test here.
        proxy.Send("throw");
        FAIL() << "no error";
    } catch (const platform::JavaError& e) {
        EXPECT_EQ(e.JavaClassName(), "java.lang.IllegalStateException");
        // The message mixes a three-byte and a four-byte character, so error texts are held to the
        // same conversion as ordinary ones.
        EXPECT_EQ(e.JavaMessage(), Text("host refused \xE2\x98\x83 " + kEmoji));
    }
    proxy.Send("{}");
    // Looks at the last record alone, so the result does not depend on whether the refused call
    // was recorded too.
    EXPECT_EQ(TakeCalls().back(), "SendToSDKProxy(<{}>)");
}

TEST_F(AndroidSDKProxyTest, WithoutAJavaBridgeEveryOperationOfBothProxiesRaises) {
    // Initialised first, so that the error comes from the missing bridge and not the state.
    AndroidSDKProxy sdk;
    AndroidSDKKWJProxy activity;
    sdk.InitializeHandler();
    activity.InitializeHandler();
    // Kept for the restore below. Clearing the pointer does not stop the VM, and later tests in
    // the process need it again.
    JavaVM* const vm = platform::JavaVm::Current();
    platform::JavaVm::SetJavaVM(nullptr);
    const std::function<void()> operations[] = {
        [&] { sdk.InitializeHandler(); },
        [&] { sdk.Get("k"); },
        [&] { sdk.Get("k", "v"); },
        [&] { sdk.Set("k", "v"); },
        [&] { sdk.Send("{}"); },
        [&] { activity.InitializeHandler(); },
        [&] { activity.Set("SetValue", "v"); },
        [&] { activity.Set("Open"); },
        [&] { activity.Get("CurrentValue"); },
        [&] { activity.Send("Broadcast", "{}"); },
        [&] { activity.GetSDKByteData("Payload"); },
        [&] { activity.GetData("Check", "yes"); },
    };
    for (const auto& operation : operations) {
        // EXPECT and not ASSERT: a failed check must not leave the test before the VM pointer is
        // put back.
        EXPECT_THROW(operation(), platform::InvalidOperationError);
    }
    platform::JavaVm::SetJavaVM(vm);
    // TakeCalls itself goes through the bridge, so it has to follow the restore. The one record is
    // from the setup above, and none of the calls in the list added another.
    EXPECT_TRUE(TakeCalls() == Calls{"InitSDKProxy()"});
}

}  // namespace
