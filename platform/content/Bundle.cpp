/*
 * Opens zip archives held in memory and serves their text assets and scenes. Open checks the
 * archive, indexes top-level entries as texts, parses the scene entries at once, and then
 * registers a scene source and adds the bundle to a process-wide list. Texts are inflated through
 * ReadEntry on request, from the archive kept for that purpose. Close undoes the registration,
 * frees the archive and drops the list's reference, which may be the last one.
 */
#include "platform/content/Bundle.h"

#include <zip.h>

#include <algorithm>
#include <set>
#include <utility>

#include "platform/content/BundleScene.h"
#include "platform/content/InputLimits.h"
#include "platform/content/TextEncoding.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Scenes.h"

namespace platform {
namespace {

constexpr std::string_view kScenePrefix = "scenes/";
constexpr std::string_view kSceneSuffix = ".scene";

// The shared pointers in this list keep a bundle alive after its opener lets go of it. A
// function-local static is built on first use, so static initialisation order does not matter.
std::vector<std::shared_ptr<Bundle>>& OpenList() {
    static std::vector<std::shared_ptr<Bundle>> loaded;
    return loaded;
}

struct ZipCloser {
    // zip_discard frees the archive without trying to write changes, which suits one opened
    // read-only.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipCloser>;

[[noreturn]] void FailEntry(std::string_view name, std::string_view why) {
    throw BundleFormatError("bundle entry '" + Encoding::Printable(name) +
                            "': " + std::string(why));
}

// The archive read from the bytes (which must outlive it), or none with libzip's error code.
ZipArchive OpenArchive(std::span<const uint8_t> bytes, int flags, zip_error_t& error) {
    // The 0 tells libzip not to free the buffer; it stays with the caller.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        return nullptr;
    }
    ZipArchive archive(zip_open_from_source(source, flags | ZIP_RDONLY, &error));
    if (!archive) {
        // libzip takes over the source only when the open succeeds, so after a failure it must be
        // freed here.
        zip_source_free(source);
    }
    return archive;
}

// libzip refuses an archive whose entries share a name without saying which: look for it.
std::string DuplicateName(std::span<const uint8_t> bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // Opened without ZIP_CHECKCONS, unlike the attempt that failed, so that the entries can be
    // listed despite the shared name.
    const ZipArchive archive = OpenArchive(bytes, 0, error);
    zip_error_fini(&error);
    if (!archive) {
        return {};
    }
    std::set<std::string, std::less<>> seen;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
        // emplace reports false for a name already seen: with entries a, b, a the third one
        // returns "a". An empty result means the name could not be found, and the caller words its
        // message accordingly.
        if (name != nullptr && !seen.emplace(name).second) {
            return name;
        }
    }
    return {};
}

ZipArchive OpenBundleArchive(std::span<const uint8_t> bytes) {
    zip_error_t error;
    zip_error_init(&error);
    ZipArchive archive = OpenArchive(bytes, ZIP_CHECKCONS, error);
    if (archive) {
        zip_error_fini(&error);
        return archive;
    }
    const bool duplicate = zip_error_code_zip(&error) == ZIP_ER_EXISTS;
    // Copied because the text returned by libzip belongs to the error object, which is finished on
    // the next line.
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    if (duplicate) {
        const std::string name = DuplicateName(bytes);
        throw BundleFormatError(name.empty()
                                    ? std::string("not a bundle: two of its entries have one name")
                                    : "not a bundle: two of its entries are named '" +
                                          Encoding::Printable(name) + "'");
    }
    throw BundleFormatError("not a bundle: " + text);
}

// Inflates one entry, never past `limit` bytes. The size in the entry's header is the
// archive's word only: the content grows with the bytes that really come out, so a header
// that claims gigabytes costs nothing until they arrive.
std::vector<uint8_t> ReadEntry(zip_t* archive, zip_uint64_t index, std::string_view name,
                               size_t limit, size_t archiveSize) {
    zip_stat_t stat;
    if (zip_stat_index(archive, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
        FailEntry(name, "its size cannot be read");
    }
    // Tested on the stated size before anything is inflated; the loop below never reads beyond
    // that size, so the limit holds for the content too.
    if (stat.size > limit) {
        throw InputLimitError("the bundle entry '" + Encoding::Printable(name) + "'", limit);
    }
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, index, 0));
    if (!file) {
        FailEntry(name, zip_strerror(archive));
    }
    std::vector<uint8_t> content;
    // Reserves no more than the archive's own size: in a 10 KB archive, an entry that claims 5 MB
    // reserves 10 KB, and the vector grows from there if the data really comes.
    content.reserve(static_cast<size_t>(std::min<zip_uint64_t>(stat.size, archiveSize)));
    uint8_t chunk[64 * 1024];
    while (content.size() < stat.size) {
        // Asks for at most what is left, so the content cannot overshoot the stated size. An entry
        // of 150000 bytes takes requests of 65536, 65536 and 18928 when each is filled; shorter
        // reads just add rounds.
        const zip_uint64_t want = std::min<zip_uint64_t>(sizeof chunk, stat.size - content.size());
        const zip_int64_t n = zip_fread(file.get(), chunk, want);
        if (n <= 0) {
            FailEntry(name, n < 0 ? zip_file_strerror(file.get()) : "entry ends early");
        }
        content.insert(content.end(), chunk, chunk + n);
    }
    // The checksum is compared when the whole entry has been read.
    char probe = 0;
    // The loop stops at the stated size without having met the end of the stream. This extra read
    // reaches it and makes libzip report a checksum mismatch as a negative result.
    if (zip_fread(file.get(), &probe, 1) < 0) {
        FailEntry(name, zip_file_strerror(file.get()));
    }
    return content;
}

}  // namespace

