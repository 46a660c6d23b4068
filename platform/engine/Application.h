#pragma once
// Application queries: which platform this build runs as, whether it runs in the authoring
// editor, and its data folders. Each value has a default for this machine and can be set by
// the host (the `client` options) before the first scene starts. Thread-safe.

#include <string>

namespace platform {

enum class RuntimePlatform {
    WindowsEditor,
    WindowsPlayer,
    OSXEditor,
    OSXPlayer,
    LinuxEditor,
    LinuxPlayer,
    Android,
    IPhonePlayer,
    WebGLPlayer,
};

// The platform's own name ("Android", "LinuxPlayer", ...).
const char* ToText(RuntimePlatform platform);
// Parses a name given by ToText; false when it names no platform.
bool ParseRuntimePlatform(const std::string& name, RuntimePlatform& out);

class Application {
public:
    static RuntimePlatform platform();
    static bool isEditor();
    // Folder for data that survives updates (downloaded data, logs on phones).
    static std::string persistentDataPath();
    // Read-only data packaged with the application.
    static std::string streamingAssetsPath();
    // The application's own data folder.
    static std::string dataPath();

    static void SetPlatform(RuntimePlatform platform);
    static void SetEditor(bool editor);
    static void SetPersistentDataPath(std::string path);
    static void SetStreamingAssetsPath(std::string path);
    static void SetDataPath(std::string path);
    // Back to the defaults of this machine.
    static void ResetToDefaults();
};

}  // namespace platform
