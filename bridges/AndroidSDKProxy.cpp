/*
 * Forwards each operation to a static method of one Java class. InitializeHandler creates the
 * class handle, and Get, Set and Send obtain it from Manager(), which throws while it is absent.
 */
#include "bridges/AndroidSDKProxy.h"

#include "platform/java/JavaVm.h"
#include "platform/os/Errors.h"

using clientcore::Text;

namespace {

constexpr const char* kManagerClass = "com.QZ.framework.SDKProxyManager";

}  // namespace

bool AndroidSDKProxy::InitializeHandler() {
    platform::JavaVm::RequireAvailable();
    if (!smAndroid) {
        // Assigned only once made: a failed lookup leaves it absent for the next call to retry.
        smAndroid = platform::JavaClass(kManagerClass);
    }
    // The handle is kept even when this returns false or throws, so Get, Set and Send then pass
    // Manager()'s check.
    return smAndroid->CallStatic<bool>("InitSDKProxy");
}

Text AndroidSDKProxy::Get(const Text& key) {
    return Manager().CallStatic<Text>("GetSDKValue", {key});
}

Text AndroidSDKProxy::Get(const Text& key, const Text& value) {
    return Manager().CallStatic<Text>("GetSDKValue", {key, value});
}

void AndroidSDKProxy::Set(const Text& key, const Text& value) {
    Manager().CallStatic("SetSDKValue", {key, value});
}

void AndroidSDKProxy::Send(const Text& strJson) {
    Manager().CallStatic("SendToSDKProxy", {strJson});
}

void AndroidSDKProxy::ResetForTesting() {
    smAndroid.reset();
}

const platform::JavaClass& AndroidSDKProxy::Manager() {
    // Checked first, so a missing Java VM is reported as such and not as a missing
    // InitializeHandler call.
    platform::JavaVm::RequireAvailable();
    if (!smAndroid) {
        throw platform::NullObjectError(
            "AndroidSDKProxy: the SDK manager class is absent; call InitializeHandler first");
    }
    return *smAndroid;
}
