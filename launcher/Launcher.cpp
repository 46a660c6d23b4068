#include "launcher/Launcher.h"

#include <algorithm>
#include <any>
#include <exception>
#include <new>
#include <utility>

#include "foundation/Format.h"
#include "launcher/LineSplit.h"
#include "platform/content/CodeLoader.h"
#include "platform/content/CodeLoaderSignature.h"
#include "platform/content/HttpRequest.h"
#include "platform/content/InputLimits.h"
#include "platform/content/TextEncoding.h"
#include "platform/content/UrlPath.h"
#include "platform/engine/Application.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Scenes.h"
#include "platform/os/Console.h"
#include "platform/os/Errors.h"
#include "platform/os/Files.h"
#include "platform/os/Parse.h"

using clientcore::FormatText;
using clientcore::Text;

using platform::Console;

namespace {

const platform::RegisterComponent<Launcher> kRegistered("Launcher");

constexpr const char* kRuntimeDll = "Code/Runtime.dll";

// A listed name must name a file in "Code/" itself: nothing absolute, no folder, no way up.
bool IsPlainFileName(std::string_view name) {
    const bool drive = name.size() >= 2 && name[1] == ':' &&
                       ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    return !drive && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

// The text before the first separator and the text after it up to the next separator (or the
// end); none when the text holds no separator. Whatever follows a second separator is ignored.
std::optional<std::pair<std::string, std::string>> FirstTwoParts(std::string_view text,
                                                                 char separator) {
    const size_t at = text.find(separator);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view rest = text.substr(at + 1);
    return std::pair(std::string(text.substr(0, at)),
                     std::string(rest.substr(0, rest.find(separator))));
}

// The URL of a file in the packaged data folder: `relative` joined under the folder, each
// component percent-encoded, so that the URL names that file and no other. A folder that is
// a URL already stays as it is; a local folder becomes a "file://" URL. Backslashes turn into
// '/' first.
std::string PackagedUrl(std::string_view packagedData, std::string_view relative) {
    std::string base(packagedData);
    std::string inside(relative);
    std::replace(base.begin(), base.end(), '\\', '/');
    std::replace(inside.begin(), inside.end(), '\\', '/');
    if (base.find("://") != std::string::npos) {
        return platform::Path::Join(base, platform::UrlPath::Encode(inside));
    }
    return platform::UrlPath::FileUrl(platform::Path::Join(base, inside));
}

void RefuseOutside(const std::string& shown, const std::string& folder) {
    Console::Error("Launcher: refused " + shown + ": its path leads outside " +
                   platform::Encoding::Printable(folder));
}

// Runs one step's work on a file; running out of memory ends that step with a console error,
// and the sequence goes on.
template <class Work>
void WithinMemory(const std::string& shown, Work&& work) {
    try {
        std::forward<Work>(work)();
    } catch (const std::bad_alloc&) {
        Console::Error("Launcher: " + shown +
                       ": out of memory while taking it in, so it is "
                       "skipped");
    }
}

// Releases a request however its task ends: done, failed in a callback, or stopped.
struct ReleaseRequest {
    std::shared_ptr<platform::HttpRequest> request;
    ~ReleaseRequest() { request->Release(); }
};

// Closes a bundle with every asset taken from it when the scope ends.
struct UnloadBundle {
    std::shared_ptr<platform::Bundle> bundle;
    ~UnloadBundle() { bundle->Close(true); }
};

}  // namespace

Launcher::Launcher() {
    TakeMessage("OnMsgFromJs", [this](const std::any& argument) {
        if (const auto* text = std::any_cast<std::string>(&argument)) {
            OnMsgFromJs(*text);
        } else {
            Console::Error("Launcher: OnMsgFromJs takes a text");
        }
    });
}

void Launcher::Start() {
    if (platform::Application::InEditor()) {
        platform::Scenes::Load("startup", platform::SceneLoad::Add);
        return;
    }
    RunSequence();
}

void Launcher::RunSequence() {
    if (!trust_notice_written_ && !platform::CodeSignature::TrustedKey()) {
        Console::Error(
            "Launcher: no trusted key is set, so downloaded code is loaded without a signature "
            "check");
    }
    trust_notice_written_ = true;
    StartTask(StartLauncher());
}

void Launcher::OnMsgFromJs(const std::string& strMsg) {
    Console::Info("OnMsgFromJs " + strMsg);
    const auto parts = FirstTwoParts(strMsg, '=');
    if (!parts) {
        return;
    }
    const auto& [key, value] = *parts;
    Console::Info("LoadFile " + key + " " + value);
    if (key != "dataVersion") {
        return;
    }
    int32_t version = 0;
    if (!platform::ParseInt32(value, version)) {
        return;
    }
    dataVersion = version;
    RunSequence();
}

Text Launcher::GetPlatformName() {
    using platform::Platform;
    switch (platform::Application::CurrentPlatform()) {
        case Platform::Windows:
        case Platform::WindowsEditor:
            return "Windows";
        case Platform::IPhone:
            return "iOS";
        case Platform::Android:
            return "Android";
        case Platform::Web:
            return "WebGL";
        case Platform::Linux:
        case Platform::LinuxEditor:
            return "Linux";
        default:
            return std::nullopt;
    }
}

std::string Launcher::GetDllMd5Name(const std::string& path) const {
    if (dataVersion == 0) {
        return path;
    }
    if (const auto found = versionInfos.find(path); found != versionInfos.end()) {
        return path + "_" + found->second;
    }
    return path + "_" + std::to_string(dataVersion);
}

// GCC 12 destroys some temporaries of a co_await expression twice, so each awaited task and
// callback below is a named local first.

platform::Task Launcher::StartLauncher() {
    platform::Task code = LoadDll();
    co_await std::move(code);
    platform::Task scene = LoadScene();
    co_await std::move(scene);
    platform::Scenes::Load("startup", platform::SceneLoad::Add);
}

platform::Task Launcher::LoadDll() {
    std::optional<std::vector<std::string>> names;
    FileCallback readList = [&names](const FileContent& content) {
        names = SplitLines(platform::Encoding::DecodeDefault(content.bytes));
    };
    platform::Task list = LoadFile("Code/" + std::string(AotNamesFilename), true, readList);
    co_await std::move(list);
    if (!names) {
        Console::Error("Launcher: the list Code/" + std::string(AotNamesFilename) +
                       " could not be read, so no metadata is registered");
    } else {
        for (const std::string& line : *names) {
            if (platform::Encoding::Utf16Length(line) < 2) {
                continue;
            }
            if (!IsPlainFileName(line)) {
                Console::Error("Launcher: refused the listed name '" +
                               platform::Encoding::Printable(line) +
                               "': the list holds plain file names only");
                continue;
            }
            const std::string path = "Code/" + line;
            FileCallback registerMetadata = [path](const FileContent& content) {
                if (CodeIsTrusted(path, content)) {
                    // The result code is not acted on: a module without its metadata still
                    // loads, and the logic that needs it reports what is missing.
                    platform::CodeLoader::AddSupplementaryMetadata(
                        content.bytes, platform::MetadataMerge::Superset);
                }
            };
            platform::Task metadata = LoadFile(path, true, registerMetadata);
            co_await std::move(metadata);
        }
    }
    FileCallback loadModule = [](const FileContent& content) {
        if (!CodeIsTrusted(kRuntimeDll, content)) {
            return;
        }
        try {
            platform::CodeLoader::OpenModule(content.bytes, "Runtime.dll");
        } catch (const std::exception& e) {
            Console::Error(std::string("Launcher: ") + kRuntimeDll + " did not load: " + e.what());
        }
    };
    platform::Task runtime = LoadFile(kRuntimeDll, true, loadModule);
    co_await std::move(runtime);
}

// Not a coroutine, as LoadText: the bundle's lazy task is handed on.
platform::Task Launcher::LoadScene() {
    return LoadBundle("Scenes/startup", BundleCallback{});
}

bool Launcher::CodeIsTrusted(const std::string& fileLocalPath, const FileContent& content) {
    const auto key = platform::CodeSignature::TrustedKey();
    if (!key) {
        return true;
    }
    if (!content.signature) {
        Console::Error("Launcher: refused " + fileLocalPath + ": its bundle holds no signature " +
                       platform::Path::LastPart(fileLocalPath) + ".sig");
        return false;
    }
    if (!platform::CodeSignature::Verify(content.bytes, *content.signature, *key)) {
        Console::Error("Launcher: refused " + fileLocalPath +
                       ": its signature does not match the trusted key");
        return false;
    }
    return true;
}

platform::Task Launcher::Lookup(std::string fileLocalPath, bool announce, BytesCallback found) {
    using namespace platform;
    const std::string shown = Encoding::Printable(fileLocalPath);
    const std::string lower = LowerAscii(fileLocalPath);
    const Text folder = GetPlatformName();
    if (!folder) {
        Console::Error(std::string("Launcher: no platform folder for ") +
                       ToText(Application::CurrentPlatform()) + ", so " + shown +
                       " is not looked up");
        co_return;
    }

    const std::string localRoot = Path::Join(
        Path::Join(Application::PersistentDataFolder(), "Hotfix3/AssetBundles"), *folder);
    const auto local = Path::JoinInside(localRoot, lower);
    if (!local) {
        RefuseOutside(shown, localRoot);
        co_return;
    }
    if (File::Exists(*local)) {
        WithinMemory(shown, [&] {
            std::vector<uint8_t> bytes;
            try {
                bytes = File::ReadBytes(*local, InputLimits::fileBytes);
            } catch (const IOError& e) {
                Console::Error("Launcher: the local copy of " + shown +
                               " cannot be read: " + Encoding::Printable(e.what()));
                return;
            }
            if (found) {
                found(bytes);
            }
        });
        co_return;
    }

    const std::string packagedName = GetDllMd5Name(lower);
    const std::string packagedRoot =
        Path::Join(Path::Join(Application::PackagedDataFolder(), "AssetBundles"), *folder);
    if (!Path::JoinInside(packagedRoot, packagedName)) {
        RefuseOutside(shown, packagedRoot);
        co_return;
    }
    const std::string url =
        PackagedUrl(Application::PackagedDataFolder(),
                    Path::Join(Path::Join("AssetBundles", *folder), packagedName));
    if (announce) {
        Console::Info(
            FormatText("Load Bundle By Url {0}. {1}", {Encoding::Printable(packagedName), url}));
    }
    const ReleaseRequest release{HttpRequest::Get(url)};
    platform::HttpCompletion completion = release.request->Completion();
    co_await completion;
    if (release.request->result() != HttpResult::Success) {
        const std::string error = Encoding::Printable(release.request->error());
        if (release.request->exceededLimit()) {
            Console::Error("Launcher: " + shown + ": " + error);
        } else {
            Console::Info(error);
        }
    } else if (found) {
        WithinMemory(shown, [&] {
            std::vector<uint8_t> body = release.request->TakeBody();
            found(body);
        });
    }
}

platform::Task Launcher::LoadBundle(std::string fileLocalPath, BundleCallback onLoad) {
    BytesCallback open = [&](std::vector<uint8_t>& bytes) {
        std::shared_ptr<platform::Bundle> bundle;
        try {
            bundle = platform::Bundle::Open(std::move(bytes));  // the bundle keeps them
        } catch (const platform::BundleFormatError& e) {
            Console::Error("Launcher: " + platform::Encoding::Printable(fileLocalPath) +
                           " is no bundle: " + e.what());
            return;
        } catch (const platform::IOError& e) {
            Console::Error("Launcher: " + platform::Encoding::Printable(fileLocalPath) + ": " +
                           e.what());
            return;
        }
        if (onLoad) {
            onLoad(bundle);
        }
    };
    platform::Task lookup = Lookup(fileLocalPath, false, open);
    co_await std::move(lookup);
}

// Not a coroutine: the lookup's own lazy task is handed on, and the arguments move into its
// frame, so it runs the same steps in the same frames when awaited.
platform::Task Launcher::LoadText(std::string fileLocalPath, BytesCallback onLoad) {
    return Lookup(std::move(fileLocalPath), true, std::move(onLoad));
}

platform::Task Launcher::LoadFile(std::string fileLocalPath, bool isBundle, FileCallback onLoad) {
    if (!onLoad) {
        throw platform::ArgumentError("LoadFile needs a callback");
    }
    if (!isBundle) {
        BytesCallback hand = [&](std::vector<uint8_t>& bytes) {
            onLoad(FileContent{std::move(bytes), std::nullopt});
        };
        platform::Task text = LoadText(fileLocalPath, hand);
        co_await std::move(text);
        co_return;
    }
    BundleCallback takeAsset = [&](const std::shared_ptr<platform::Bundle>& bundle) {
        // The name as the caller wrote it: the lookup's lower-casing does not touch it.
        const std::string name = platform::Path::LastPart(fileLocalPath);
        std::shared_ptr<platform::TextAsset> asset;
        std::shared_ptr<platform::TextAsset> signature;
        try {
            asset = bundle->TextAssetNamed(name);
            if (asset) {
                signature = bundle->TextAssetNamed(name + ".sig");
            }
        } catch (const platform::IOError& e) {
            const UnloadBundle unload{bundle};  // nothing in it can be used
            Console::Error("Launcher: " + platform::Encoding::Printable(fileLocalPath) + ": " +
                           e.what());
            return;
        }
        if (!asset) {
            Console::Error("LoadFile Error: " + platform::Encoding::Printable(name));
            return;  // the bundle stays loaded
        }
        FileContent content{asset->bytes(), std::nullopt};
        if (signature) {
            content.signature = signature->bytes();
        }
        const UnloadBundle unload{bundle};
        onLoad(content);
    };
    platform::Task bundle = LoadBundle(fileLocalPath, takeAsset);
    co_await std::move(bundle);
}

platform::Task Launcher::LoadDllVersion() {
    FileCallback readTable = [this](const FileContent& content) {
        for (const std::string& line :
             SplitLines(platform::Encoding::DecodeDefault(content.bytes))) {
            auto parts = FirstTwoParts(line, '|');
            if (!parts) {
                continue;  // no "|": no entry (the empty last line among them)
            }
            // A repeated key keeps its first suffix.
            versionInfos.emplace(std::move(parts->first), std::move(parts->second));
        }
    };
    platform::Task table = LoadFile("dllversions", false, readTable);
    co_await std::move(table);
}
