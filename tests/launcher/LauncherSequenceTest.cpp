// The start-up sequence: the order of its lookups, the name list, the safe forms for listed
// names and for code, and what each failure leaves behind.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/content/HttpRequest.h"
#include "testing/LoopbackHttpServer.h"
#include "tests/launcher/LauncherFixture.h"

namespace launcher_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Serves the packaged folder over HTTP, so that every packaged lookup shows in the server's
// request list; a missing file is a 404.
class PackagedOverHttp : public LauncherTest {
protected:
    // The base fixture is built first, so the packaged folder exists when the server starts on it.
    // The server's address then replaces that folder as the packaged location.
    PackagedOverHttp() : server(ServeFolder(packaged.Path())) {
        platform::Application::SetPackagedDataFolder(server.base());
    }
    // The requested paths, cut down to the part that the expectations spell out, such as
    // "code/a.dll".
    std::vector<std::string> Lookups() const { return LookupTails(server.Paths()); }
    LoopbackHttpServer server;
};

TEST_F(PackagedOverHttp, BootsWithEveryLookupInOrder) {
    PutBoot(true);
    // Modules opened by earlier tests may still be listed, so the test compares with the count
    // from before the start.
    const size_t modulesBefore = platform::CodeLoader::OpenedModules().size();
    AddLauncher();
    ASSERT_TRUE(RunUntil([&] { return StartupLoaded(); }));

    // The list comes first, then its names in their order, then the runtime module. The scene
    // comes last because it holds a component that exists only once that module has registered it.
    EXPECT_THAT(Lookups(), ElementsAre("code/aotassemblynames", "code/a.dll", "code/b.dll",
                                       "code/runtime.dll", "scenes/startup"));
    EXPECT_THAT(RegisteredModules(), ElementsAre("A.dll", "B.dll"));
    // The listed files are registered as metadata and not opened as modules, so Runtime.dll alone
    // raises the count.
    EXPECT_EQ(platform::CodeLoader::OpenedModules().size(), modulesBefore + 1);
    // The downloaded logic's component, made from the scene by its registered name.
    EXPECT_THAT(Infos(), ::testing::Contains("LauncherTestModuleComponent awake"));
    EXPECT_THAT(Errors(), ElementsAre(kNoKeyNotice));
    EXPECT_EQ(platform::HttpRequest::LiveCount(), 0u);
}

TEST_F(PackagedOverHttp, ListSplitsAtEveryLineEndAndSkipsShortLines) {
    // The text splits into "a.dll", "b.dll", "", "x" and "". The empty lines and the single letter
    // are skipped, so two names remain, and with the list, the runtime module and the scene that
    // makes five requests.
    PutPackaged("Code/AOTAssemblyNames", ListBundle("a.dll\r\nb.dll\n\nx\r"));
    AddLauncher();
    // Only the list is served here, so no scene will ever load, and the wait has to go by the
    // number of requests.
    ASSERT_TRUE(RunUntil([&] { return server.Paths().size() == 5; }));
    EXPECT_THAT(Lookups(), ElementsAre("code/aotassemblynames", "code/a.dll", "code/b.dll",
                                       "code/runtime.dll", "scenes/startup"));
}

TEST_F(PackagedOverHttp, RefusesListedNamesThatAreNoPlainFileNames) {
    // The five bad names try a parent folder, a slash, a backslash, an absolute path and a drive
    // letter. ok.dll stands last to show that a refusal does not end the list.
    PutPackaged("Code/AOTAssemblyNames",
                ListBundle("../x\r\nsub/a.dll\r\nsub\\b.dll\r\n/abs.dll\r\nC:c.dll\r\nok.dll"));
    AddLauncher();
    ASSERT_TRUE(RunUntil([&] { return server.Paths().size() == 4; }));
    EXPECT_THAT(Lookups(), ElementsAre("code/aotassemblynames", "code/ok.dll", "code/runtime.dll",
                                       "scenes/startup"));
    std::vector<std::string> refused;
    // The console may hold other errors as well, so the refusals are picked out by their opening
    // words.
    for (const auto& e : Errors()) {
        if (e.starts_with("Launcher: refused the listed name")) {
            refused.push_back(e);
        }
    }
    ASSERT_EQ(refused.size(), 5u);
    EXPECT_EQ(refused[0],
              "Launcher: refused the listed name '../x': the list holds plain file names only");
}

