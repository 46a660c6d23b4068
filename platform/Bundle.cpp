/*
 * Opens a zip archive held in memory as an asset bundle and serves its text assets and scenes
 * until it is unloaded. LoadFromMemory unpacks and parses everything first, then registers a scene
 * source and adds the bundle to the process-wide list, so a malformed archive throws before
 * anything is registered. That list holds a strong reference, which keeps a bundle loaded even
 * when the caller drops its pointer. Unload reverses the registration and can also empty the text
 * assets already handed out, which are tracked by weak references.
 */
#include "platform/Bundle.h"

#include <zip.h>

#include <algorithm>
#include <utility>

#include "platform/BundleScene.h"
#include "platform/Engine.h"
#include "platform/SceneManager.h"

namespace platform {
namespace {

constexpr std::string_view kScenePrefix = "scenes/";
constexpr std::string_view kSceneSuffix = ".scene";

// Holds the owning references to the loaded bundles; Unload on a bundle takes its entry out.
std::vector<std::shared_ptr<AssetBundle>>& Loaded() {
    static std::vector<std::shared_ptr<AssetBundle>> loaded;
    return loaded;
}

struct ZipCloser {
    // zip_discard closes the archive without writing anything back, which is all a read-only
    // archive needs.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// The archive's entries, read whole: nothing of the archive is needed after the open.
std::vector<std::pair<std::string, std::vector<uint8_t>>> ReadEntries(
    std::span<const uint8_t> bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. The source only refers to `bytes`, which must
    // stay valid until the archive is closed at the end of this function.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw BundleFormatError("not a bundle: " + text);
    }
    std::unique_ptr<zip_t, ZipCloser> archive(
        zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) {
        // A failed open leaves the source with the caller, so it is freed here; after a successful
        // open the archive owns it and freeing it would be a double free.
        zip_source_free(source);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw BundleFormatError("not a bundle: " + text);
    }
    zip_error_fini(&error);

