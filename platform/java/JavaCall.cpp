/*
 * Calls a Java method by building its JNI signature from the argument count and the C++ result
 * type, looking up the method id, and converting the arguments and the result. One null test on
 * self picks the instance or static variant, and it must come out the same for the lookup and the
 * call, since the two kinds of id are not interchangeable. Java exceptions are turned into C++
 * ones after each of these two stages.
 */
#include "platform/java/JavaCall.h"

#include <vector>

namespace platform::java_detail {
namespace {

// The JNI signature of a method taking `text_args` Strings and returning R.
template <JavaResult R>
std::string Signature(size_t text_args) {
    // Two arguments and a bool result give "(Ljava/lang/String;Ljava/lang/String;)Z".
    std::string signature = "(";
    for (size_t i = 0; i < text_args; ++i) {
        signature += "Ljava/lang/String;";
    }
    signature += ")";
    if constexpr (std::same_as<R, void>) {
        signature += "V";
    } else if constexpr (std::same_as<R, JavaText>) {
        signature += "Ljava/lang/String;";
    } else if constexpr (std::same_as<R, bool>) {
        signature += "Z";
    } else {
        signature += "[B";
    }
    return signature;
}

}  // namespace

template <JavaResult R>
R Invoke(JNIEnv& env, jclass java_class, jobject self, std::string_view method, JavaArgs args) {
    const std::string name = JniName(method);
    const std::string signature = Signature<R>(args.size());
    jmethodID id = self != nullptr
                       ? env.GetMethodID(java_class, name.c_str(), signature.c_str())
                       : env.GetStaticMethodID(java_class, name.c_str(), signature.c_str());
    // A failed lookup leaves a Java exception pending and no usable id, so this must come before
    // the call.
    ThrowIfJavaException(env);

    // The jvalue array holds bare references borrowed from these wrappers, so they have to live
    // until the call has returned.
    std::vector<LocalRef<jstring>> strings;
    strings.reserve(args.size());
    std::vector<jvalue> values(args.size());
    size_t i = 0;
    for (const JavaText& arg : args) {
        strings.push_back(NewJavaString(env, arg));
        values[i++].l = strings.back().Get();
    }

    if constexpr (std::same_as<R, void>) {
        if (self != nullptr) {
            env.CallVoidMethodA(self, id, values.data());
        } else {
            env.CallStaticVoidMethodA(java_class, id, values.data());
        }
        ThrowIfJavaException(env);
    } else if constexpr (std::same_as<R, bool>) {
        const jboolean result = self != nullptr
                                    ? env.CallBooleanMethodA(self, id, values.data())
                                    : env.CallStaticBooleanMethodA(java_class, id, values.data());
        // After a Java exception the returned value means nothing, so it is checked before the
        // result is read.
        ThrowIfJavaException(env);
        return result != JNI_FALSE;
    } else {
        LocalRef<jobject> result(
            env, self != nullptr ? env.CallObjectMethodA(self, id, values.data())
                                 : env.CallStaticObjectMethodA(java_class, id, values.data()));
        ThrowIfJavaException(env);
        if constexpr (std::same_as<R, JavaText>) {
            return FromJavaString(env, static_cast<jstring>(result.Get()));
        } else {
            return FromJavaBytes(env, static_cast<jbyteArray>(result.Get()));
        }
    }
}

// The template body is visible only here, so each result type the concept admits needs an
// instantiation, matched by an extern declaration in the header.
template void Invoke<void>(JNIEnv&, jclass, jobject, std::string_view, JavaArgs);
template JavaText Invoke<JavaText>(JNIEnv&, jclass, jobject, std::string_view, JavaArgs);
template bool Invoke<bool>(JNIEnv&, jclass, jobject, std::string_view, JavaArgs);
template JavaBytes Invoke<JavaBytes>(JNIEnv&, jclass, jobject, std::string_view, JavaArgs);

}  // namespace platform::java_detail
