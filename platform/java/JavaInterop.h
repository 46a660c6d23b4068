#pragma once
// Conversions at the JNI boundary, and the one place a pending Java exception becomes a C++
// error.
//
// Texts cross as UTF-16 (NewString / GetStringRegion), never through JNI's "UTF" functions: those
// use modified UTF-8, which writes characters outside the Basic Multilingual Plane as two
// three-byte surrogates and U+0000 as two bytes, so real UTF-8 would be corrupted both ways.

#include <jni.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/java/JavaRefs.h"
#include "platform/java/JavaText.h"

namespace platform {

// A Java byte[]; absent for a null array.
using JavaBytes = std::optional<std::vector<uint8_t>>;

// When a Java exception is pending: clears it and raises it as JavaError.
void ThrowIfJavaException(JNIEnv& env);

// A new Java string with the text; a null string for an absent text.
LocalRef<jstring> NewJavaString(JNIEnv& env, const JavaText& text);
// The string's text; absent for a null string.
JavaText FromJavaString(JNIEnv& env, jstring string);
// The array's bytes; absent for a null array.
JavaBytes FromJavaBytes(JNIEnv& env, jbyteArray array);

// A method, field or class name in the modified UTF-8 that GetMethodID and friends read.
std::string JniName(std::string_view utf8);
// A class name for FindClass: dots become slashes.
std::string JniClassName(std::string_view name);
// The dotted name of a class ("java.lang.String"); empty when it cannot be read.
std::string ClassNameOf(JNIEnv& env, jclass java_class);

}  // namespace platform