TEST_F(PackagedOverHttp, MissingListEndsTheListWithAnErrorAndGoesOnWithRuntime) {
    // No list is put in place, so the very first lookup gets the 404.
    PutPackaged("Code/Runtime.dll", ModuleBundle());
    PutPackaged("Scenes/startup", StartupBundle());
    AddLauncher();
    ASSERT_TRUE(RunUntil([&] { return StartupLoaded(); }));
    EXPECT_THAT(Lookups(),
                ElementsAre("code/aotassemblynames", "code/runtime.dll", "scenes/startup"));
    // The failed fetch's own error text at information level, then the launcher's error.
    EXPECT_THAT(Infos(), ::testing::Contains("HTTP error 404"));
    EXPECT_THAT(Errors(), ::testing::Contains("Launcher: the list Code/AOTAssemblyNames could "
                                              "not be read, so no metadata is registered"));
    EXPECT_THAT(RegisteredModules(), IsEmpty());
}

TEST_F(PackagedOverHttp, DownloadedCopyWinsWithoutSuffixOrConsoleLine) {
    // The same files exist as local copies without a suffix and as packaged ones for version 12,
    // so the empty request list below shows which of them won.
    PutBoot(false);
    PutBoot(true, 12);
    Launcher::dataVersion = 12;
    AddLauncher();
    ASSERT_TRUE(RunUntil([&] { return StartupLoaded(); }));
    EXPECT_THAT(Lookups(), IsEmpty());
    EXPECT_THAT(Errors(), ElementsAre(kNoKeyNotice));
    EXPECT_THAT(Infos(), ElementsAre("LauncherTestModuleComponent awake"));
}

TEST_F(PackagedOverHttp, OnlyTheFilesMissingLocallyAreFetchedWithTheSuffix) {
    PutBoot(true, 12);
    // B.dll is the one local file. Its name has no suffix although the version is 12, and it is
    // the one lookup absent from the requests below.
    PutDownloaded("Code/B.dll", MetadataBundle("B.dll"));
    Launcher::dataVersion = 12;
    AddLauncher();
    ASSERT_TRUE(RunUntil([&] { return StartupLoaded(); }));
    EXPECT_THAT(Lookups(), ElementsAre("code/aotassemblynames_12", "code/a.dll_12",
                                       "code/runtime.dll_12", "scenes/startup_12"));
}

// dataVersion=7 arrives while the first sequence waits on its first fetch: a second sequence
// starts at once, both end, and every packaged lookup after the change carries "_7".
TEST_F(PackagedOverHttp, SecondSequenceDuringAFetchUsesTheNewVersion) {
    // The list is the only file packaged without a suffix. Should the first sequence go on with
    // the old names after the change, its next lookups would find nothing.
    PutPackaged("Code/AOTAssemblyNames", ListBundle("A.dll\r\nB.dll\r\n"));
    PutBoot(true, 7);
    // The closed gate holds back the answers, so the first sequence is certain to be waiting when
    // the message arrives.
    server.SetGateOpen(false);
    AddLauncher();
    ASSERT_TRUE(RunUntil([&] { return server.Paths().size() == 1; }));
    engine.SendHostMessage("Launcher", "OnMsgFromJs", "dataVersion=7");
    // The second request comes in while the first is still unanswered, so the new sequence does
    // not wait for the old one.
    ASSERT_TRUE(RunUntil([&] { return server.Paths().size() == 2; }));
    server.SetGateOpen(true);
    ASSERT_TRUE(RunUntil([&] { return StartupCount() == 2; }));

    const auto lookups = Lookups();
    // Two sequences make five lookups each: the list, two names, the runtime module and the scene.
    ASSERT_EQ(lookups.size(), 10u);
    // This one was sent before the message. The first sequence's other four carry the suffix too,
    // because the version is read at each lookup and not once at the start.
    EXPECT_EQ(lookups[0], "code/aotassemblynames");
    for (size_t i = 1; i < lookups.size(); ++i) {
        EXPECT_TRUE(lookups[i].ends_with("_7")) << lookups[i];
    }
    // The two sequences' fetches complete in whatever order the server answers them.
    EXPECT_THAT(RegisteredModules(), UnorderedElementsAre("A.dll", "A.dll", "B.dll", "B.dll"));
}

