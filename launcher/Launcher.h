#pragma once
// `Launcher`: the component of the first scene that boots the client. Outside the authoring
// editor its start-up sequence brings the game's code in, strictly one step after another:
//   1. the list "Code/AOTAssemblyNames", and the supplementary metadata of each listed module
//      in list order (names of fewer than 2 characters skipped);
//   2. the downloaded game logic "Code/Runtime.dll";
//   3. the bundle "Scenes/startup", which stays loaded;
//   4. the scene "startup", added beside the open scenes.
// Inside the editor it only adds the scene "startup". The host message `OnMsgFromJs` with
// "dataVersion=<n>" sets `dataVersion` and runs one more sequence at once, beside any sequence
// still running (they interleave only at their waits).
//
// Every file comes through one lookup (LoadBundle / LoadText): the copy in the downloaded-data
// folder "<persistent data>/Hotfix3/AssetBundles/<platform folder>/<lower-cased path>" wins;
// otherwise the packaged copy is fetched from the URL "<packaged data>/AssetBundles/<platform
// folder>/<lower-cased path with its version suffix>". The launcher writes only to the
// engine's console.
//
// Safe forms:
// - a listed name that is absolute or holds a path separator or ".." is refused with a
//   console error and not looked up: the list holds plain file names;
// - code (each listed metadata file and "Code/Runtime.dll") is checked against the trusted
//   public key that the host sets (platform::CodeSignature): the bundle must hold the
//   Ed25519 signature "<name>.sig" beside the asset "<name>"; code whose signature is missing
//   or wrong is refused with a console error. Without a trusted key the launcher says so once
//   when its first sequence starts and loads without the check.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/Text.h"
#include "launcher/LauncherProxy.h"
#include "platform/content/Bundle.h"
#include "platform/engine/Component.h"
#include "platform/engine/Task.h"

class Launcher : public platform::Component {
public:
    // What LoadFile hands over: the file's content and, for a file taken from a bundle, the
    // bytes of the bundle's signature asset "<name>.sig" when it holds one.
    struct FileContent {
        std::vector<uint8_t> bytes;
        std::optional<std::vector<uint8_t>> signature;
    };
    using BundleCallback = std::function<void(const std::shared_ptr<platform::Bundle>&)>;
    // The bytes are the lookup's own and no longer needed by it: a callback may take them over.
    using BytesCallback = std::function<void(std::vector<uint8_t>&)>;
    using FileCallback = std::function<void(const FileContent&)>;

    // The list of ahead-of-time modules is read from "Code/" + AotNamesFilename.
    static constexpr std::string_view AotNamesFilename = "AOTAssemblyNames";
    // Data version of the packaged files; 0 means none. One value for the process.
    static inline int32_t dataVersion = 0;

    Launcher();

    // The host message; delivered by name ("OnMsgFromJs") to the launcher's object.
    void OnMsgFromJs(const std::string& strMsg);

    // The platform folder name: "Windows", "iOS", "Android", "WebGL", "Linux"; none for
    // macOS. Asks the platform afresh at every call.
    static clientcore::Text GetPlatformName();
    // The packaged name of a path: the path, "_" and the suffix of `versionInfos` or else
    // `dataVersion`; the path unchanged while `dataVersion` is 0.
    std::string GetDllMd5Name(const std::string& path) const;

protected:
    void Start();

private:
    // The engine's first-frame notice starts the sequence.
    void OnFirstFrame() override { Start(); }

    friend class LauncherTestAccess;

    LauncherProxy launcherProxy;
    std::unordered_map<std::string, std::string> versionInfos;
    bool trust_notice_written_ = false;

    platform::Task StartLauncher();
    platform::Task LoadDll();
    platform::Task LoadScene();

    platform::Task LoadBundle(std::string fileLocalPath, BundleCallback onLoad);
    platform::Task LoadText(std::string fileLocalPath, BytesCallback onLoad);
    platform::Task LoadFile(std::string fileLocalPath, bool isBundle, FileCallback onLoad);
    platform::Task LoadDllVersion();

    // The lookup behind LoadBundle and LoadText: hands the bytes found to `found`; with
    // `announce` the packaged fetch is written to the console first.
    platform::Task Lookup(std::string fileLocalPath, bool announce, BytesCallback found);
    // Starts one start-up sequence on this component.
    void RunSequence();
    // Whether the code file's signature lets it run; a console error when it does not.
    static bool CodeIsTrusted(const std::string& fileLocalPath, const FileContent& content);
};
