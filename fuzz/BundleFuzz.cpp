// Opening a bundle from bytes (platform::Bundle::Open), the way the launcher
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
#include "platform/engine/Scenes.h"

namespace {

constexpr std::string_view kPrefix = "scenes/";
constexpr std::string_view kSuffix = ".scene";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginRun();
    platform::Engine engine;
    std::shared_ptr<platform::Bundle> bundle;
    try {
        bundle = platform::Bundle::Open({data, size});
    } catch (const platform::IOError& e) {
        fuzz::Check(dynamic_cast<const platform::BundleFormatError*>(&e) != nullptr ||
                        dynamic_cast<const platform::InputLimitError*>(&e) != nullptr,
                    "a refusal of another kind");
        fuzz::Check(platform::Bundle::OpenBundles().empty(), "a refused bundle stayed loaded");
        return 0;
    }
    fuzz::Check(platform::Bundle::OpenBundles().size() == 1,
                "the opened bundle is not the one loaded");

    std::vector<std::shared_ptr<platform::TextAsset>> assets;
    for (const std::string& name : bundle->TextAssetNames()) {
        std::shared_ptr<platform::TextAsset> asset;
        try {
            asset = bundle->TextAssetNamed(name);
        } catch (const platform::BundleFormatError&) {
            continue;
        } catch (const platform::InputLimitError&) {
            continue;
        }
        fuzz::Check(asset != nullptr && asset->name() == name, "a named text asset");
        assets.push_back(std::move(asset));
    }
    std::vector<std::string> scenes;
    for (const std::string& path : bundle->SceneNames()) {
        fuzz::Check(path.starts_with(kPrefix) && path.ends_with(kSuffix) &&
                        path.size() > kPrefix.size() + kSuffix.size(),
                    "a scene path");
        const std::string name =
            path.substr(kPrefix.size(), path.size() - kPrefix.size() - kSuffix.size());
        fuzz::Check(platform::Scenes::Load(name, platform::SceneLoad::Add),
                    "a named scene does not load");
        fuzz::Check(platform::Scenes::Named(name) != nullptr, "the loaded scene");
        scenes.push_back(name);
    }

    bundle->Close(true);
    fuzz::Check(!bundle->IsOpen() && platform::Bundle::OpenBundles().empty(),
                "the bundle is still loaded");
    for (const auto& asset : assets) {
        fuzz::Check(!asset->StillHeld() && asset->bytes().empty(), "an asset outlived the unload");
    }
    for (const std::string& name : scenes) {
        fuzz::Check(!platform::Scenes::Load(name, platform::SceneLoad::Add),
                    "a scene of a closed bundle still loads");
    }
    return 0;
}
