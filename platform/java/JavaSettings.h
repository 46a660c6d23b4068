#pragma once
// Settings of the Java bridge, set by the host before the first Java call. Thread-safe.
//
// The player class is the host application's Java class that holds the current activity in a
// public static object field; the activity bridge reads that field once per process. The class
// path is used only when the bridge starts an embedded Java VM (desktop builds and tests); on
// Android the host's own VM and class loader are used.

#include <string>
#include <string_view>

namespace platform {

class JavaSettings {
public:
    static constexpr std::string_view kDefaultPlayerClass = "com.clientcore.platform.HostPlayer";
    static constexpr std::string_view kDefaultActivityField = "activity";

    // Java class name, dotted ("com.example.Player") or with slashes.
    static std::string PlayerClass();
    static void SetPlayerClass(std::string name);

    // Name of the player class's public static field that holds the current activity.
    static std::string ActivityField();
    static void SetActivityField(std::string name);

    // Class path of an embedded Java VM (entries separated by the platform's path separator);
    // empty leaves the VM's default.
    static std::string ClassPath();
    static void SetClassPath(std::string class_path);

    // The Java VM library that an embedded VM is started from: the one of the JDK
    // found at build time. It is opened only when an embedded VM is started, so the core itself
    // does not depend on it (on Android the host's VM is used and no such library exists).
    static std::string JvmLibrary();

    static void ResetToDefaults();
};

}  // namespace platform
