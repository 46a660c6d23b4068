// The file lookup: platform folders, packaged names with their version suffix, the packaged
// URL, the version table, and what LoadFile takes out of a bundle.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/content/HttpRequest.h"
#include "tests/launcher/LauncherFixture.h"

using clientcore::Text;

namespace launcher_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST_F(LauncherTest, PlatformFolderNames) {
    using platform::Platform;
    // An editor maps to the folder of its player, so WindowsEditor gives "Windows" as Windows
    // does. Both Mac kinds have no folder, reported as nullopt and not as an empty text.
    const std::vector<std::pair<Platform, Text>> cases = {
        {Platform::Windows, "Windows"},
        {Platform::WindowsEditor, "Windows"},
        {Platform::IPhone, "iOS"},
        {Platform::Android, "Android"},
        {Platform::Web, "WebGL"},
        {Platform::Linux, "Linux"},
        {Platform::LinuxEditor, "Linux"},
        {Platform::Mac, std::nullopt},
        {Platform::MacEditor, std::nullopt},
    };
    for (const auto& [kind, folder] : cases) {
        platform::Application::SetPlatform(kind);
        EXPECT_EQ(Launcher::GetPlatformName(), folder) << platform::ToText(kind);
    }
}

TEST_F(LauncherTest, PackagedNamesCarryTheVersionSuffix) {
    auto& launcher = AddLauncher(false);
    // The entry is put into the table directly, so this test needs no load of dllversions.
    LauncherTestAccess::versionInfos(launcher)["code/a.dll"] = "abc";
    // At version 0 the path comes back unchanged, even for code/a.dll, which has a table entry. At
    // another version the table entry wins over the number: 12 gives "_abc" for code/a.dll but
    // "_12" for code/runtime.dll. A negative version counts as a version too and gives "_-3".
    const std::vector<std::tuple<int32_t, std::string, std::string>> cases = {
        {0, "code/runtime.dll", "code/runtime.dll"},
        {12, "code/runtime.dll", "code/runtime.dll_12"},
        {-3, "code/runtime.dll", "code/runtime.dll_-3"},
        {12, "code/a.dll", "code/a.dll_abc"},
        {0, "code/a.dll", "code/a.dll"},
        {12, "Code/A.dll", "Code/A.dll_12"},  // the table's keys compare exactly
    };
    for (const auto& [version, path, name] : cases) {
        // The version is static and is read on each call, so one launcher serves all cases.
        Launcher::dataVersion = version;
        EXPECT_EQ(launcher.GetDllMd5Name(path), name) << version << " " << path;
    }
}

TEST_F(LauncherTest, VersionTableLoadsFromThePackagedFolder) {
    // The text mixes CR LF, LF and a lone CR. Of its lines, "no bar" has no separator and is
    // dropped, the second code/runtime.dll loses to the first, and "code/a.dll|a1|x" gives only
    // "a1", which leaves two entries.
    PutPackaged("dllversions",
                Bytes("code/runtime.dll|r1\r\nno bar\ncode/runtime.dll|r2\rcode/a.dll|a1|x\n"));
    auto& launcher = AddLauncher(false);
    bool ended = false;
    // The lambda captures nothing and takes references as parameters: the lambda object dies at
    // the end of this statement, while the parameters live on in the coroutine's frame.
    launcher.StartTask([](Launcher& l, bool& done) -> platform::Task {
        platform::Task load = LauncherTestAccess::LoadDllVersion(l);
        co_await std::move(load);
        done = true;
    }(launcher, ended));
    ASSERT_TRUE(RunUntil([&] { return ended; }));

    EXPECT_THAT(Infos(), ElementsAre("Load Bundle By Url dllversions. file://" + packaged.Path() +
                                     "/AssetBundles/Linux/dllversions"));
    const auto& table = LauncherTestAccess::versionInfos(launcher);
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(table.at("code/runtime.dll"), "r1");
    EXPECT_EQ(table.at("code/a.dll"), "a1");
    // The suffix needs a version other than 0. That it is "_r1" and not "_4" shows that the loaded
    // table is in use.
    Launcher::dataVersion = 4;
    EXPECT_EQ(launcher.GetDllMd5Name("code/runtime.dll"), "code/runtime.dll_r1");
}

