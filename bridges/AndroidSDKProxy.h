#pragma once
// The host SDK layer on Android: static methods of the host's SDK manager class
// "com.QZ.framework.SDKProxyManager", called through the Java bridge.
//
// State is static and shared by every instance: the class handle `smAndroid` is made by the
// first InitializeHandler that succeeds in making it and then kept for the process. Every other
// operation needs it and raises NullObjectError before then. Without a Java bridge (no Java VM)
// every operation raises InvalidOperationError; Java failures (a missing class or method, an
// exception thrown by the host) reach the caller as platform::JavaError. Main thread only.

#include <optional>

#include "bridges/ISDKProxy.h"
#include "foundation/Text.h"
#include "platform/java/JavaClass.h"

class AndroidSDKProxy : public ISDKProxy {
public:
    AndroidSDKProxy() = default;

    // Makes the class handle when absent, then calls "InitSDKProxy" (every time) and returns
    // its result.
    bool InitializeHandler() override;
    // "GetSDKValue"(key).
    clientcore::Text Get(const clientcore::Text& key) override;
    // "SetSDKValue"(key, value).
    void Set(const clientcore::Text& key, const clientcore::Text& value) override;
    // "SendToSDKProxy"(strJson).
    void Send(const clientcore::Text& strJson) override;
    // "GetSDKValue"(key, value): the two-argument overload.
    clientcore::Text Get(const clientcore::Text& key, const clientcore::Text& value);

    // Forgets the class handle, as at process start.
    static void ResetForTesting();

private:
    static const platform::JavaClass& Manager();

    static inline std::optional<platform::JavaClass> smAndroid;
};