// The archive and the bytes it reads from; both go when the bundle is closed.
struct Bundle::Archive {
    explicit Archive(std::vector<uint8_t> b) : bytes(std::move(b)), zip(OpenBundleArchive(bytes)) {}
    // Must stay declared before zip: members are built in this order and destroyed in reverse, so
    // the archive opens on filled bytes and is gone before they are freed.
    std::vector<uint8_t> bytes;
    ZipArchive zip;
};

std::shared_ptr<Bundle> Bundle::Open(std::span<const uint8_t> bytes) {
    return Open(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// Nothing is registered until the whole archive has been read, so an exception on the way leaves
// the open list and the scene sources as they were.
std::shared_ptr<Bundle> Bundle::Open(std::vector<uint8_t>&& bytes) {
    if (bytes.empty()) {
        throw BundleFormatError("not a bundle: no bytes");
    }
    auto archive = std::make_unique<Archive>(std::move(bytes));
    zip_t* zip = archive->zip.get();
    const size_t entryLimit = InputLimits::bundleEntryBytes;
    TextMap texts;
    SceneMap scenes;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* entryName = zip_get_name(zip, index, 0);
        if (entryName == nullptr) {
            throw BundleFormatError("bundle entry " + std::to_string(i) + " has no readable name");
        }
        const std::string_view n = entryName;
        if (n.empty() || n.back() == '/') {
            continue;  // a folder
        }
        if (n.find('/') == std::string_view::npos) {
            // Stores the entry's index, not its content; TextAssetNamed inflates it later.
            texts.emplace(n, index);
            continue;
        }
        if (!n.starts_with(kScenePrefix) || !n.ends_with(kSceneSuffix)) {
            continue;  // an asset of another kind
        }
        // "scenes/intro.scene" has 18 characters; less 7 and 6 that leaves 5, "intro". Prefix and
        // suffix cannot overlap, so the subtraction does not wrap; "scenes/.scene" gives an empty
        // name and is skipped below.
        const std::string sceneName(
            n.substr(kScenePrefix.size(), n.size() - kScenePrefix.size() - kSceneSuffix.size()));
        if (sceneName.empty() || sceneName.find('/') != std::string::npos) {
            continue;
        }
        const std::vector<uint8_t> content =
            ReadEntry(zip, index, n, entryLimit, archive->bytes.size());
        SceneDescription scene;
        try {
            scene = ParseSceneText(
                std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
        } catch (const SceneFormatError& e) {
            FailEntry(n, e.what());
        }
        // Scenes are looked up by the name taken from the entry, so the name inside the text has
        // to agree with it.
        if (scene.name != sceneName) {
            FailEntry(n, "holds the scene '" + Encoding::Printable(scene.name) + "'");
        }
        scenes.emplace(sceneName, std::move(scene));
    }

    auto bundle =
        std::make_shared<Bundle>(Key{}, std::move(archive), std::move(texts), std::move(scenes));
    if (!bundle->scenes_.empty()) {
        // A weak pointer, because a shared one held by the scene source would keep the bundle
        // alive for as long as the source is registered.
        std::weak_ptr<Bundle> weak = bundle;
        bundle->scene_source_ =
            Scenes::AddSource([weak](const std::string& name) -> std::optional<SceneDescription> {
                const auto self = weak.lock();
                if (!self || !self->open_) {
                    return std::nullopt;
                }
                const auto found = self->scenes_.find(name);
                if (found == self->scenes_.end()) {
                    return std::nullopt;
                }
                // Returns a copy, so the same scene can be loaded again.
                return found->second;
            });
    }
    OpenList().push_back(bundle);
    return bundle;
}

std::vector<std::shared_ptr<Bundle>> Bundle::OpenBundles() {
    return OpenList();
}

void Bundle::CloseAll(bool withTakenAssets) {
    // Walks the copy that OpenBundles returns, since Close erases from the real list and would
    // invalidate the loop's iterators.
    for (const auto& bundle : OpenBundles()) {
        bundle->Close(withTakenAssets);
    }
}

Bundle::Bundle(Key, std::unique_ptr<Archive> archive, TextMap texts, SceneMap scenes)
    : archive_(std::move(archive)), texts_(std::move(texts)), scenes_(std::move(scenes)) {}

// Defined here, where Archive is a complete type, as the unique_ptr to it requires.
Bundle::~Bundle() = default;

// Each call inflates the entry anew and returns a separate asset; nothing is cached.
std::shared_ptr<TextAsset> Bundle::TextAssetNamed(std::string_view name) {
    if (!open_) {
        return nullptr;
    }
    const auto found = texts_.find(name);
    if (found == texts_.end()) {
        return nullptr;
    }
    auto asset = std::make_shared<TextAsset>(
        found->first, ReadEntry(archive_->zip.get(), found->second, found->first,
                                InputLimits::bundleEntryBytes, archive_->bytes.size()));
    // Drops references to assets nobody holds any more, so that repeated requests do not make the
    // list grow without end.
    std::erase_if(handed_out_, [](const auto& w) { return w.expired(); });
    handed_out_.push_back(asset);
    return asset;
}

std::vector<std::string> Bundle::TextAssetNames() const {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : texts_) {
        names.push_back(name);
    }
    return names;
}

// Gives full entry paths such as "scenes/intro.scene", whereas the scene source answers to the
// bare "intro".
std::vector<std::string> Bundle::SceneNames() const {
    std::vector<std::string> names;
    for (const auto& [name, scene] : scenes_) {
        names.push_back(std::string(kScenePrefix) + name + std::string(kSceneSuffix));
    }
    return names;
}

void Bundle::Close(bool withTakenAssets) {
    if (!open_) {
        return;
    }
    // Set first, so a nested Close returns at once and the scene source finds nothing from here
    // on.
    open_ = false;
    // Without a current engine there is no source to remove; 0 means that the bundle had no scenes
    // to register.
    if (scene_source_ != 0 && Engine::Current() != nullptr) {
        Scenes::RemoveSource(scene_source_);
    }
    scene_source_ = 0;
    if (withTakenAssets) {
        for (const auto& weak : handed_out_) {
            if (const auto asset = weak.lock()) {
                asset->bytes_.clear();
                // clear() alone keeps the capacity; this asks for the memory back while the asset
                // object stays valid for its holders.
                asset->bytes_.shrink_to_fit();
                asset->held_ = false;
            }
        }
    }
    handed_out_.clear();
    archive_.reset();
    // Last: the list may hold the last reference to this bundle.
    auto& loaded = OpenList();
    const auto self = std::find_if(loaded.begin(), loaded.end(),
                                   [this](const auto& b) { return b.get() == this; });
    if (self != loaded.end()) {
        const auto keep = *self;  // this bundle lives until the end of the call
        loaded.erase(self);
    }
}

}  // namespace platform
