/*
 * Finds a Java class by name and holds it through a global reference, then reads its static fields
 * by way of Java reflection. Every JNI step is followed by an exception check, because the next
 * step uses its result and most JNI calls are not allowed while an exception is pending.
 */
#include "platform/java/JavaClass.h"

#include <atomic>

#include "platform/java/JavaInterop.h"

namespace platform {
namespace {

std::atomic<uint64_t> lookups{0};

}  // namespace

JavaClass::JavaClass(std::string_view name) : name_(name) {
    JNIEnv& env = JavaVm::Env();
    // Counted before the search, so failed lookups are included; wrapping an existing jclass in
    // the other constructor adds nothing.
    lookups.fetch_add(1);
    LocalRef<jclass> found(env, env.FindClass(JniClassName(name).c_str()));
    ThrowIfJavaException(env);
    // A local reference ends with the native call that made it, so the member needs a global one.
    ref_ = GlobalRef(env, found.Get());
}

JavaClass::JavaClass(JNIEnv& env, jclass java_class, std::string name)
    : ref_(env, java_class), name_(std::move(name)) {}

uint64_t JavaClass::LookupCount() {
    return lookups.load();
}

JavaObject JavaClass::GetStatic(std::string_view field) const {
    // Through reflection, so that the field may have any object type without the bridge knowing
    // its signature (the activity holder's type is the host's business).
    JNIEnv& env = JavaVm::Env();
    LocalRef<jclass> class_class(env, env.FindClass("java/lang/Class"));
    ThrowIfJavaException(env);
    // getField sees only public fields, inherited ones included.
    jmethodID get_field = env.GetMethodID(class_class.Get(), "getField",
                                          "(Ljava/lang/String;)Ljava/lang/reflect/Field;");
    ThrowIfJavaException(env);
    LocalRef<jstring> field_name = NewJavaString(env, std::string(field));
    LocalRef<jobject> reflected(env, env.CallObjectMethod(Handle(), get_field, field_name.Get()));
    ThrowIfJavaException(env);

    LocalRef<jclass> field_class(env, env.FindClass("java/lang/reflect/Field"));
    ThrowIfJavaException(env);
    jmethodID get =
        env.GetMethodID(field_class.Get(), "get", "(Ljava/lang/Object;)Ljava/lang/Object;");
    ThrowIfJavaException(env);
    // The null argument is the receiver, which reflection ignores for a static field.
    LocalRef<jobject> value(env, env.CallObjectMethod(reflected.Get(), get, nullptr));
    ThrowIfJavaException(env);
    return JavaObject(env, value.Get());
}

}  // namespace platform
