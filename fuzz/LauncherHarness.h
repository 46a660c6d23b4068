#pragma once
// The launcher's fuzz targets' surroundings: a downloaded-data folder of this process's own
// (removed at exit), the platform set to Linux outside the editor, a packaged data
// folder that holds nothing (so a started sequence's first fetch fails without any network),
// a trusted code key set (so no notice is written), and, per input, a fresh engine with the
// launcher on an active object, disabled so that it runs only what the input starts.

#include <cstdlib>  // mkdtemp
#include <filesystem>
#include <string>
#include <system_error>

#include "launcher/Launcher.h"
#include "platform/content/CodeLoaderSignature.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "testing/LauncherTestAccess.h"

namespace fuzz {

class LauncherFolders {
public:
    static LauncherFolders& Instance() {
        static LauncherFolders folders;
        return folders;
    }
    ~LauncherFolders() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    LauncherFolders(const LauncherFolders&) = delete;
    LauncherFolders& operator=(const LauncherFolders&) = delete;

    // Where a downloaded copy of `lowerCasedPath` is looked for.
    std::string DownloadedFile(const std::string& lowerCasedPath) const {
        return root_ + "/downloaded/Hotfix3/AssetBundles/Linux/" + lowerCasedPath;
    }

private:
    LauncherFolders() {
        std::string pattern = (std::filesystem::temp_directory_path() / "clientcore-fuzz-XXXXXX");
        root_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        if (root_.empty()) {
            std::abort();
        }
        std::filesystem::create_directories(root_ + "/downloaded/Hotfix3/AssetBundles/Linux");
        using platform::Application;
        Application::SetPlatform(platform::Platform::Linux);
        Application::SetEditor(false);
        Application::SetPersistentDataFolder(root_ + "/downloaded");
        Application::SetPackagedDataFolder(root_ + "/packaged");
        platform::CodeSignature::SetTrustedKey(platform::CodeSignature::PublicKey{});
    }

    std::string root_;
};

// One input's engine with the launcher on the object "Launcher".
struct LauncherScene {
    LauncherScene() : launcher(platform::GameObject::Create("Launcher").NewComponent<Launcher>()) {
        launcher.enabled = false;
    }
    platform::Engine engine;
    Launcher& launcher;
};

}  // namespace fuzz
