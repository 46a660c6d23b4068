/*
 * Produces the set of files a client starts from and writes them below one root folder.
 * MakeSampleData builds each bundle in memory through CodeBundle or SceneBundle, gets its place
 * from SampleFilePath and stores it through Write. A failure along the way ends the run with an
 * exception and leaves the files already written in place.
 */
#include "tools/sampledata/SampleData.h"

#include "platform/content/TextEncoding.h"
#include "platform/os/Files.h"
#include "tools/sampledata/BundleWriter.h"

namespace sampledata {
namespace {

// The view carries an explicit length, so zero bytes inside an archive do not cut the file short.
// The folder has to exist before the write.
void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    platform::Directory::Make(platform::Path::FolderPart(path));
    platform::File::WriteText(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

// Both the name list and the metadata bundles are made from this result, so a name added here
// appears in both.
std::vector<std::string> SampleMetadataNames() {
    return {"SampleCore.dll", "SampleNet.dll"};
}

std::string MetadataText(std::string_view moduleName) {
    return "clientcore-metadata 1\nmodule " + std::string(moduleName) + "\nkind ahead-of-time\n";
}

platform::SceneDescription StartupScene() {
    return {"startup",
            {{"NetManager", -1, true, {"NetManager"}},
             {"Coroutine_Runner", -1, true, {"Coroutine_Runner"}},
             {"SampleLogic", -1, true, {"SampleLogic"}}}};
}

// The signature covers the raw content, not the zip around it, so packing the same bytes
// differently leaves it valid.
std::vector<uint8_t> CodeBundle(const std::string& assetName, std::span<const uint8_t> content,
                                const SigningKey* signer) {
    BundleWriter writer;
    writer.AddEntry(assetName, {content.begin(), content.end()});
    if (signer != nullptr) {
        writer.AddEntry(assetName + ".sig", signer->Sign(content));
    }
    return writer.Bytes();
}

std::vector<uint8_t> CodeBundle(const std::string& assetName, std::string_view content,
                                const SigningKey* signer) {
    return CodeBundle(assetName,
                      std::span(reinterpret_cast<const uint8_t*>(content.data()), content.size()),
                      signer);
}

std::vector<uint8_t> SceneBundle(const platform::SceneDescription& scene) {
    // The temporary writer lives until the end of the full expression, and Bytes returns its own
    // vector, so nothing refers to the writer afterwards.
    return BundleWriter().AddScene(scene).Bytes();
}

std::string SampleFilePath(const SampleDataOptions& options, std::string_view fileLocalPath) {
    // Only the path is lower-cased; the asset inside the bundle keeps its case. A packaged
    // "Code/Runtime.dll" with version 7 becomes "code/runtime.dll_7", while version 0 counts as no
    // version and adds no suffix.
    std::string name = platform::LowerAscii(fileLocalPath);
    if (!options.downloaded && options.version && *options.version != 0) {
        name += '_';
        name += std::to_string(*options.version);
    }
    const std::string base = options.downloaded ? "Hotfix3/AssetBundles" : "AssetBundles";
    return platform::Path::Join(
        platform::Path::Join(platform::Path::Join(options.root, base), options.platformFolder),
        name);
}

std::vector<std::string> MakeSampleData(const SampleDataOptions& options) {
    std::vector<std::string> written;
    auto put = [&](std::string_view fileLocalPath, const std::vector<uint8_t>& bytes) {
        written.push_back(SampleFilePath(options, fileLocalPath));
        Write(written.back(), bytes);
    };
    std::string list;
    for (const auto& name : SampleMetadataNames()) {
        // Each name ends in a line break, the last one included:
        // "SampleCore.dll\r\nSampleNet.dll\r\n".
        list += name + "\r\n";
    }
    put("Code/AOTAssemblyNames", CodeBundle("AOTAssemblyNames", list, nullptr));
    for (const auto& name : SampleMetadataNames()) {
        put("Code/" + name, CodeBundle(name, MetadataText(name), options.signer));
    }
    put("Code/Runtime.dll", CodeBundle("Runtime.dll", options.module, options.signer));
    put("Scenes/startup", SceneBundle(StartupScene()));
    return written;
}

}  // namespace sampledata
