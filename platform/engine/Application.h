#pragma once
// Application queries: which platform this build runs as, whether it runs in the authoring
// editor, and its data folders. Each value has a default for this machine and can be set by
// the host (the `client` options) before the first scene starts. Thread-safe.

#include <string>

namespace platform {

enum class Platform {
    WindowsEditor,
    Windows,
    MacEditor,
    Mac,
    LinuxEditor,
    Linux,
    Android,
    IPhone,
    Web,
};

// The platform's own name ("Android", "Linux", ...).
const char* ToText(Platform platform);
// Parses a name given by ToText; false when it names no platform.
bool ParsePlatform(const std::string& name, Platform& out);

class Application {
public:
    static Platform CurrentPlatform();
    static bool InEditor();
    // Folder for data that survives updates (downloaded data, logs on phones).
    static std::string PersistentDataFolder();
    // Read-only data packaged with the application.
    static std::string PackagedDataFolder();
    // The application's own data folder.
    static std::string ApplicationDataFolder();

    static void SetPlatform(Platform platform);
    static void SetEditor(bool editor);
    static void SetPersistentDataFolder(std::string path);
    static void SetPackagedDataFolder(std::string path);
    static void SetApplicationDataFolder(std::string path);
    // Back to the defaults of this machine.
    static void ResetToDefaults();
};

}  // namespace platform
