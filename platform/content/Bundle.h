#pragma once
// Bundles: zip archives opened from bytes in memory (libzip). Layout of the archive:
//   <name>                 a text asset (an entry at the top level): its bytes, by exact name
//   scenes/<name>.scene    a scene in the text form of platform/content/BundleScene.h
// Entries in other folders are assets of kinds the core does not read; asking for one as a
// text asset finds none.
//
// Opening reads the archive's directory and parses its scenes; a text asset is inflated only
// when it is asked for, and only up to InputLimits::bundleEntryBytes, so an entry that claims
// or inflates to more costs no more than the bound. The bundle keeps the archive's bytes while
// it is open.
//
// A bundle stays open (held by the list of open bundles) until it is closed, and while it is
// open its scenes can be loaded by name through Scenes::Load. Closing `withTakenAssets` also
// empties every text asset taken from it. A bundle belongs to the engine that was current when
// it was opened; close bundles before that engine goes.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/SceneDescription.h"
#include "platform/os/Errors.h"

namespace platform {

// Bytes that are no bundle: not a zip archive, a damaged one, or a scene that does not parse.
class BundleFormatError : public IOError {
public:
    using IOError::IOError;
};

// A text asset taken from a bundle.
class TextAsset {
public:
    TextAsset(std::string name, std::vector<uint8_t> bytes)
        : name_(std::move(name)), bytes_(std::move(bytes)) {}
    const std::string& name() const { return name_; }
    // Empty once its bundle was closed with the assets taken from it.
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    // False once its bundle was closed with the assets taken from it.
    bool StillHeld() const { return held_; }

private:
    friend class Bundle;
    std::string name_;
    std::vector<uint8_t> bytes_;
    bool held_ = true;
};

class Bundle {
    struct Key {};
    struct Archive;
    // Text asset name -> its entry in the archive.
    using TextMap = std::map<std::string, uint64_t, std::less<>>;
    using SceneMap = std::map<std::string, SceneDescription, std::less<>>;

public:
    // Opens a bundle from its bytes (copied, or taken over when moved in) and adds it to the
    // open bundles. BundleFormatError with the reason when the bytes are no bundle;
    // InputLimitError when a scene entry is larger than the entry bound.
    static std::shared_ptr<Bundle> Open(std::span<const uint8_t> bytes);
    static std::shared_ptr<Bundle> Open(std::vector<uint8_t>&& bytes);
    // The open bundles, in the order they were opened.
    static std::vector<std::shared_ptr<Bundle>> OpenBundles();
    static void CloseAll(bool withTakenAssets);

    Bundle(Key, std::unique_ptr<Archive> archive, TextMap texts, SceneMap scenes);
    ~Bundle();
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    // The text asset of that exact name, inflated now, or nullptr when the bundle has none (or
    // is closed). An entry larger than the entry bound raises InputLimitError; an entry that
    // does not inflate or fails its checksum raises BundleFormatError.
    std::shared_ptr<TextAsset> TextAssetNamed(std::string_view name);
    // Names of the text assets and of the scenes, sorted.
    std::vector<std::string> TextAssetNames() const;
    std::vector<std::string> SceneNames() const;

    // Removes the bundle from the open bundles and its scenes from the scene sources; with
    // `withTakenAssets` every text asset taken from it is emptied. Idempotent.
    void Close(bool withTakenAssets);
    bool IsOpen() const { return open_; }

private:
    std::unique_ptr<Archive> archive_;
    TextMap texts_;
    SceneMap scenes_;
    std::vector<std::weak_ptr<TextAsset>> handed_out_;
    int scene_source_ = 0;
    bool open_ = true;
};

}  // namespace platform