    std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        // A successful stat may still lack fields; the name and size are used below only when
        // their valid bits are set.
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
            (stat.valid & ZIP_STAT_NAME) == 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
            throw BundleFormatError("bundle entry " + std::to_string(i) + " cannot be read");
        }
        std::string name = stat.name;
        if (name.empty() || name.back() == '/') {
            continue;  // a folder
        }
        std::unique_ptr<zip_file_t, ZipFileCloser> file(
            zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(i), 0));
        if (!file) {
            throw BundleFormatError("bundle entry '" + name + "': " + zip_strerror(archive.get()));
        }
        // The size in the entry's header is the archive's word only: the content grows with
        // the bytes that really come out, so a header that claims gigabytes costs nothing
        // until they arrive (and the entry then ends early).
        std::vector<uint8_t> content;
        // The reservation is capped at the size of the whole archive: a 1 MB bundle whose entry
        // claims 4 GB reserves 1 MB, and the vector grows further only as data arrives.
        content.reserve(static_cast<size_t>(std::min<zip_uint64_t>(stat.size, bytes.size())));
        uint8_t chunk[64 * 1024];
        while (content.size() < stat.size) {
            // With full reads, an entry of 150000 bytes arrives as 65536, 65536 and 18928.
            const zip_uint64_t want =
                std::min<zip_uint64_t>(sizeof chunk, stat.size - content.size());
            const zip_int64_t n = zip_fread(file.get(), chunk, want);
            // Zero means the data ran out before the stated size; without this case the loop would
            // never end.
            if (n <= 0) {
                const char* why = n < 0 ? zip_file_strerror(file.get()) : "entry ends early";
                throw BundleFormatError("bundle entry '" + name + "': " + why);
            }
            content.insert(content.end(), chunk, chunk + n);
        }
        // The checksum is compared when the whole entry has been read.
        char probe = 0;
        if (zip_fread(file.get(), &probe, 1) < 0) {
            throw BundleFormatError("bundle entry '" + name +
                                    "': " + zip_file_strerror(file.get()));
        }
        entries.emplace_back(std::move(name), std::move(content));
    }
    return entries;
}

}  // namespace

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::span<const uint8_t> bytes) {
    if (bytes.empty()) {
        throw BundleFormatError("not a bundle: no bytes");
    }
    TextMap texts;
    SceneMap scenes;
    for (auto& [name, content] : ReadEntries(bytes)) {
        // A name without a slash becomes a text asset whatever its extension. Among equal names
        // emplace keeps the first.
        if (name.find('/') == std::string::npos) {
            texts.emplace(name, std::move(content));
            continue;
        }
        const std::string_view n = name;
        if (!n.starts_with(kScenePrefix) || !n.ends_with(kSceneSuffix)) {
            continue;  // an asset of another kind
        }
        // "scenes/Main.scene" has 17 characters, less 7 and 6 leaves the 4 of "Main". The
        // subtraction cannot wrap: the suffix starts with a dot and the prefix has none, so the
        // two cannot overlap in a name that passed the check above.
        const std::string sceneName(
            n.substr(kScenePrefix.size(), n.size() - kScenePrefix.size() - kSceneSuffix.size()));
        // Skips "scenes/.scene" and scenes in subfolders such as "scenes/a/b.scene".
        if (sceneName.empty() || sceneName.find('/') != std::string::npos) {
            continue;
        }
        SceneDescription scene;
        try {
            scene = ParseSceneText(
                std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
        } catch (const SceneFormatError& e) {
            throw BundleFormatError("bundle entry '" + name + "': " + e.what());
        }
        // Scenes are looked up by the name taken from the path, so a different name inside the
        // description would make the result disagree with the request.
        if (scene.name != sceneName) {
            throw BundleFormatError("bundle entry '" + name + "' holds the scene '" + scene.name +
                                    "'");
        }
        scenes.emplace(sceneName, std::move(scene));
    }

    auto bundle = std::make_shared<AssetBundle>(Key{}, std::move(texts), std::move(scenes));
    if (!bundle->scenes_.empty()) {
        // The source captures a weak pointer, so the callback neither keeps the bundle alive nor
        // touches one that is gone. Returning no value tells the caller that this bundle does not
        // offer the scene.
        std::weak_ptr<AssetBundle> weak = bundle;
        bundle->scene_source_ = SceneManager::AddSceneSource(
            [weak](const std::string& name) -> std::optional<SceneDescription> {
                const auto self = weak.lock();
                if (!self || !self->loaded_) {
                    return std::nullopt;
                }
                const auto found = self->scenes_.find(name);
                if (found == self->scenes_.end()) {
                    return std::nullopt;
                }
                return found->second;
            });
    }
    Loaded().push_back(bundle);
    return bundle;
}

std::vector<std::shared_ptr<AssetBundle>> AssetBundle::GetAllLoadedAssetBundles() {
    return Loaded();
}

void AssetBundle::UnloadAllAssetBundles(bool unloadAllLoadedObjects) {
    // Walks the copy that GetAllLoadedAssetBundles returns, because each Unload erases from the
    // real list and would invalidate its iterators.
    for (const auto& bundle : GetAllLoadedAssetBundles()) {
        bundle->Unload(unloadAllLoadedObjects);
    }
}

AssetBundle::AssetBundle(Key, TextMap texts, SceneMap scenes)
    : texts_(std::move(texts)), scenes_(std::move(scenes)) {}

AssetBundle::~AssetBundle() = default;

// Each successful call makes a new TextAsset, even for a name loaded before. An unloaded bundle
// and an unknown name both give nullptr.
std::shared_ptr<TextAsset> AssetBundle::LoadTextAsset(std::string_view name) {
    if (!loaded_) {
        return nullptr;
    }
    const auto found = texts_.find(name);
    if (found == texts_.end()) {
        return nullptr;
    }
    auto asset = std::make_shared<TextAsset>(found->first, found->second);
    // Drops references to assets already released, so repeated loads do not make the list grow
    // without bound.
    std::erase_if(handed_out_, [](const auto& w) { return w.expired(); });
    handed_out_.push_back(asset);
    return asset;
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : texts_) {
        names.push_back(name);
    }
    return names;
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
    std::vector<std::string> names;
    for (const auto& [name, scene] : scenes_) {
        // Rebuilds the archive path from the bare name: "Main" becomes "scenes/Main.scene".
        names.push_back(std::string(kScenePrefix) + name + std::string(kSceneSuffix));
    }
    return names;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (!loaded_) {
        return;
    }
    // Set before the cleanup, so a second or nested Unload returns at once and the bundle stops
    // offering assets and scenes.
    loaded_ = false;
    // An id of 0 means that no source was registered, as for a bundle without scenes. With no
    // current Engine the removal is skipped, and the callback's own checks make it yield nothing.
    if (scene_source_ != 0 && Engine::Current() != nullptr) {
        SceneManager::RemoveSceneSource(scene_source_);
    }
    scene_source_ = 0;
    // When false, assets already handed out keep their bytes and stay usable after the bundle is
    // gone from the list.
    if (unloadAllLoadedObjects) {
        for (const auto& weak : handed_out_) {
            if (const auto asset = weak.lock()) {
                asset->bytes_.clear();
                asset->bytes_.shrink_to_fit();
                asset->loaded_ = false;
            }
        }
    }
    handed_out_.clear();
    // Last: the list may hold the last reference to this bundle.
    auto& loaded = Loaded();
    // Compares raw pointers, since the list holds shared pointers and only `this` is at hand here.
    const auto self = std::find_if(loaded.begin(), loaded.end(),
                                   [this](const auto& b) { return b.get() == this; });
    if (self != loaded.end()) {
        const auto keep = *self;  // this bundle lives until the end of the call
        loaded.erase(self);
    }
}

}  // namespace platform
