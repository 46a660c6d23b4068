// The Java component: the bridge's headers compile against the JDK the package found, and the
// library answers a call that needs no running VM.
#include "platform/java/JavaVm.h"

bool JavaBridgeLinks() {
    return platform::JavaVm::kJniVersion == JNI_VERSION_1_6 && !platform::JavaVm::IsAvailable();
}
