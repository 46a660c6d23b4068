#include "platform/engine/Application.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>

namespace platform {
namespace {

struct Settings {
    std::optional<RuntimePlatform> platform;
    bool editor = false;
    std::optional<std::string> persistent;
    std::optional<std::string> streaming;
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

constexpr RuntimePlatform kBuildPlatform =
#if defined(_WIN32)
    RuntimePlatform::WindowsPlayer;
#elif defined(__ANDROID__)
    RuntimePlatform::Android;
#elif defined(__APPLE__)
    RuntimePlatform::OSXPlayer;
#else
    RuntimePlatform::LinuxPlayer;
#endif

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
    return ExecutableFolder() + "/client_Data";
}

constexpr const char* kNames[] = {"WindowsEditor", "WindowsPlayer", "OSXEditor",
                                  "OSXPlayer",     "LinuxEditor",   "LinuxPlayer",
                                  "Android",       "IPhonePlayer",  "WebGLPlayer"};

}  // namespace

const char* ToText(RuntimePlatform platform) {
    return kNames[static_cast<int>(platform)];
}

bool ParseRuntimePlatform(const std::string& name, RuntimePlatform& out) {
    for (int i = 0; i < static_cast<int>(std::size(kNames)); ++i) {
        if (name == kNames[i]) {
            out = static_cast<RuntimePlatform>(i);
            return true;
        }
    }
    return false;
}

RuntimePlatform Application::platform() {
    std::lock_guard lock(SettingsMutex());
    return TheSettings().platform.value_or(kBuildPlatform);
}

bool Application::isEditor() {
    std::lock_guard lock(SettingsMutex());
    return TheSettings().editor;
}

std::string Application::persistentDataPath() {
    std::lock_guard lock(SettingsMutex());
    auto& s = TheSettings();
    if (!s.persistent) {
        s.persistent = DefaultPersistent();
    }
    return *s.persistent;
}

std::string Application::dataPath() {
    std::lock_guard lock(SettingsMutex());
    auto& s = TheSettings();
    if (!s.data) {
        s.data = DefaultData();
    }
    return *s.data;
}

std::string Application::streamingAssetsPath() {
    std::lock_guard lock(SettingsMutex());
    auto& s = TheSettings();
    if (!s.streaming) {
        if (!s.data) {
            s.data = DefaultData();
        }
        s.streaming = *s.data + "/StreamingAssets";
    }
    return *s.streaming;
}

void Application::SetPlatform(RuntimePlatform platform) {
    std::lock_guard lock(SettingsMutex());
    TheSettings().platform = platform;
}

void Application::SetEditor(bool editor) {
    std::lock_guard lock(SettingsMutex());
    TheSettings().editor = editor;
}

void Application::SetPersistentDataPath(std::string path) {
    std::lock_guard lock(SettingsMutex());
    TheSettings().persistent = std::move(path);
}

void Application::SetStreamingAssetsPath(std::string path) {
    std::lock_guard lock(SettingsMutex());
    TheSettings().streaming = std::move(path);
}

void Application::SetDataPath(std::string path) {
    std::lock_guard lock(SettingsMutex());
    TheSettings().data = std::move(path);
}

void Application::ResetToDefaults() {
    std::lock_guard lock(SettingsMutex());
    TheSettings() = Settings{};
}

}  // namespace platform
