#pragma once
// Calls of Java methods by name with text arguments. The JNI signature follows from the call:
// every argument is a java.lang.String (an absent text passes null), and the result type is one
// of void, String (JavaText), boolean (bool) and byte[] (JavaBytes).

#include <jni.h>

#include <concepts>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/java/JavaInterop.h"
#include "platform/java/JavaText.h"

namespace platform {

using JavaArgs = std::initializer_list<JavaText>;

template <class R>
concept JavaResult = std::same_as<R, void> || std::same_as<R, JavaText> || std::same_as<R, bool> ||
    std::same_as<R, JavaBytes>;

namespace java_detail {

// Calls `method` on `self`, or the static method of `java_class` when `self` is null. A Java
// exception, a missing method or a signature that does not match raises JavaError.
template <JavaResult R>
R Invoke(JNIEnv& env, jclass java_class, jobject self, std::string_view method, JavaArgs args);

extern template void Invoke<void>(JNIEnv&, jclass, jobject, std::string_view, JavaArgs);
extern template JavaText Invoke<JavaText>(JNIEnv&, jclass, jobject, std::string_view, JavaArgs);
extern template bool Invoke<bool>(JNIEnv&, jclass, jobject, std::string_view, JavaArgs);
extern template JavaBytes Invoke<JavaBytes>(JNIEnv&, jclass, jobject, std::string_view, JavaArgs);

}  // namespace java_detail
}  // namespace platform
