#include "tests/bridges/JavaTestSupport.h"

#include <sstream>

#include "bridges/AndroidSDKKWJProxy.h"
#include "bridges/AndroidSDKProxy.h"
#include "platform/java/JavaClass.h"
#include "platform/java/JavaSettings.h"
#include "platform/java/JavaVm.h"

using clientcore::Text;

namespace bridges_test {

void StartTestJvm() {
    if (platform::JavaVm::IsAvailable()) {
        return;
    }
    platform::JavaSettings::SetClassPath(BRIDGES_TEST_CLASS_PATH);
    // -Xcheck:jni makes the VM stop on JNI misuse (a call with an exception pending, a bad
    // reference); -Xrs and no attach listener keep the VM away from the process's signals and
    // sockets.
    platform::JavaVm::StartEmbedded(
        {"-Xcheck:jni", "-Xrs", "-XX:+DisableAttachMechanism", "-XX:+UseSerialGC", "-Xmx64m"});
}

std::vector<std::string> TakeCalls() {
    const Text all = platform::JavaClass(kCalls).CallStatic<Text>("take");
    std::vector<std::string> calls;
    if (all && !all->empty()) {
        std::istringstream lines(*all);
        for (std::string line; std::getline(lines, line);) {
            calls.push_back(line);
        }
    }
    return calls;
}

void JavaTest::SetUp() {
    StartTestJvm();
    platform::JavaSettings::SetPlayerClass(kTestPlayer);
    platform::JavaSettings::SetActivityField(kTestActivityField);
    AndroidSDKProxy::ResetForTesting();
    AndroidSDKKWJProxy::ResetForTesting();
    platform::JavaClass(kTestPlayer).CallStatic("replaceActivity", {"first"});
    platform::JavaClass(kSdkManager).CallStatic("setInitResult", {"true"});
    TakeCalls();
}

void JavaTest::TearDown() {
    for (const std::string& line : console_.Texts(platform::LogLevel::Info)) {
        if (line.find("in native method") != std::string::npos) {
            ADD_FAILURE() << "the Java VM reported: " << line;
        }
    }
    AndroidSDKProxy::ResetForTesting();
    AndroidSDKKWJProxy::ResetForTesting();
    // The class path matters only when the VM starts, which it already has.
    platform::JavaSettings::ResetToDefaults();
}

}  // namespace bridges_test
