// The version table "dllversions": the launcher's own load of it (LoadDllVersion) from a
// downloaded copy, which it reads within the call, then the packaged names it gives.
//
// The input is the file's bytes.
//
// What must hold, besides no crash: the table holds, for every line with a "|", the text
// before the first "|" mapped to the text between it and a second "|", the first line of a
// key winning; lines without "|" add nothing; the load writes no console line; and every key's
// packaged name is the key, "_" and its suffix while a data version is set.

#include <cstdint>
#include <fstream>
#include <string>
#include <unordered_map>

#include "fuzz/FuzzSupport.h"
#include "fuzz/LauncherHarness.h"
#include "launcher/LineSplit.h"
#include "platform/content/TextEncoding.h"

namespace {

// A named coroutine, not a lambda: GCC 12 emits a lambda coroutine inside an extern "C"
// function twice under one symbol.
platform::Task LoadTable(Launcher& launcher, bool& done) {
    platform::Task load = LauncherTestAccess::LoadDllVersion(launcher);
    co_await std::move(load);
    done = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& folders = fuzz::LauncherFolders::Instance();
    const auto& console = fuzz::BeginRun();
    {
        std::ofstream file(folders.DownloadedFile("dllversions"), std::ios::binary);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        fuzz::Check(static_cast<bool>(file), "the downloaded copy could not be written");
    }

    fuzz::LauncherScene scene;
    bool ended = false;
    scene.launcher.StartTask(LoadTable(scene.launcher, ended));
    fuzz::Check(ended, "a downloaded copy is read within the call");
    fuzz::Check(console.Texts(platform::LogLevel::Info).empty() &&
                    console.Texts(platform::LogLevel::Error).empty(),
                "the load of a downloaded copy wrote a console line");

    std::unordered_map<std::string, std::string> want;
    for (const std::string& line : SplitLines(platform::Encoding::DecodeDefault({data, size}))) {
        const size_t bar = line.find('|');
        if (bar == std::string::npos) {
            continue;
        }
        const size_t end = line.find('|', bar + 1);
        want.emplace(line.substr(0, bar),
                     line.substr(bar + 1, end == std::string::npos ? end : end - bar - 1));
    }
    const auto& table = LauncherTestAccess::versionInfos(scene.launcher);
    fuzz::Check(table == want, "the version table");

    Launcher::dataVersion = 3;
    for (const auto& [key, suffix] : table) {
        fuzz::Check(scene.launcher.GetDllMd5Name(key) == (key + "_").append(suffix),
                    "a packaged name");
    }
    Launcher::dataVersion = 0;
    return 0;
}
