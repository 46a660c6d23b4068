#pragma once
// A Java class held across calls and threads (a global reference). Its static methods are called
// by name with text arguments (see JavaCall.h), and its public static object fields are read by
// name.

#include <jni.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/java/JavaCall.h"
#include "platform/java/JavaObject.h"
#include "platform/java/JavaRefs.h"
#include "platform/java/JavaVm.h"

namespace platform {

class JavaClass {
public:
    // Finds the class by name, dotted ("com.example.Manager") or with slashes. A missing class
    // raises JavaError (java.lang.NoClassDefFoundError); no VM raises InvalidOperationError.
    explicit JavaClass(std::string_view name);

    // The dotted class name.
    const std::string& Name() const { return name_; }
    jclass Handle() const { return static_cast<jclass>(ref_.Get()); }

    template <JavaResult R = void>
    R CallStatic(std::string_view method, JavaArgs args = {}) const;

    // The value of the public static object field `field` (any object type); a null value gives
    // the null object. A missing or inaccessible field raises JavaError.
    JavaObject GetStatic(std::string_view field) const;

    // How many classes were looked up by name in this process, for diagnostics: a class handle
    // that is kept shows as one lookup however often it is used.
    static uint64_t LookupCount();

private:
    friend class JavaObject;
    JavaClass(JNIEnv& env, jclass java_class, std::string name);

    GlobalRef ref_;
    std::string name_;
};

template <JavaResult R>
R JavaClass::CallStatic(std::string_view method, JavaArgs args) const {
    return java_detail::Invoke<R>(JavaVm::Env(), Handle(), nullptr, method, args);
}

}  // namespace platform
