/*
 * Keeps the platform, the editor flag and the data folders in one Settings object, which the
 * Application queries and setters reach under one mutex. A value that was set wins over the
 * default. The platform default is chosen at build time and is not stored, whereas a folder
 * default is worked out at the first read and then stored, so later reads agree even if the
 * environment or the current directory has changed.
 */
#include "platform/engine/Application.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>

namespace platform {
namespace {

// An empty optional means "not set", which differs from a folder set to an empty string: that one
// is kept and used.
struct Settings {
    std::optional<Platform> platform;
    bool editor = false;
    std::optional<std::string> persistent;
    std::optional<std::string> packaged;
    std::optional<std::string> data;
};

std::mutex& SettingsMutex() {
    static std::mutex m;
    return m;
}

Settings& TheSettings() {
    static Settings s;
    return s;
}

constexpr Platform kBuildPlatform =
#if defined(_WIN32)
    Platform::Windows;
#elif defined(__ANDROID__)
    Platform::Android;
#elif defined(__APPLE__)
    Platform::Mac;
#else
    Platform::Linux;
#endif

// Reads the link to the running program under /proc; where that fails, the current directory
// stands in for the program's folder.
std::string ExecutableFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return std::filesystem::current_path(ec).generic_string();
    }
    return exe.parent_path().generic_string();
}

std::string DefaultPersistent() {
    std::string base;
    // A variable that is set but empty counts as missing, so the next choice is tried.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.local/share";
    } else {
        base = ExecutableFolder();
    }
    return base + "/ClientCore";
}

std::string DefaultData() {
    return ExecutableFolder() + "/app-data";
}

// A folder setting: what was set, else its default, fixed at the first read. Under the lock.
template <class MakeDefault>
const std::string& SetOrDefault(std::optional<std::string>& folder, MakeDefault makeDefault) {
    if (!folder) {
        folder = makeDefault();
    }
    return *folder;
}

// Must keep the order of the Platform enumerators: ToText indexes it by value and ParsePlatform
// casts the index back, so "Android" at index 6 is enumerator 6.
constexpr const char* kNames[] = {"WindowsEditor", "Windows", "MacEditor", "Mac", "LinuxEditor",
                                  "Linux",         "Android", "IPhone",    "Web"};

}  // namespace

const char* ToText(Platform platform) {
    return kNames[static_cast<int>(platform)];
}

bool ParsePlatform(const std::string& name, Platform& out) {
    for (int i = 0; i < static_cast<int>(std::size(kNames)); ++i) {
        if (name == kNames[i]) {
            out = static_cast<Platform>(i);
            return true;
        }
    }
    return false;
}

Platform Application::CurrentPlatform() {
    std::lock_guard lock(SettingsMutex());
    return TheSettings().platform.value_or(kBuildPlatform);
}

bool Application::InEditor() {
    std::lock_guard lock(SettingsMutex());
    return TheSettings().editor;
}

std::string Application::PersistentDataFolder() {
    std::lock_guard lock(SettingsMutex());
    return SetOrDefault(TheSettings().persistent, DefaultPersistent);
}

std::string Application::ApplicationDataFolder() {
    std::lock_guard lock(SettingsMutex());
    return SetOrDefault(TheSettings().data, DefaultData);
}

std::string Application::PackagedDataFolder() {
    std::lock_guard lock(SettingsMutex());
    auto& s = TheSettings();
    // Reads the data folder through SetOrDefault because the mutex is already held and is not
    // recursive; ApplicationDataFolder() would lock it again. The first read also fixes the data
    // folder, and a data folder set afterwards does not move the packaged one.
    return SetOrDefault(s.packaged,
                        [&s] { return SetOrDefault(s.data, DefaultData) + "/packaged"; });
}

void Application::SetPlatform(Platform platform) {
    std::lock_guard lock(SettingsMutex());
    TheSettings().platform = platform;
}

void Application::SetEditor(bool editor) {
    std::lock_guard lock(SettingsMutex());
    TheSettings().editor = editor;
}

void Application::SetPersistentDataFolder(std::string path) {
    std::lock_guard lock(SettingsMutex());
    TheSettings().persistent = std::move(path);
}

void Application::SetPackagedDataFolder(std::string path) {
    std::lock_guard lock(SettingsMutex());
    TheSettings().packaged = std::move(path);
}

void Application::SetApplicationDataFolder(std::string path) {
    std::lock_guard lock(SettingsMutex());
    TheSettings().data = std::move(path);
}

void Application::ResetToDefaults() {
    std::lock_guard lock(SettingsMutex());
    // Also forgets folder defaults that were already worked out, so the next read consults the
    // environment again.
    TheSettings() = Settings{};
}

}  // namespace platform
