#pragma once
// The sample data that the client boots from: the code bundles (the name list, two metadata
// files and the signed "Runtime.dll" module) and the "Scenes/startup" bundle, laid out as the
// launcher looks them up:
//   packaged:   <root>/AssetBundles/<platform folder>/<lower-cased path>[_<version>]
//   downloaded: <root>/Hotfix3/AssetBundles/<platform folder>/<lower-cased path>
// Each code bundle holds the text asset named like the file ("AOTAssemblyNames",
// "SampleCore.dll", "Runtime.dll", ...) and, when a signing key is given, its signature
// "<name>.sig" (the list itself is not code and carries none).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/SceneDescription.h"
#include "tools/sampledata/SigningKey.h"

namespace sampledata {

// The names of the sample's ahead-of-time modules, in list order.
std::vector<std::string> SampleMetadataNames();
// The metadata text of one module.
std::string MetadataText(std::string_view moduleName);
// The scene "startup": NetManager, Coroutine_Runner and the sample logic's component.
platform::SceneDescription StartupScene();

// A code bundle: the asset `assetName` with `content`, signed when `signer` is given.
std::vector<uint8_t> CodeBundle(const std::string& assetName, std::span<const uint8_t> content,
                                const SigningKey* signer);
std::vector<uint8_t> CodeBundle(const std::string& assetName, std::string_view content,
                                const SigningKey* signer);
std::vector<uint8_t> SceneBundle(const platform::SceneDescription& scene);

struct SampleDataOptions {
    std::string root;  // the packaged or the persistent data folder
    std::string platformFolder = "Linux";
    bool downloaded = false;             // the downloaded-data layout (no version suffix)
    std::optional<int32_t> version;      // packaged names carry "_<version>"
    std::vector<uint8_t> module;         // the bytes of "Runtime.dll"
    const SigningKey* signer = nullptr;  // no signatures when absent
};

// Writes every file (folders made as needed) and returns their paths in lookup order.
std::vector<std::string> MakeSampleData(const SampleDataOptions& options);

// The path of one file in a layout: "Code/Runtime.dll" -> ".../code/runtime.dll[_7]".
std::string SampleFilePath(const SampleDataOptions& options, std::string_view fileLocalPath);

}  // namespace sampledata
