#pragma once
// The host activity on Android: `key` names the Java method to call on the current activity,
// which is read once per process from the player class's static activity field (both names are
// platform::JavaSettings). `Send` calls a static method of the activity's class; the others call
// instance methods of the activity.
//
// State is static and shared by every instance. The activity is taken once: later
// InitializeHandler calls change nothing, also when the activity taken was null. A failed class
// lookup or field read leaves the state as it was, so the next InitializeHandler tries again.
// Before the activity is taken, and when it was null, every call raises NullObjectError; an
// absent method name raises ArgumentError; without a Java bridge every operation raises
// InvalidOperationError; Java failures reach the caller as platform::JavaError. Main thread only.

#include <optional>

#include "bridges/ISDKKWJProxy.h"
#include "foundation/Text.h"
#include "platform/java/JavaClass.h"
#include "platform/java/JavaObject.h"

class AndroidSDKKWJProxy : public ISDKKWJProxy {
public:
    AndroidSDKKWJProxy() = default;

    void InitializeHandler() override;
    // Instance method `key`(value), returning void.
    void Set(const clientcore::Text& key, const clientcore::Text& value) override;
    // Instance method `key`(), returning void.
    void Set(const clientcore::Text& key) override;
    // Instance method `key`(), returning String.
    clientcore::Text Get(const clientcore::Text& key) override;
    // Static method `key`(strJson) of the activity's class, returning void.
    void Send(const clientcore::Text& key, const clientcore::Text& strJson) override;
    // Instance method `key`(), returning byte[] (absent for null).
    platform::JavaBytes GetSDKByteData(const clientcore::Text& key) override;
    // Instance method `key`(value), returning boolean.
    bool GetData(const clientcore::Text& key, const clientcore::Text& value) override;

    // Forgets the player class and the activity, as at process start.
    static void ResetForTesting();

private:
    static const platform::JavaObject& Activity();

    static inline std::optional<platform::JavaClass> javaClass;
    static inline platform::JavaObject javaObject;
    static inline bool hasObject = false;
};
