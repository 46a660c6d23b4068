// The `client` host: sets the application queries from its options, makes the engine, loads
// the first scene (a Coroutine_Runner and the demo component) and runs frames until the scene
// quits.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "host/ClientDemo.h"
#include "platform/Application.h"
#include "platform/Engine.h"
#include "platform/SceneManager.h"

namespace {

constexpr const char* kUsage =
    "usage: client [options]\n"
    "  --platform NAME         platform kind (Android, IPhonePlayer, WebGLPlayer, LinuxPlayer, "
    "...)\n"
    "  --editor                run as inside the authoring editor\n"
    "  --persistent-data DIR   folder for downloaded data and logs\n"
    "  --packaged-data DIR     read-only data packaged with the application\n"
    "  --data DIR              the application's data folder\n"
    "  --fps N                 target frame rate (default 60)\n"
    "  --seconds N             how long the demo runs (default 3)\n";

struct Options {
    double fps = 60;
    int seconds = 3;
};

bool ParseNumber(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0';
}

// False, with a message, when the options are not understood.
bool Parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--editor") {
            platform::Application::SetEditor(true);
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            return false;
        }
        if (arg != "--platform" && arg != "--persistent-data" && arg != "--packaged-data" &&
            arg != "--data" && arg != "--fps" && arg != "--seconds") {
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
            platform::RuntimePlatform kind;
            if (!platform::ParseRuntimePlatform(v, kind)) {
                std::fprintf(stderr, "client: unknown platform %s\n", v);
                return false;
            }
            platform::Application::SetPlatform(kind);
        } else if (arg == "--persistent-data") {
            platform::Application::SetPersistentDataPath(v);
        } else if (arg == "--packaged-data") {
            platform::Application::SetStreamingAssetsPath(v);
        } else if (arg == "--data") {
            platform::Application::SetDataPath(v);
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

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        platform::Engine engine;
        ClientDemo::seconds = options.seconds;
        platform::SceneManager::Instantiate({"first",
                                             {{"Coroutine_Runner", -1, true, {"Coroutine_Runner"}},
                                              {"Demo", -1, true, {"ClientDemo"}}}});
        // The demo quits by itself; the limit only guards against a demo that never does.
        const int code = engine.Run(options.fps, options.seconds + 10.0);
        if (!engine.quitRequested()) {
            std::fputs("client: the demo did not finish in time\n", stderr);
            return 1;
        }
        return code;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "client: %s\n", e.what());
        return 1;
    }
}
