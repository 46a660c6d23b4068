#include "platform/java/JavaRefs.h"

#include "platform/java/JavaVm.h"
#include "platform/os/Errors.h"

namespace platform {

GlobalRef::GlobalRef(JNIEnv& env, jobject object) {
    if (object == nullptr) {
        return;
    }
    jobject global = env.NewGlobalRef(object);
    if (global == nullptr) {
        throw InvalidOperationError("the Java VM is out of global references");
    }
    JavaVM* vm = nullptr;
    env.GetJavaVM(&vm);
    // The reference is deleted from whichever thread drops the last copy, if that thread is
    // attached. A thread that is not (one already detached while the process exits) leaves it:
    // attaching a thread on its way out could never be undone, and the VM outlives the process's
    // own objects.
    ref_ = std::shared_ptr<_jobject>(global, [vm](jobject ref) {
        JNIEnv* current = nullptr;
        if (vm != nullptr &&
            vm->GetEnv(reinterpret_cast<void**>(&current), JavaVm::kJniVersion) == JNI_OK) {
            current->DeleteGlobalRef(ref);
        }
    });
}

}  // namespace platform
