#pragma once
// Owners of JNI references. A local reference lives in the thread's local reference table until
// it is deleted; a thread that never returns to Java (an attached native thread) never gets them
// back by itself, so every local reference the bridge makes is held by a LocalRef. A GlobalRef
// keeps a Java object alive across calls and threads, shared by its copies.

#include <jni.h>

#include <memory>
#include <utility>

namespace platform {

template <class T>
class LocalRef {
public:
    LocalRef() = default;
    LocalRef(JNIEnv& env, T ref) : env_(&env), ref_(ref) {}
    ~LocalRef() { Reset(); }

    LocalRef(LocalRef&& other) noexcept
        : env_(other.env_), ref_(std::exchange(other.ref_, nullptr)) {}
    LocalRef& operator=(LocalRef&& other) noexcept {
        if (this != &other) {
            Reset();
            env_ = other.env_;
            ref_ = std::exchange(other.ref_, nullptr);
        }
        return *this;
    }
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;

    T Get() const { return ref_; }
    explicit operator bool() const { return ref_ != nullptr; }

private:
    void Reset() {
        if (ref_ != nullptr) {
            env_->DeleteLocalRef(ref_);
            ref_ = nullptr;
        }
    }

    JNIEnv* env_ = nullptr;
    T ref_ = nullptr;
};

class GlobalRef {
public:
    GlobalRef() = default;
    // A new global reference to `object`; a null object gives a null GlobalRef.
    GlobalRef(JNIEnv& env, jobject object);

    jobject Get() const { return ref_.get(); }
    explicit operator bool() const { return ref_ != nullptr; }

private:
    std::shared_ptr<_jobject> ref_;
};

}  // namespace platform
