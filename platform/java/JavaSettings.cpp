/*
 * Keeps one process-wide set of bridge settings behind a mutex. The getters and setters go through
 * Locked, which runs a small function on the shared values while holding the lock.
 */
#include "platform/java/JavaSettings.h"

#include <mutex>

namespace platform {
namespace {

struct Values {
    std::string player_class{JavaSettings::kDefaultPlayerClass};
    std::string activity_field{JavaSettings::kDefaultActivityField};
    std::string class_path;
#ifdef CLIENTCORE_DEFAULT_JVM_LIBRARY
    std::string jvm_library{CLIENTCORE_DEFAULT_JVM_LIBRARY};
#else
    std::string jvm_library;
#endif
};

std::mutex mutex;
Values values;

// The plain auto return type drops references, so a getter hands out a copy made under the lock,
// not a view of a string that another thread may replace.
template <class F>
auto Locked(F&& f) {
    std::lock_guard lock(mutex);
    return f(values);
}

}  // namespace

std::string JavaSettings::PlayerClass() {
    return Locked([](Values& v) { return v.player_class; });
}

void JavaSettings::SetPlayerClass(std::string name) {
    Locked([&](Values& v) { v.player_class = std::move(name); });
}

std::string JavaSettings::ActivityField() {
    return Locked([](Values& v) { return v.activity_field; });
}

void JavaSettings::SetActivityField(std::string name) {
    Locked([&](Values& v) { v.activity_field = std::move(name); });
}

std::string JavaSettings::ClassPath() {
    return Locked([](Values& v) { return v.class_path; });
}

void JavaSettings::SetClassPath(std::string class_path) {
    Locked([&](Values& v) { v.class_path = std::move(class_path); });
}

std::string JavaSettings::JvmLibrary() {
    return Locked([](Values& v) { return v.jvm_library; });
}

void JavaSettings::ResetToDefaults() {
    // A fresh Values also empties the class path and takes the library path back to the build's
    // value.
    Locked([](Values& v) { v = Values{}; });
}

}  // namespace platform