TEST_F(LauncherTest, ListLineOfASpaceAndALetterIsLookedUpUnchanged) {
    // The line " y" has two characters, so it is not skipped as the lone "x" was, and its space is
    // not trimmed.
    PutDownloaded("Code/AOTAssemblyNames", ListBundle(" y\r\n"));
    PutDownloaded("Code/ y", MetadataBundle(" y"));
    PutDownloaded("Scenes/startup", StartupBundle());
    AddLauncher();
    ASSERT_TRUE(RunUntil([&] { return StartupLoaded(); }));
    EXPECT_THAT(RegisteredModules(), ElementsAre(" y"));
}

TEST_F(LauncherTest, EmptyListRegistersNothingAndGoesOn) {
    // An empty text still splits into one line, an empty one, which is then skipped like any short
    // line.
    PutDownloaded("Code/AOTAssemblyNames", ListBundle(""));
    PutDownloaded("Code/Runtime.dll", ModuleBundle());
    PutDownloaded("Scenes/startup", StartupBundle());
    const size_t modulesBefore = platform::CodeLoader::OpenedModules().size();
    AddLauncher();
    ASSERT_TRUE(RunUntil([&] { return StartupLoaded(); }));
    EXPECT_THAT(RegisteredModules(), IsEmpty());
    EXPECT_EQ(platform::CodeLoader::OpenedModules().size(), modulesBefore + 1);
    EXPECT_THAT(Errors(), ElementsAre(kNoKeyNotice));
}

