#pragma once
// The embedded Java VM of the Java bridge tests, and a fixture that puts the bridges and the Java
// test classes back to their start state around each test.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/TestSupport.h"

namespace bridges_test {

inline constexpr const char* kCalls = "clientcore.bridgestest.Calls";
inline constexpr const char* kProbe = "clientcore.bridgestest.Probe";
inline constexpr const char* kTestPlayer = "clientcore.bridgestest.TestPlayer";
inline constexpr const char* kTestActivityField = "testActivity";
inline constexpr const char* kSdkManager = "com.QZ.framework.SDKProxyManager";

// Starts the VM with the test classes; once per process.
void StartTestJvm();

// The calls the Java test classes recorded since the last take, in call order.
std::vector<std::string> TakeCalls();

// Also fails a test in which the VM reported a misuse of JNI (-Xcheck:jni writes those reports
// to the console): a call made with an exception pending or unchecked, a bad reference.
class JavaTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    testing_support::ConsoleCapture console_;
};

}  // namespace bridges_test
