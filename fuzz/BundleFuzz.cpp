// Opening a bundle from bytes (platform::AssetBundle::LoadFromMemory), the way the launcher
// opens every file it looks up, then using what it holds: each text asset, each scene loaded
// by name, and the unload with everything taken from it.
//
// The input is the bundle's bytes.
//
// What must hold, besides no crash: bytes that are no bundle fail with BundleFormatError (or
// InputLimitError for a scene past the entry bound) and nothing else, and leave no bundle
// loaded; an opened bundle gives every text asset it names (or, for a damaged entry or one
// past the bound, one of those two errors),
// loads every scene it names through the scene manager, and after the unload is no longer
// loaded, its assets are emptied and its scenes no longer found.

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "platform/content/Bundle.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneManager.h"

namespace {

constexpr std::string_view kPrefix = "scenes/";
constexpr std::string_view kSuffix = ".scene";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginRun();
    platform::Engine engine;
    std::shared_ptr<platform::AssetBundle> bundle;
    try {
        bundle = platform::AssetBundle::LoadFromMemory({data, size});
    } catch (const platform::IOError& e) {
        fuzz::Check(dynamic_cast<const platform::BundleFormatError*>(&e) != nullptr ||
                        dynamic_cast<const platform::InputLimitError*>(&e) != nullptr,
                    "a refusal of another kind");
        fuzz::Check(platform::AssetBundle::GetAllLoadedAssetBundles().empty(),
                    "a refused bundle stayed loaded");
        return 0;
    }
    fuzz::Check(platform::AssetBundle::GetAllLoadedAssetBundles().size() == 1,
                "the opened bundle is not the one loaded");

    std::vector<std::shared_ptr<platform::TextAsset>> assets;
    for (const std::string& name : bundle->GetAllAssetNames()) {
        std::shared_ptr<platform::TextAsset> asset;
        try {
            asset = bundle->LoadTextAsset(name);
        } catch (const platform::BundleFormatError&) {
            continue;
        } catch (const platform::InputLimitError&) {
            continue;
        }
        fuzz::Check(asset != nullptr && asset->name() == name, "a named text asset");
        assets.push_back(std::move(asset));
    }
    std::vector<std::string> scenes;
    for (const std::string& path : bundle->GetAllScenePaths()) {
        fuzz::Check(path.starts_with(kPrefix) && path.ends_with(kSuffix) &&
                        path.size() > kPrefix.size() + kSuffix.size(),
                    "a scene path");
        const std::string name =
            path.substr(kPrefix.size(), path.size() - kPrefix.size() - kSuffix.size());
        fuzz::Check(platform::SceneManager::LoadScene(name, platform::LoadSceneMode::Additive),
                    "a named scene does not load");
        fuzz::Check(platform::SceneManager::GetSceneByName(name) != nullptr, "the loaded scene");
        scenes.push_back(name);
    }

    bundle->Unload(true);
    fuzz::Check(!bundle->isLoaded() && platform::AssetBundle::GetAllLoadedAssetBundles().empty(),
                "the bundle is still loaded");
    for (const auto& asset : assets) {
        fuzz::Check(!asset->isLoaded() && asset->bytes().empty(), "an asset outlived the unload");
    }
    for (const std::string& name : scenes) {
        fuzz::Check(!platform::SceneManager::LoadScene(name, platform::LoadSceneMode::Additive),
                    "a scene of an unloaded bundle still loads");
    }
    return 0;
}
