// The platform's Java bridge against a real VM: texts both ways, results, exceptions, missing
// names, static fields and threads.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "foundation/Text.h"
#include "platform/java/JavaClass.h"
#include "platform/java/JavaError.h"
#include "platform/java/JavaVm.h"
#include "platform/os/Errors.h"
#include "tests/bridges/JavaTestSupport.h"

using clientcore::Text;

namespace {

using bridges_test::kProbe;
using platform::JavaClass;
using platform::JavaError;

class JavaBridgeTest : public bridges_test::JavaTest {};

// The text is a std::string and not a C string because one case has a zero byte in the middle.
struct TextCase {
    const char* label;
    std::string utf8;
    const char* units;  // the UTF-16 code units Java must see
};

TEST_F(JavaBridgeTest, TextsCrossAsRealUtf8BothWays) {
    // Units are written in hex without leading zeros. Bytes C3 A9 give (3 << 6) + 29 hex = E9. For
    // the emoji, 1F600 - 10000 = F600 hex; its upper ten bits, 3D, give D83D, and its lower ten
    // bits, 200, give DE00. The explicit length 3 keeps the text from ending at its zero byte.
    const TextCase cases[] = {
        {"empty", "", ""},
        {"ascii", "key", "6B 65 79"},
        {"two-byte", "\xC3\xA9", "E9"},
        {"three-byte", "\xE4\xB8\xAD\xE6\x96\x87", "4E2D 6587"},
        // Outside the Basic Multilingual Plane: a surrogate pair in Java, four bytes in UTF-8.
        {"emoji", "\xF0\x9F\x98\x80", "D83D DE00"},
        // U+0000 inside a text: modified UTF-8 would write it as two bytes.
        {"nul inside", std::string("a\0b", 3), "61 0 62"},
    };
    const JavaClass probe(kProbe);
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The directions are checked apart, since an echo alone would pass if two opposite
        // mistakes cancelled out: units tests the way into Java, fromUnits the way back.
        EXPECT_EQ(probe.CallStatic<Text>("units", {c.utf8}), Text(c.units));
        EXPECT_EQ(probe.CallStatic<Text>("fromUnits", {c.units}), Text(c.utf8));
        EXPECT_EQ(probe.CallStatic<Text>("echo", {c.utf8}), Text(c.utf8));
    }
}

TEST_F(JavaBridgeTest, AbsentTextCrossesAsNullBothWays) {
    const JavaClass probe(kProbe);
    EXPECT_TRUE(probe.CallStatic<bool>("isNull", {std::nullopt}));
    // An empty text is a real Java string and must not turn into null.
    EXPECT_FALSE(probe.CallStatic<bool>("isNull", {std::string()}));
    EXPECT_EQ(probe.CallStatic<Text>("echo", {std::nullopt}), std::nullopt);
}

TEST_F(JavaBridgeTest, JavaExceptionBecomesBridgeErrorAndIsCleared) {
    const JavaClass probe(kProbe);
    const std::string message = "bad \xE2\x98\x83 \xF0\x9F\x98\x80";
    try {
        probe.CallStatic("fail", {message});
        FAIL() << "no error";
    } catch (const JavaError& e) {
        EXPECT_EQ(e.JavaClassName(), "java.lang.IllegalArgumentException");
        EXPECT_EQ(e.JavaMessage(), Text(message));
        // The error text is the class name, a colon and the message; without a message it is the
        // class name alone, as checked below.
        EXPECT_EQ(std::string(e.what()), "java.lang.IllegalArgumentException: " + message);
    }
    try {
        probe.CallStatic("failWithoutMessage");
        FAIL() << "no error";
    } catch (const platform::Error& e) {  // a JavaError is one of the platform's failures
        const auto* java = dynamic_cast<const JavaError*>(&e);
        // Fatal, because the next line reads through the pointer.
        ASSERT_NE(java, nullptr);
        EXPECT_EQ(java->JavaMessage(), std::nullopt);
        EXPECT_EQ(std::string(e.what()), "java.lang.UnsupportedOperationException");
    }
    // Nothing is left pending: the next call works and the thread is clean.
    EXPECT_FALSE(platform::JavaVm::Env().ExceptionCheck());
    EXPECT_EQ(probe.CallStatic<Text>("echo", {"after"}), Text("after"));
}

