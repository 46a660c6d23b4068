/*
 * Forwards each operation to the Java method that its key names. InitializeHandler fills the
 * shared handles; the operations then reach the object through Activity(), which checks it, and
 * the name through MethodName(), which rejects an absent one. The object is checked before the
 * name, so with both missing the caller gets NullObjectError.
 */
#include "bridges/AndroidSDKKWJProxy.h"

#include <string>

#include "platform/java/JavaSettings.h"
#include "platform/java/JavaVm.h"
#include "platform/os/Errors.h"

using clientcore::Text;

namespace {

// A method name must be there: JNI has no lookup for a missing name.
const std::string& MethodName(const Text& key) {
    if (!key) {
        throw platform::ArgumentError("AndroidSDKKWJProxy: the method name (key) is absent");
    }
    return *key;
}

}  // namespace

void AndroidSDKKWJProxy::InitializeHandler() {
    platform::JavaVm::RequireAvailable();
    if (!javaClass) {
        javaClass = platform::JavaClass(platform::JavaSettings::PlayerClass());
    }
    // The flag, not the handle, tells whether the field was read: a null activity also counts as
    // taken.
    if (hasObject) {
        return;
    }
    javaObject = javaClass->GetStatic(platform::JavaSettings::ActivityField());
    // Set last, so a GetStatic that throws leaves the flag false.
    hasObject = true;
}

void AndroidSDKKWJProxy::Set(const Text& key, const Text& value) {
    Activity().Call(MethodName(key), {value});
}

void AndroidSDKKWJProxy::Set(const Text& key) {
    Activity().Call(MethodName(key));
}

Text AndroidSDKKWJProxy::Get(const Text& key) {
    return Activity().Call<Text>(MethodName(key));
}

void AndroidSDKKWJProxy::Send(const Text& key, const Text& strJson) {
    // The class comes from the activity object itself; javaClass is the player class, which only
    // supplies the field.
    Activity().GetClass().CallStatic(MethodName(key), {strJson});
}

platform::JavaBytes AndroidSDKKWJProxy::GetSDKByteData(const Text& key) {
    return Activity().Call<platform::JavaBytes>(MethodName(key));
}

bool AndroidSDKKWJProxy::GetData(const Text& key, const Text& value) {
    return Activity().Call<bool>(MethodName(key), {value});
}

void AndroidSDKKWJProxy::ResetForTesting() {
    javaClass.reset();
    javaObject = platform::JavaObject();
    hasObject = false;
}

const platform::JavaObject& AndroidSDKKWJProxy::Activity() {
    platform::JavaVm::RequireAvailable();
    if (!hasObject) {
        throw platform::NullObjectError(
            "AndroidSDKKWJProxy: the activity is absent; call InitializeHandler first");
    }
    if (javaObject.IsNull()) {
        throw platform::NullObjectError(
            "AndroidSDKKWJProxy: the activity is absent: the player class held none when it "
            "was read");
    }
    return javaObject;
}
