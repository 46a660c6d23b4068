// The `client` host: sets the application queries and the settings from its options, makes
// the engine, loads the first scene (the Launcher and the host's message relay) and runs
// frames until the downloaded logic quits, the time limit passes or SIGINT/SIGTERM arrives.
// Host text messages for the launcher come from standard input, one per line, and from
// --host-message options (delivered in the first frame, in order, before any input line).

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/HostMessageRelay.h"
#include "net/KeyFile.h"
#include "platform/content/Bundle.h"
#include "platform/content/CodeLoaderSignature.h"
#include "platform/content/HostMessages.h"
#include "platform/content/InputLimits.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Scenes.h"
#include "platform/os/Files.h"

namespace {

// Parse repeats these option names by hand, so a new option has to be added both here and there.
constexpr const char* kUsage =
    "usage: client [options]\n"
    "  --platform NAME         platform kind (WindowsEditor, Windows, MacEditor, Mac, "
    "LinuxEditor, Linux, Android, IPhone, Web)\n"
    "  --editor                run as inside the authoring editor\n"
    "  --persistent-data DIR   folder for downloaded data and logs\n"
    "  --packaged-data DIR     read-only data packaged with the application (a folder or a "
    "URL)\n"
    "  --data DIR              the application's data folder\n"
    "  --fps N                 target frame rate (default 60)\n"
    "  --seconds N             stop after N seconds (default 0: when the logic quits)\n"
    "  --key-file PATH         the connections' key file\n"
    "  --trusted-key FILE      public key (64 hex digits) that downloaded code must be signed "
    "with\n"
    "  --host-message TEXT     a host message for the launcher (repeatable)\n";

// Holds just the values main uses itself; Parse applies the other options directly to the
// application, the key file and the signature check.
struct Options {
    double fps = 60;
    int seconds = 0;
    std::vector<std::string> hostMessages;
};

// The whole text must be a number: empty text leaves end at the start, and "60x" leaves it at the
// 'x', so both are refused. The output may be overwritten even when the result is false.
bool ParseNumber(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0';
}

// Folders become absolute, so that the file URLs made from them are well-formed; a URL stays.
std::string Absolute(const char* path) {
    if (std::string_view(path).find("://") != std::string_view::npos) {
        return path;
    }
    std::error_code ec;
    // The error_code overload reports failure without throwing, and the path is then kept as it
    // was written. Normalizing works on the text alone, so "a/../b" becomes "b" under the current
    // folder without following links.
    const auto absolute = std::filesystem::absolute(path, ec);
    return ec ? std::string(path) : absolute.lexically_normal().generic_string();
}

// The key is installed only after the file was read within its size limit and parsed. A failure of
// either kind prints a message and returns false, which makes Parse fail, so the run does not go
// on without the requested key.
bool SetTrustedKey(const char* file) {
    try {
        const auto bytes = platform::File::ReadBytes(file, platform::InputLimits::trustedKeyBytes);
        platform::CodeSignature::PublicKey key{};
        if (!platform::CodeSignature::ParseKey(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), key)) {
            std::fprintf(stderr, "client: %s holds no key of 64 hexadecimal digits\n", file);
            return false;
        }
        platform::CodeSignature::SetTrustedKey(key);
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "client: %s\n", e.what());
        return false;
    }
}

// False, with a message, when the options are not understood.
bool Parse(int argc, char** argv, Options& options) {
    // Options take effect as they are met, so those before a bad one are already applied when this
    // returns false.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Moves i on to the value, so afterwards argv[i - 1] is the option's name. For "--fps 30"
        // at index 1, i becomes 2 and the result is "30". At the end of the arguments i stays put
        // and the result is null.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--editor") {
            platform::Application::SetEditor(true);
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            // Help takes the same way out as a bad option: main prints the usage and returns 2.
            return false;
        }
        // Names are checked before a value is taken, so a mistyped last option is reported as
        // unknown and not as lacking its value.
        if (arg != "--platform" && arg != "--persistent-data" && arg != "--packaged-data" &&
            arg != "--data" && arg != "--fps" && arg != "--seconds" && arg != "--key-file" &&
            arg != "--trusted-key" && arg != "--host-message") {
            std::fprintf(stderr, "client: unknown option %s\n", argv[i]);
            return false;
        }
        const char* v = value();
        if (v == nullptr) {
            std::fprintf(stderr, "client: %s needs a value\n", argv[i]);
            return false;
        }
        double number = 0;
        if (arg == "--platform") {
            platform::Platform kind;
            if (!platform::ParsePlatform(v, kind)) {
                std::fprintf(stderr, "client: unknown platform %s\n", v);
                return false;
            }
            platform::Application::SetPlatform(kind);
        } else if (arg == "--persistent-data") {
            platform::Application::SetPersistentDataFolder(Absolute(v));
        } else if (arg == "--packaged-data") {
            platform::Application::SetPackagedDataFolder(Absolute(v));
        } else if (arg == "--data") {
            platform::Application::SetApplicationDataFolder(Absolute(v));
        } else if (arg == "--key-file") {
            KeyFile::SetPath(v);
        } else if (arg == "--trusted-key") {
            if (!SetTrustedKey(v)) {
                return false;
            }
        } else if (arg == "--host-message") {
            options.hostMessages.emplace_back(v);
        } else if (arg == "--fps" && ParseNumber(v, number) && number > 0) {
            options.fps = number;
        } else if (arg == "--seconds" && ParseNumber(v, number) && number >= 0 && number <= 86400) {
            options.seconds = static_cast<int>(number);
        } else {
            std::fprintf(stderr, "client: bad option %s %s\n", argv[i - 1], v);
            return false;
        }
    }
    return true;
}

// A signal handler may do very little, so it only sets the atomic flag; the relay sees it in its
// next Update and asks the engine to quit there.
void OnStopSignal(int) {
    HostMessageRelay::stopRequested = true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    try {
        // These names must match the "Launcher" object in the scene made below and the message
        // name the Launcher component registers.
        platform::HostMessages messages("Launcher", "OnMsgFromJs");
        // Posting these before reading starts is what keeps them ahead of the input lines.
        for (auto& text : options.hostMessages) {
            messages.Post(std::move(text));
        }
        messages.StartReading(STDIN_FILENO);
        HostMessageRelay::messages = &messages;

        int code = 0;
        {
            // The inner block destroys the engine, and with it the relay's scene, while messages
            // still exists and the relay's pointer to it is valid.
            platform::Engine engine;
            // The inner lists name component types, which must equal the names given to
            // RegisterComponent.
            platform::Scenes::Make({"first",
                                    {{"Launcher", -1, true, {"Launcher"}},
                                     {"HostMessages", -1, true, {"HostMessageRelay"}}}});
            code = engine.Run(options.fps, options.seconds);
            // A quit by the logic or by a signal sets quitRequested, so this line is printed only
            // when the run ended without one, as at the time limit.
            if (!engine.quitRequested()) {
                std::printf("client: stopped after %d s\n", options.seconds);
            }
            // Bundles belong to this engine: close them before it goes.
            platform::Bundle::CloseAll(true);
        }
        // The static pointer would otherwise outlive the local object it points to.
        HostMessageRelay::messages = nullptr;
        return code;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "client: %s\n", e.what());
        return 1;
    }
}
