#pragma once
// The Java VM of the process. On Android the host application gives its VM (SetJavaVM, from
// JNI_OnLoad or the activity); on other builds the host or a test may start an embedded VM.
// Without either there is no Java bridge, and every Java call raises InvalidOperationError.
//
// Env() gives the calling thread's JNI environment, attaching the thread to the VM when it is not
// attached yet; a thread attached here is detached when it ends.

#include <jni.h>

#include <string>
#include <vector>

namespace platform {

class JavaVm {
public:
    // The JNI version the bridge asks for.
    static constexpr jint kJniVersion = JNI_VERSION_1_6;

    // The VM the host gives; nullptr forgets it (the bridge is then unavailable).
    static void SetJavaVM(JavaVM* vm);
    static JavaVM* Current();
    static bool IsAvailable();
    // Raises InvalidOperationError when there is no VM.
    static void RequireAvailable();

    // Starts an embedded VM with the class path setting and `options` ("-Xmx64m", ...), once per
    // process: when a VM is already set or running, it is used as it is. Raises
    // InvalidOperationError when the VM cannot be started. The VM's own output goes to the
    // console at information level.
    static void StartEmbedded(const std::vector<std::string>& options = {});

    // The calling thread's environment; raises InvalidOperationError without a VM.
    static JNIEnv& Env();
};

}  // namespace platform
