#pragma once
// The failure of a call through the Java bridge: a Java exception (a missing class, method or
// field, a signature that does not match, or an error thrown by the Java code). what() is the
// exception's own description ("java.lang.IllegalStateException: message"); the JNI exception
// state has been cleared by the time this is thrown.

#include <string>
#include <utility>

#include "platform/java/JavaText.h"
#include "platform/os/Errors.h"

namespace platform {

class JavaError : public Error {
public:
    JavaError(const std::string& description, std::string java_class, JavaText java_message)
        : Error(description),
          java_class_(std::move(java_class)),
          java_message_(std::move(java_message)) {}

    // The exception's class, for example "java.lang.NoSuchMethodError".
    const std::string& JavaClassName() const { return java_class_; }
    // The exception's message (getMessage()); absent when the exception carries none.
    const JavaText& JavaMessage() const { return java_message_; }

private:
    std::string java_class_;
    JavaText java_message_;
};

}  // namespace platform