// Each broken file gives one console error; the sequence still reaches its scene load.
TEST_F(LauncherTest, EveryFailureIsReportedAndTheSequenceGoesOn) {
    // One broken file among good ones: file names the one to replace, error is the start of the
    // expected message, and sceneLoads tells whether the start-up scene can still appear.
    struct Case {
        const char* name;
        const char* file;
        std::vector<uint8_t> bytes;
        const char* error;
        bool sceneLoads;
    };
    const std::vector<Case> cases = {
        {"corrupt list bundle", "Code/AOTAssemblyNames", Bytes("PK\x03\x04 no zip"),
         "Launcher: Code/AOTAssemblyNames is no bundle: not a bundle", true},
        {"module that does not load", "Code/Runtime.dll",
         sampledata::CodeBundle("Runtime.dll", "not a module", nullptr),
         "Launcher: Code/Runtime.dll did not load: cannot load module 'Runtime.dll'", true},
        {"asset named otherwise", "Code/Runtime.dll",
         sampledata::CodeBundle("runtime.dll", "x", nullptr), "LoadFile Error: Runtime.dll", true},
        {"scene bundle without the scene", "Scenes/startup",
         sampledata::BundleWriter().AddText("startup", "x").Bytes(),
         "Scene 'startup' couldn't be loaded: no scene source has it", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A scene bundle still open from an earlier round could supply 'startup' and hide the
        // failure of the last case.
        platform::Bundle::CloseAll(true);
        testing_support::TempDir folder;
        platform::Application::SetPersistentDataFolder(folder.Path());
        // The whole working set goes in first and then one file is overwritten, so each round has
        // a single cause of failure.
        PutBoot(false);
        PutDownloaded(c.file, c.bytes);
        console.Clear();
        // Scenes from earlier rounds still count, so success means more of them than before.
        const int scenesBefore = StartupCount();

        auto& launcher = AddLauncher();
        // The result is kept and not asserted at once, because in the last case the wait is
        // expected to run out.
        const bool loaded = RunUntil([&] { return StartupCount() > scenesBefore; }, 30);
        EXPECT_EQ(loaded, c.sceneLoads);
        bool found = false;
        for (const auto& e : Errors()) {
            found = found || e.starts_with(c.error);
        }
        EXPECT_TRUE(found) << ::testing::PrintToString(Errors())
                           << ::testing::PrintToString(Infos());
        // This round's launcher has to be gone before the next one is added, and the step lets the
        // destruction take effect.
        platform::Destroy(launcher.owner());
        engine.Step(1.0 / 60);
    }
}

// Sets a trusted key, so that signatures are checked. The members are initialised before the
// constructor's body runs, so the key pair exists when its public half is handed over; stranger
// signs code that must be refused.
class SignedCode : public LauncherTest {
protected:
    SignedCode() { platform::CodeSignature::SetTrustedKey(trusted.publicKey()); }
    sampledata::SigningKey trusted = sampledata::SigningKey::Generate();
    sampledata::SigningKey stranger = sampledata::SigningKey::Generate();
};

TEST_F(SignedCode, CodeSignedByTheTrustedKeyLoadsWithoutNotice) {
    PutBoot(false, 0, &trusted);
    const size_t modulesBefore = platform::CodeLoader::OpenedModules().size();
    AddLauncher();
    ASSERT_TRUE(RunUntil([&] { return StartupLoaded(); }));
    EXPECT_THAT(RegisteredModules(), ElementsAre("A.dll", "B.dll"));
    EXPECT_EQ(platform::CodeLoader::OpenedModules().size(), modulesBefore + 1);
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(SignedCode, CodeWithAWrongOrMissingSignatureIsRefused) {
    PutBoot(false, 0, &trusted);
    // Over a set signed with the trusted key, A.dll and Runtime.dll get a foreign signature and
    // B.dll gets none, which covers both reasons for a refusal.
    PutDownloaded("Code/A.dll", MetadataBundle("A.dll", &stranger));
    PutDownloaded("Code/B.dll", MetadataBundle("B.dll", nullptr));
    PutDownloaded("Code/Runtime.dll", ModuleBundle(&stranger));
    const size_t modulesBefore = platform::CodeLoader::OpenedModules().size();
    AddLauncher();
    ASSERT_TRUE(RunUntil([&] { return StartupLoaded(); }));
    EXPECT_THAT(RegisteredModules(), IsEmpty());
    // Refused code is never opened, so the count does not move.
    EXPECT_EQ(platform::CodeLoader::OpenedModules().size(), modulesBefore);
    const auto errors = Errors();
    // More errors may follow, so only the first three are fixed, in the order in which the files
    // are loaded.
    ASSERT_GE(errors.size(), 3u);
    EXPECT_EQ(errors[0],
              "Launcher: refused Code/A.dll: its signature does not match the trusted key");
    EXPECT_EQ(errors[1], "Launcher: refused Code/B.dll: its bundle holds no signature B.dll.sig");
    EXPECT_EQ(errors[2],
              "Launcher: refused Code/Runtime.dll: its signature does not match the trusted key");
}

TEST_F(SignedCode, ContentChangedAfterSigningIsRefused) {
    PutBoot(false, 0, &trusted);
    const auto content = sampledata::MetadataText("A.dll");
    // The signature is genuine and from the trusted key, but it covers the text without the added
    // line. B.dll still registers, so a refusal concerns one file and not the whole list.
    PutDownloaded("Code/A.dll", sampledata::BundleWriter()
                                    .AddText("A.dll", content + "extra\n")
                                    .AddEntry("A.dll.sig", trusted.Sign(Bytes(content)))
                                    .Bytes());
    AddLauncher();
    ASSERT_TRUE(RunUntil([&] { return StartupLoaded(); }));
    EXPECT_THAT(RegisteredModules(), ElementsAre("B.dll"));
}

TEST_F(LauncherTest, WithoutTrustedKeyTheNoticeComesOncePerLauncher) {
    auto& launcher = AddLauncher();
    engine.Step(1.0 / 60);
    // The message starts a second sequence within the call, yet the console still holds the single
    // notice from the first.
    launcher.OnMsgFromJs("dataVersion=3");
    EXPECT_THAT(Errors(), ElementsAre(kNoKeyNotice));
}

TEST_F(LauncherTest, InTheEditorOnlyTheStartupSceneIsAdded) {
    platform::Application::SetEditor(true);
    // The local files are there to be found, so the empty module list below shows that the editor
    // skips them.
    PutBoot(false);
    // Since the editor does not load Scenes/startup itself, the scene has to come from a bundle
    // that is already open.
    platform::Bundle::Open(sampledata::SceneBundle({"startup", {{"Plain", -1, true, {}}}}));
    AddLauncher();
    engine.Step(1.0 / 60);
    EXPECT_EQ(StartupCount(), 1);
    EXPECT_EQ(platform::HttpRequest::LiveCount(), 0u);
    // The extra steps give any sequence started by mistake the time to show itself.
    for (int i = 0; i < 5; ++i) {
        engine.Step(1.0 / 60);
    }
    EXPECT_THAT(RegisteredModules(), IsEmpty());
    EXPECT_THAT(console.Lines(), IsEmpty());
}

}  // namespace
}  // namespace launcher_test
