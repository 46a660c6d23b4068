#pragma once
// The launcher tests' fixture: an engine with the console captured, a downloaded-data folder
// and a packaged data folder of their own, the platform set to Linux, and helpers that
// put bundles where the launcher looks. Every static setting the launcher reads is put back.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "launcher/Launcher.h"
#include "platform/content/Bundle.h"
#include "platform/content/CodeLoader.h"
#include "platform/content/CodeLoaderSignature.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scenes.h"
#include "platform/os/Files.h"
#include "testing/LauncherTestAccess.h"
#include "testing/TestSupport.h"
#include "tools/sampledata/BundleWriter.h"
#include "tools/sampledata/SampleData.h"

namespace launcher_test {

using testing_support::Bytes;

// The launcher's notice, once per launcher, when no trusted key is set.
constexpr const char* kNoKeyNotice =
    "Launcher: no trusted key is set, so downloaded code is loaded without a signature check";

inline std::vector<uint8_t> TestModuleBytes() {
    return platform::File::ReadBytes(LAUNCHER_TEST_MODULE);
}

// The scene "startup" with one object that holds the test module's component.
inline platform::SceneDescription TestStartupScene() {
    return {"startup", {{"Downloaded", -1, true, {"LauncherTestModuleComponent"}}}};
}

class LauncherTest : public ::testing::Test {
protected:
    LauncherTest() {
        using platform::Application;
        Application::SetPlatform(platform::Platform::Linux);
        Application::SetEditor(false);
        Application::SetPersistentDataFolder(downloaded.Path());
        Application::SetPackagedDataFolder(packaged.Path());
        Launcher::dataVersion = 0;
        platform::CodeSignature::SetTrustedKey(std::nullopt);
        platform::CodeLoader::ResetMetadataForTesting();
    }
    ~LauncherTest() override {
        platform::Bundle::CloseAll(true);
        platform::Application::ResetToDefaults();
        Launcher::dataVersion = 0;
        platform::CodeSignature::SetTrustedKey(std::nullopt);
        platform::CodeLoader::ResetMetadataForTesting();
    }

    // The launcher on an object of its own; disabled, it runs no sequence of its own but its
    // tasks and messages work.
    Launcher& AddLauncher(bool enabled = true) {
        auto& launcher = platform::GameObject::Create("Launcher").NewComponent<Launcher>();
        launcher.enabled = enabled;
        return launcher;
    }

    // Steps frames until `done` holds; real transfers get a millisecond between frames.
    bool RunUntil(const std::function<bool()>& done, int frames = 2000) {
        return testing_support::StepUntil(engine, done, frames);
    }
    bool StartupLoaded() const { return platform::Scenes::Named("startup") != nullptr; }
    int StartupCount() const {
        int count = 0;
        for (int i = 0; i < platform::Scenes::Count(); ++i) {
            count += platform::Scenes::At(i).name() == "startup" ? 1 : 0;
        }
        return count;
    }

    // A file at its lower-cased path in the packaged folder (with the suffix "_<version>"
    // when version is not 0) or in the current downloaded-data folder.
    void PutPackaged(std::string_view path, const std::vector<uint8_t>& bytes, int version = 0) {
        sampledata::SampleDataOptions layout;
        layout.root = packaged.Path();
        layout.version = version;
        Put(sampledata::SampleFilePath(layout, path), bytes);
    }
    void PutDownloaded(std::string_view path, const std::vector<uint8_t>& bytes) {
        sampledata::SampleDataOptions layout;
        layout.root = platform::Application::PersistentDataFolder();
        layout.downloaded = true;
        Put(sampledata::SampleFilePath(layout, path), bytes);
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

    // Writes a file at exactly that path (no lower-casing, no suffix).
    static void Put(const std::string& file, const std::vector<uint8_t>& bytes) {
        platform::Directory::Make(platform::Path::FolderPart(file));
        platform::File::WriteText(
            file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
};

}  // namespace launcher_test
