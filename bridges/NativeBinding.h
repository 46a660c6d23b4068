#pragma once
// Lazy binding to a native library: the library is opened at the first lookup of any of its
// entry points, and each entry point is looked up by name at its own first call and then kept.
// A failure (library or entry point missing) raises platform::NotFoundError to that caller and
// leaves nothing behind, so the next call tries again; the other entry points are untouched.
// Thread-safe: the library is opened under a lock, and a bound address is published atomically.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "platform/os/NativeLibrary.h"

class LazyNativeLibrary {
public:
    explicit LazyNativeLibrary(std::string name) : name_(std::move(name)) {}

    // The address of `entry`, opening the library first when it is not open yet.
    void* Lookup(const char* entry);
    // Closes the library (entry points bound to it must be reset first).
    void Close();

private:
    std::string name_;
    std::mutex mutex_;
    std::optional<platform::NativeLibrary> library_;
};

template <class Fn>
class NativeEntryPoint {
public:
    NativeEntryPoint(LazyNativeLibrary& library, const char* name)
        : library_(library), name_(name) {}

    // The entry point's address, looked up at the first call that needs it.
    Fn* Get() {
        Fn* bound = bound_.load(std::memory_order_acquire);
        if (bound == nullptr) {
            bound = reinterpret_cast<Fn*>(library_.Lookup(name_));
            bound_.store(bound, std::memory_order_release);
        }
        return bound;
    }

    bool IsBound() const { return bound_.load(std::memory_order_acquire) != nullptr; }
    void Reset() { bound_.store(nullptr, std::memory_order_release); }

private:
    LazyNativeLibrary& library_;
    const char* name_;
    std::atomic<Fn*> bound_{nullptr};
};
