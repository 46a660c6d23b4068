/*
 * Refuses calls on a null JavaObject and wraps an object's run-time class, taken from the object
 * itself, as a JavaClass.
 */
#include "platform/java/JavaObject.h"

#include <string>

#include "platform/java/JavaClass.h"
#include "platform/os/Errors.h"

namespace platform {

void JavaObject::RequireObject(std::string_view what) const {
    if (IsNull()) {
        throw NullObjectError("Java call '" + std::string(what) + "' on a null object");
    }
}

JavaClass JavaObject::GetClass() const {
    RequireObject("getClass");
    JNIEnv& env = JavaVm::Env();
    // Freed on return; the JavaClass holds a global reference instead.
    LocalRef<jclass> java_class(env, env.GetObjectClass(ref_.Get()));
    return JavaClass(env, java_class.Get(), ClassNameOf(env, java_class.Get()));
}

}  // namespace platform