TEST_F(JavaBridgeTest, MissingNamesAndWrongSignaturesAreBridgeErrors) {
    const JavaClass probe(kProbe);
    // A real object, needed for the case that looks for a static method among instance methods.
    const platform::JavaObject instance = probe.GetStatic("instance");
    struct Case {
        const char* label;
        std::function<void()> call;
        const char* java_class;
    };
    // JNI finds a method by name and signature together, and the signature is built from the C++
    // argument and result types. A text passed to takesInt, or a bool asked of echo, therefore
    // fails as a missing method. Static and instance methods are looked up separately, so the
    // wrong kind is missing as well.
    const Case cases[] = {
        {"missing class", [] { JavaClass("clientcore.bridgestest.Missing"); },
         "java.lang.NoClassDefFoundError"},
        {"missing method", [&] { probe.CallStatic("missing"); }, "java.lang.NoSuchMethodError"},
        {"argument type", [&] { probe.CallStatic<Text>("takesInt", {"1"}); },
         "java.lang.NoSuchMethodError"},
        {"result type", [&] { probe.CallStatic<bool>("echo", {"x"}); },
         "java.lang.NoSuchMethodError"},
        {"instance method called static", [&] { probe.CallStatic<Text>("name"); },
         "java.lang.NoSuchMethodError"},
        {"static method called on instance", [&] { instance.Call<Text>("echo", {"x"}); },
         "java.lang.NoSuchMethodError"},
        {"missing field", [&] { probe.GetStatic("missing"); }, "java.lang.NoSuchFieldException"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            c.call();
            // Not fatal, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const JavaError& e) {
            EXPECT_EQ(e.JavaClassName(), c.java_class) << e.what();
        }
        // An exception left pending would spoil the next case's JNI calls, so it is checked after
        // each one.
        EXPECT_FALSE(platform::JavaVm::Env().ExceptionCheck());
    }
}

TEST_F(JavaBridgeTest, StaticObjectFieldsAreReadByName) {
    const JavaClass probe(kProbe);
    EXPECT_EQ(probe.GetStatic("instance").Call<Text>("name"), Text("probe"));
    const platform::JavaObject none = probe.GetStatic("none");
    // A field that exists but holds null is not an error to read; the error comes when a method is
    // called on the result.
    EXPECT_TRUE(none.IsNull());
    EXPECT_THROW(none.Call<Text>("name"), platform::NullObjectError);
}

TEST_F(JavaBridgeTest, OtherThreadsAreAttachedAndDetachedWhenTheyEnd) {
    const JavaClass probe(kProbe);
    Text name;
    platform::JavaObject java_thread;
    // A std::thread is unknown to the VM until it is attached, and the first bridge call inside it
    // has to do that.
    std::thread worker([&] {
        name = probe.CallStatic<Text>("threadName");
        JNIEnv& env = platform::JavaVm::Env();
        // Plain JNI is used to fetch the worker's own java.lang.Thread object, which the main
        // thread examines later.
        platform::LocalRef<jclass> thread_class(env, env.FindClass("java/lang/Thread"));
        jmethodID current =
            env.GetStaticMethodID(thread_class.Get(), "currentThread", "()Ljava/lang/Thread;");
        platform::LocalRef<jobject> self(env,
                                         env.CallStaticObjectMethod(thread_class.Get(), current));
        // Inside the lambda this returns from the worker only. java_thread then stays null, and
        // the assertion after the join stops the test.
        ASSERT_FALSE(env.ExceptionCheck());
        // A JNI local reference is valid only in its own thread while attached, so the object has
        // to hold a reference that outlives the worker.
        java_thread = platform::JavaObject(env, self.Get());
    });
    // The join makes the worker's writes visible here. It also waits for the thread's exit,
    // including thread-local destructors, so a detach done there is over before isAlive is asked.
    worker.join();
    ASSERT_TRUE(name.has_value());
    EXPECT_FALSE(name->empty());
    ASSERT_FALSE(java_thread.IsNull());
    // Detached at its end: its Java thread is over.
    EXPECT_FALSE(java_thread.Call<bool>("isAlive"));
}

TEST_F(JavaBridgeTest, WithoutAVmEveryCallRaisesAClearError) {
    JavaVM* const vm = platform::JavaVm::Current();
    // Made while the VM is still set, because constructing a JavaClass without one raises, as the
    // first check below shows.
    const JavaClass probe(kProbe);
    platform::JavaVm::SetJavaVM(nullptr);
    EXPECT_THROW(JavaClass("java.lang.String"), platform::InvalidOperationError);
    try {
        probe.CallStatic<Text>("echo", {"x"});
        ADD_FAILURE() << "no error";
    } catch (const platform::InvalidOperationError& e) {
        // Compares only part of the message, so the wording around it may change.
        EXPECT_NE(std::string(e.what()).find("Java bridge is not available"), std::string::npos);
    }
    platform::JavaVm::SetJavaVM(vm);
    // The handle made before the VM pointer was cleared works again once it is back.
    EXPECT_EQ(probe.CallStatic<Text>("echo", {"x"}), Text("x"));
}

}  // namespace