// The announce line shows the URL; a failed fetch adds exactly its error text and no call.
TEST_F(LauncherTest, PackagedUrlForms) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"(C:\games\client\pkg)", "file://C:/games/client/pkg/AssetBundles/Linux/x.txt"},
        {"/data\\pkg", "file:///data/pkg/AssetBundles/Linux/x.txt"},
        {"http://127.0.0.1:1/pkg", "http://127.0.0.1:1/pkg/AssetBundles/Linux/x.txt"},
    };
    auto& launcher = AddLauncher(false);
    for (const auto& [folder, url] : cases) {
        // Each round must start with an empty console, since the two lines expected below are
        // counted.
        console.Clear();
        platform::Application::SetPackagedDataFolder(folder);
        bool called = false;
        bool ended = false;
        launcher.StartTask([](Launcher& l, bool& c, bool& done) -> platform::Task {
            platform::Task load = LauncherTestAccess::LoadText(
                l, "X.txt", [&c](const std::vector<uint8_t>&) { c = true; });
            co_await std::move(load);
            done = true;
        }(launcher, called, ended));
        ASSERT_TRUE(RunUntil([&] { return ended; }));
        const auto infos = Infos();
        ASSERT_EQ(infos.size(), 2u) << folder;
        EXPECT_EQ(infos[0], "Load Bundle By Url x.txt. " + url);
        EXPECT_FALSE(infos[1].empty());
        EXPECT_FALSE(called);
        EXPECT_THAT(Errors(), IsEmpty());
    }
    EXPECT_EQ(platform::HttpRequest::LiveCount(), 0u);
}

TEST_F(LauncherTest, LoadFileTakesTheAssetNamedAsWrittenAndUnloadsItsBundle) {
    const auto signer = sampledata::SigningKey::Generate();
    PutDownloaded("Code/Runtime.dll", sampledata::CodeBundle("Runtime.dll", "payload", &signer));
    // The asset inside is "other.dll" while the load below asks for "Other.dll": the file is
    // found, but the asset is not.
    PutDownloaded("Code/Other.dll", sampledata::CodeBundle("other.dll", "payload", nullptr));
    PutDownloaded("plain.txt", Bytes("raw bytes"));
    auto& launcher = AddLauncher(false);

    std::vector<Launcher::FileContent> got;
    int ended = 0;
    // Collects the contents in got and counts finished tasks in ended, so a load that delivers
    // nothing still shows as finished. The path is passed by value, so the coroutine owns its
    // copy.
    const auto load = [&](std::string path, bool isBundle) {
        launcher.StartTask([](Launcher& l, std::string p, bool b,
                              std::vector<Launcher::FileContent>& out,
                              int& done) -> platform::Task {
            platform::Task task = LauncherTestAccess::LoadFile(
                l, p, b, [&out](const Launcher::FileContent& c) { out.push_back(c); });
            co_await std::move(task);
            ++done;
        }(launcher, std::move(path), isBundle, got, ended));
    };

    load("Code/Runtime.dll", true);
    ASSERT_EQ(got.size(), 1u);  // a local copy is read within the call
    EXPECT_EQ(got[0].bytes, Bytes("payload"));
    ASSERT_TRUE(got[0].signature.has_value());
    EXPECT_TRUE(
        platform::CodeSignature::Verify(got[0].bytes, *got[0].signature, signer.publicKey()));
    EXPECT_TRUE(platform::Bundle::OpenBundles().empty());

    load("Code/Other.dll", true);
    // The callback is not run for a missing asset, so the count stays at 1.
    EXPECT_EQ(got.size(), 1u);
    EXPECT_THAT(Errors(), ElementsAre("LoadFile Error: Other.dll"));
    // Unlike the successful load above, this one leaves its bundle open.
    EXPECT_EQ(platform::Bundle::OpenBundles().size(), 1u);

    // The file was stored as plain.txt, so the lookup ignores the case of the path. As it is not
    // loaded as a bundle, its raw bytes arrive without a signature.
    load("Plain.txt", false);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].bytes, Bytes("raw bytes"));
    EXPECT_FALSE(got[1].signature.has_value());
    EXPECT_EQ(ended, 3);
    EXPECT_THAT(Infos(), IsEmpty());  // local copies write no console line
}

TEST_F(LauncherTest, APlatformWithoutFolderLooksNothingUp) {
    platform::Application::SetPlatform(platform::Platform::Mac);
    // The boot files are in place, so the empty result can only come from the platform having no
    // folder.
    PutBoot(false);
    AddLauncher();
    engine.Step(1.0 / 60);
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), 6u);
    EXPECT_EQ(errors[1],
              "Launcher: no platform folder for Mac, so Code/AOTAssemblyNames is not "
              "looked up");
    // The sequence still runs through to its scene load, whose error comes last.
    EXPECT_EQ(errors.back(), "Scene 'startup' couldn't be loaded: no scene source has it");
    EXPECT_THAT(RegisteredModules(), IsEmpty());
}

}  // namespace
}  // namespace launcher_test
