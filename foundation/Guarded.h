#pragma once
// A value that several threads read and write whole: each read takes a copy under a lock.
// Used for settings that one thread sets while others use them (hooks, header values).

#include <mutex>
#include <utility>

namespace clientcore {

template <class T>
class Guarded {
public:
    Guarded() = default;
    Guarded(T value) : value_(std::move(value)) {}  // NOLINT: reads like the plain value
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    Guarded& operator=(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
        return *this;
    }

    T Get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    operator T() const { return Get(); }  // NOLINT: reads like the plain value

private:
    mutable std::mutex mutex_;
    T value_{};
};

}  // namespace clientcore
