/*
 * Carries text, byte arrays and names across the JNI boundary and turns a pending Java exception
 * into a JavaError. The conversions that read or make Java objects finish their JNI calls with
 * ThrowIfJavaException. That function describes the exception by calling Java again, which leads
 * back to FromJavaString, so the helper for those calls swallows Java failures instead of raising
 * them in turn.
 */
#include "platform/java/JavaInterop.h"

#include <algorithm>

#include "platform/java/JavaError.h"
#include "platform/os/Errors.h"
#include "platform/os/Utf16.h"

namespace platform {
namespace {

// Java strings are read and made straight from std::u16string's buffer.
static_assert(sizeof(jchar) == sizeof(char16_t));

// Calls a no-argument method returning String on `object`. Used while describing an exception,
// so it reports nothing: any failure (itself a Java exception) is cleared and gives no text.
JavaText CallTextMethodQuietly(JNIEnv& env, jobject object, const char* class_name,
                               const char* method) {
    LocalRef<jclass> java_class(env, env.FindClass(class_name));
    if (!java_class) {
        // A failed FindClass leaves an exception pending, and the caller still has JNI calls to
        // make, so it must not outlast this function.
        env.ExceptionClear();
        return std::nullopt;
    }
    jmethodID id = env.GetMethodID(java_class.Get(), method, "()Ljava/lang/String;");
    if (id == nullptr) {
        env.ExceptionClear();
        return std::nullopt;
    }
    LocalRef<jstring> result(env, static_cast<jstring>(env.CallObjectMethod(object, id)));
    // The result means nothing if the method threw, so this check comes before it is read.
    if (env.ExceptionCheck()) {
        env.ExceptionClear();
        return std::nullopt;
    }
    try {
        return FromJavaString(env, result.Get());
    } catch (const JavaError&) {
        return std::nullopt;
    }
}

}  // namespace

void ThrowIfJavaException(JNIEnv& env) {
    if (!env.ExceptionCheck()) {
        return;
    }
    LocalRef<jthrowable> thrown(env, env.ExceptionOccurred());
    // Cleared only once `thrown` holds the exception, and before the calls below: JNI allows few
    // functions while an exception is pending.
    env.ExceptionClear();
    std::string class_name;
    {
        LocalRef<jclass> thrown_class(env, env.GetObjectClass(thrown.Get()));
        class_name = ClassNameOf(env, thrown_class.Get());
    }
    JavaText message =
        CallTextMethodQuietly(env, thrown.Get(), "java/lang/Throwable", "getMessage");
    JavaText description = CallTextMethodQuietly(env, thrown.Get(), "java/lang/Object", "toString");
    // Used when toString() failed or gave null. Class java.lang.IllegalStateException with message
    // "closed" gives "java.lang.IllegalStateException: closed"; without a readable class name it
    // is "Java exception: closed".
    if (!description) {
        description = class_name.empty() ? std::string("Java exception") : class_name;
        if (message) {
            *description += ": " + *message;
        }
    }
    throw JavaError(*description, std::move(class_name), std::move(message));
}

LocalRef<jstring> NewJavaString(JNIEnv& env, const JavaText& text) {
    if (!text) {
        return LocalRef<jstring>(env, nullptr);
    }
    const std::u16string utf16 = Utf8ToUtf16(*text);
    // The length counts UTF-16 units, not bytes or characters: U+1F600 is four bytes in UTF-8 but
    // two units here.
    LocalRef<jstring> string(env, env.NewString(reinterpret_cast<const jchar*>(utf16.data()),
                                                static_cast<jsize>(utf16.size())));
    ThrowIfJavaException(env);
    if (!string) {
        throw InvalidOperationError("the Java VM cannot make a string");
    }
    return string;
}

JavaText FromJavaString(JNIEnv& env, jstring string) {
    if (string == nullptr) {
        return std::nullopt;
    }
    const jsize length = env.GetStringLength(string);
    std::u16string units(static_cast<size_t>(length), u'\0');
    if (length > 0) {
        env.GetStringRegion(string, 0, length, reinterpret_cast<jchar*>(units.data()));
    }
    ThrowIfJavaException(env);
    return Utf16ToUtf8(units);
}

JavaBytes FromJavaBytes(JNIEnv& env, jbyteArray array) {
    if (array == nullptr) {
        return std::nullopt;
    }
    const jsize length = env.GetArrayLength(array);
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    if (length > 0) {
        env.GetByteArrayRegion(array, 0, length, reinterpret_cast<jbyte*>(bytes.data()));
    }
    ThrowIfJavaException(env);
    return bytes;
}

std::string JniName(std::string_view utf8) {
    std::string out;
    // Each UTF-16 unit on its own (a surrogate pair as two three-byte sequences), and U+0000
    // in two bytes, as the JNI's encoding of names wants.
    for (const char16_t unit : Utf8ToUtf16(utf8)) {
        if (unit == 0) {
            // A plain zero byte would end the name early where it is read as a C string.
            out += "\xC0\x80";
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

std::string JniClassName(std::string_view name) {
    std::string out = JniName(name);
    // Works on the encoded bytes because no byte of a multi-byte sequence equals '.'; a name
    // already written with slashes passes unchanged.
    std::replace(out.begin(), out.end(), '.', '/');
    return out;
}

std::string ClassNameOf(JNIEnv& env, jclass java_class) {
    if (java_class == nullptr) {
        return {};
    }
    return CallTextMethodQuietly(env, java_class, "java/lang/Class", "getName").value_or("");
}

}  // namespace platform
