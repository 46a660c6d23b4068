#pragma once
// The launcher tests' fixture: an engine with the console captured, a downloaded-data folder
// and a packaged data folder of their own, the platform set to LinuxPlayer, and helpers that
// put bundles where the launcher looks. Every static setting the launcher reads is put back.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "launcher/Launcher.h"
#include "platform/Application.h"
#include "platform/Bundle.h"
#include "platform/CodeLoader.h"
#include "platform/CodeLoaderSignature.h"
#include "platform/Engine.h"
#include "platform/Files.h"
#include "platform/GameObject.h"
#include "platform/SceneManager.h"
#include "platform/TextEncoding.h"
#include "tests/support/TestSupport.h"
#include "tools/sampledata/BundleWriter.h"
#include "tools/sampledata/SampleData.h"

// Reaches the launcher's private lookups, which nothing in the system starts by itself.
class LauncherTestAccess {
public:
    static platform::Task LoadDllVersion(Launcher& l) { return l.LoadDllVersion(); }
    static platform::Task LoadFile(Launcher& l, std::string path, bool isBundle,
                                   Launcher::FileCallback onLoad) {
        return l.LoadFile(std::move(path), isBundle, std::move(onLoad));
    }
    static platform::Task LoadText(Launcher& l, std::string path, Launcher::BytesCallback cb) {
        return l.LoadText(std::move(path), std::move(cb));
    }
    static std::unordered_map<std::string, std::string>& versionInfos(Launcher& l) {
        return l.versionInfos;
    }
};

namespace launcher_test {

inline std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

inline std::vector<uint8_t> TestModuleBytes() {
    return platform::File::ReadAllBytes(LAUNCHER_TEST_MODULE);
}

// The scene "startup" with one object that holds the test module's component.
inline platform::SceneDescription TestStartupScene() {
    return {"startup", {{"Downloaded", -1, true, {"LauncherTestModuleComponent"}}}};
}

class LauncherTest : public ::testing::Test {
protected:
    LauncherTest() {
        using platform::Application;
        Application::SetPlatform(platform::RuntimePlatform::LinuxPlayer);
        Application::SetEditor(false);
        Application::SetPersistentDataPath(downloaded.Path());
        Application::SetStreamingAssetsPath(packaged.Path());
        Launcher::dataVersion = 0;
        platform::CodeSignature::SetTrustedKey(std::nullopt);
        platform::CodeLoader::ResetMetadataForTesting();
    }
    ~LauncherTest() override {
        platform::AssetBundle::UnloadAllAssetBundles(true);
        platform::Application::ResetToDefaults();
        Launcher::dataVersion = 0;
        platform::CodeSignature::SetTrustedKey(std::nullopt);
        platform::CodeLoader::ResetMetadataForTesting();
    }

    // The launcher on an object of its own; disabled, it runs no sequence of its own but its
    // tasks and messages work.
    Launcher& AddLauncher(bool enabled = true) {
        auto& launcher = platform::GameObject::Create("Launcher").AddComponent<Launcher>();
        launcher.enabled = enabled;
        return launcher;
    }

    // Steps frames until `done` holds; real transfers get a millisecond between frames.
    bool RunUntil(const std::function<bool()>& done, int frames = 2000) {
        for (int i = 0; i < frames; ++i) {
            engine.Step(1.0 / 60);
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    bool StartupLoaded() const {
        return platform::SceneManager::GetSceneByName("startup") != nullptr;
    }
    int StartupCount() const {
        int count = 0;
        for (int i = 0; i < platform::SceneManager::sceneCount(); ++i) {
            count += platform::SceneManager::GetSceneAt(i).name() == "startup" ? 1 : 0;
        }
        return count;
    }

    // A file at its lower-cased path in the packaged folder (with the suffix "_<version>"
    // when version is not 0) or in the current downloaded-data folder.
    void PutPackaged(std::string_view path, const std::vector<uint8_t>& bytes, int version = 0) {
        Put(packaged.Path() + "/AssetBundles/Linux/", path, version, bytes);
    }
    void PutDownloaded(std::string_view path, const std::vector<uint8_t>& bytes) {
        Put(platform::Application::persistentDataPath() + "/Hotfix3/AssetBundles/Linux/", path, 0,
            bytes);
    }
    static std::vector<uint8_t> ListBundle(std::string_view text) {
        return sampledata::CodeBundle("AOTAssemblyNames", text, nullptr);
    }
    static std::vector<uint8_t> MetadataBundle(const std::string& name,
                                               const sampledata::SigningKey* signer = nullptr) {
        return sampledata::CodeBundle(name, sampledata::MetadataText(name), signer);
    }
    static std::vector<uint8_t> ModuleBundle(const sampledata::SigningKey* signer = nullptr) {
        return sampledata::CodeBundle("Runtime.dll", TestModuleBytes(), signer);
    }
    static std::vector<uint8_t> StartupBundle() {
        return sampledata::SceneBundle(TestStartupScene());
    }
    // Every file of a good boot in one folder: a list of two names, their metadata, the test
    // module and the scene bundle.
    void PutBoot(bool inPackaged, int version = 0, const sampledata::SigningKey* signer = nullptr) {
        const auto put = [&](std::string_view path, const std::vector<uint8_t>& bytes) {
            inPackaged ? PutPackaged(path, bytes, version) : PutDownloaded(path, bytes);
        };
        put("Code/AOTAssemblyNames", ListBundle("A.dll\r\nB.dll\r\n"));
        put("Code/A.dll", MetadataBundle("A.dll", signer));
        put("Code/B.dll", MetadataBundle("B.dll", signer));
        put("Code/Runtime.dll", ModuleBundle(signer));
        put("Scenes/startup", StartupBundle());
    }

    static std::vector<std::string> RegisteredModules() {
        std::vector<std::string> names;
        for (const auto& r : platform::CodeLoader::Registrations()) {
            names.push_back(r.module);
        }
        return names;
    }
    std::vector<std::string> Errors() const { return console.Texts(platform::LogLevel::Error); }
    std::vector<std::string> Infos() const { return console.Texts(platform::LogLevel::Info); }

    testing_support::TempDir downloaded;
    testing_support::TempDir packaged;
    testing_support::ConsoleCapture console;
    platform::Engine engine;

private:
    static void Put(const std::string& folder, std::string_view path, int version,
                    const std::vector<uint8_t>& bytes) {
        std::string name = platform::ToLowerInvariant(path);
        if (version != 0) {
            name += "_" + std::to_string(version);
        }
        const std::string file = folder + name;
        platform::Directory::CreateDirectory(platform::Path::GetDirectoryName(file));
        platform::File::WriteAllText(
            file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
};

}  // namespace launcher_test
