#pragma once
// A Java object held across calls and threads (a global reference), possibly null. Its instance
// methods are called by name with text arguments; see JavaCall.h for the signatures.

#include <jni.h>

#include <string_view>

#include "platform/java/JavaCall.h"
#include "platform/java/JavaRefs.h"
#include "platform/java/JavaVm.h"

namespace platform {

class JavaClass;

class JavaObject {
public:
    // The null object.
    JavaObject() = default;
    // Holds `object` (a local or global reference, which stays the caller's).
    JavaObject(JNIEnv& env, jobject object) : ref_(env, object) {}

    bool IsNull() const { return !ref_; }
    jobject Handle() const { return ref_.Get(); }

    // Calls the instance method `method`; NullObjectError on the null object.
    template <JavaResult R = void>
    R Call(std::string_view method, JavaArgs args = {}) const;

    // The object's own (run-time) class; NullObjectError on the null object.
    JavaClass GetClass() const;

private:
    void RequireObject(std::string_view what) const;

    GlobalRef ref_;
};

template <JavaResult R>
R JavaObject::Call(std::string_view method, JavaArgs args) const {
    RequireObject(method);
    JNIEnv& env = JavaVm::Env();
    LocalRef<jclass> java_class(env, env.GetObjectClass(ref_.Get()));
    return java_detail::Invoke<R>(env, java_class.Get(), ref_.Get(), method, args);
}

}  // namespace platform
