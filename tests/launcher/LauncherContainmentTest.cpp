// What the lookup takes from outside stays inside its folders and its bounds: listed names
// are literal file names in both folders, paths that climb out are refused, files and
// responses past their bound end their step, and files that are no regular files never block.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <random>

#include "platform/content/HttpRequest.h"
#include "platform/content/InputLimits.h"
#include "tests/launcher/LauncherFixture.h"

namespace launcher_test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class LauncherContainment : public LauncherTest {
protected:
    ~LauncherContainment() override { platform::InputLimits::ResetToDefaults(); }

    std::string PackagedCode() const { return packaged.Path() + "/AssetBundles/Linux/code/"; }
    std::string DownloadedCode() const {
        return downloaded.Path() + "/Hotfix3/AssetBundles/Linux/code/";
    }
    // Runtime and scene in the packaged folder, and the list.
    void PutBootWithList(std::string_view list) {
        PutPackaged("Code/AOTAssemblyNames", ListBundle(list));
        PutPackaged("Code/Runtime.dll", ModuleBundle());
        PutPackaged("Scenes/startup", StartupBundle());
    }
    static std::vector<uint8_t> Noise(size_t size) {
        std::mt19937 random(7);
        std::vector<uint8_t> bytes(size);
        for (auto& b : bytes) {
            b = static_cast<uint8_t>(random());
        }
        return bytes;
    }
};

// Every listed name is a file name as it stands: an escape in it is a character of the name,
// never a separator or a way up, whichever folder the file is looked for in. Each file that
// an escape would have reached holds a bundle for that very name, so opening it would show.
TEST_F(LauncherContainment, ListedNamesAreLiteralFileNamesInBothFolders) {
    struct Case {
        std::string listed;
        std::string trap;     // where decoding the name would lead; empty: nowhere
        std::string literal;  // where the file of that exact name is put; empty: none
    };
    const std::string up3 = "%2e%2e%2f%2e%2e%2f%2e%2e%2f";
    const std::vector<Case> cases = {
        {up3 + "outside.dll", packaged.Path() + "/outside.dll", ""},
        {"%2E%2E%2Fupper.dll", packaged.Path() + "/AssetBundles/Linux/upper.dll", ""},
        {"sub%2fin.dll", PackagedCode() + "sub/in.dll", ""},
        {"%252e%252e%252ftwice.dll", PackagedCode() + "%2e%2e%2ftwice.dll", ""},
        {"a%41.dll", PackagedCode() + "aA.dll", PackagedCode() + "a%41.dll"},
        {"nul%00.dll", "", PackagedCode() + "nul%00.dll"},
        {"d%2fx.dll", DownloadedCode() + "d/x.dll", DownloadedCode() + "d%2fx.dll"},
    };
    std::string list;
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        list += c.listed + "\n";
        if (!c.trap.empty()) {
            Put(c.trap, MetadataBundle(c.listed));
        }
        if (!c.literal.empty()) {
            Put(c.literal, MetadataBundle(c.listed));
            expected.push_back(c.listed);
        }
    }
    PutBootWithList(list);
    AddLauncher();
    ASSERT_TRUE(RunUntil([&] { return StartupLoaded(); }));

    EXPECT_EQ(RegisteredModules(), expected);
    EXPECT_THAT(Errors(), ElementsAre(kNoKeyNotice));
}

// A path that leads out of its folder is refused with one console error and not opened; a
// refused name is shown with its control bytes escaped.
TEST_F(LauncherContainment, PathsThatLeadOutAreRefusedAndShownPrintably) {
    static constexpr char kList[] = "n\0ul.dll\n..\x1b[2J.dll\n";
    PutPackaged("Code/AOTAssemblyNames", ListBundle(std::string(kList, sizeof kList - 1)), 3);
    // A version suffix that climbs out: the module it would reach must stay unread.
    Put(packaged.Path() + "/AssetBundles/outside", ModuleBundle());
    PutPackaged("Scenes/startup", StartupBundle(), 3);
    Launcher::dataVersion = 3;
    auto& launcher = AddLauncher(false);
    LauncherTestAccess::versionInfos(launcher)["code/runtime.dll"] = "x/../../../outside";
    const size_t modulesBefore = platform::CodeLoader::OpenedModules().size();
    launcher.enabled = true;
    ASSERT_TRUE(RunUntil([&] { return StartupLoaded(); }));

    std::vector<std::string> launcherErrors;
    for (const auto& e : Errors()) {
        if (e.starts_with("Launcher: ")) {
            launcherErrors.push_back(e);
        }
    }
    EXPECT_THAT(launcherErrors,
                ElementsAre(kNoKeyNotice,
                            "Launcher: refused the listed name 'n\\x00ul.dll': the list holds "
                            "plain file names only",
                            "Launcher: refused the listed name '..\\x1b[2J.dll': the list holds "
                            "plain file names only",
                            "Launcher: refused Code/Runtime.dll: its path leads outside " +
                                packaged.Path() + "/AssetBundles/Linux"));
    EXPECT_EQ(platform::CodeLoader::OpenedModules().size(), modulesBefore);
}

// Past a bound, one console error names the file and the bound, that step ends, and the
// sequence goes on: a local copy too large, a fetched file too large, an entry that inflates
// past the entry bound, and a sparse local copy of 3 GiB under the default bounds.
TEST_F(LauncherContainment, FilesPastTheirBoundEndTheirStepAndTheSequenceGoesOn) {
    PutBootWithList("A.dll\nB.dll\nC.dll\n");
    const size_t bound = std::max(ModuleBundle().size(), TestModuleBytes().size()) + 1000;
    platform::InputLimits::fileBytes = bound;
    platform::InputLimits::bundleEntryBytes = bound;
    PutDownloaded("Code/A.dll", sampledata::CodeBundle("A.dll", Noise(bound + 1000), nullptr));
    PutPackaged("Code/B.dll",
                sampledata::CodeBundle("B.dll", std::string(bound + 1, 'z'), nullptr));
    PutPackaged("Code/C.dll", sampledata::CodeBundle("C.dll", Noise(bound + 1000), nullptr));
    AddLauncher();
    ASSERT_TRUE(RunUntil([&] { return StartupLoaded(); }));

    const std::string limit = "is larger than the limit of " + std::to_string(bound) + " bytes";
    EXPECT_THAT(Errors(),
                ElementsAre(kNoKeyNotice,
                            "Launcher: the local copy of Code/A.dll cannot be read: the file '" +
                                DownloadedCode() + "a.dll' " + limit,
                            "Launcher: Code/B.dll: the bundle entry 'B.dll' " + limit,
                            "Launcher: Code/C.dll: the response of file://" + PackagedCode() +
                                "c.dll " + limit));
    EXPECT_THAT(RegisteredModules(), IsEmpty());
    EXPECT_THAT(Infos(), Contains("LauncherTestModuleComponent awake"));
    EXPECT_EQ(platform::HttpRequest::LiveCount(), 0u);
}

TEST_F(LauncherContainment, ASparseLocalCopyOfGigabytesIsRefusedFromItsSize) {
    PutBootWithList("A.dll\n");
    const std::string sparse = DownloadedCode() + "a.dll";
    Put(sparse, {});
    ASSERT_EQ(::truncate(sparse.c_str(), off_t{3} << 30), 0);
    AddLauncher();
    ASSERT_TRUE(RunUntil([&] { return StartupLoaded(); }));
    EXPECT_THAT(Errors(), Contains(HasSubstr("Code/A.dll cannot be read: the file '" + sparse +
                                             "' is larger than the limit of 268435456 bytes")));
}

// FIFOs in place of a local copy and of a packaged file: nothing waits on them, the fetch
// fails at once, and the sequence reaches its scene.
TEST_F(LauncherContainment, FifosNeverBlockTheSequence) {
    PutBootWithList("A.dll\nB.dll\n");
    ASSERT_EQ(::mkfifo((DownloadedCode() + "a.dll").c_str(), 0600), -1);  // no folder yet
    platform::Directory::Make(DownloadedCode());
    ASSERT_EQ(::mkfifo((DownloadedCode() + "a.dll").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((PackagedCode() + "b.dll").c_str(), 0600), 0);
    AddLauncher();
    ASSERT_TRUE(RunUntil([&] { return StartupLoaded(); }));
    EXPECT_THAT(Infos(),
                Contains("cannot read file://" + PackagedCode() + "b.dll: not a regular file"));
    EXPECT_THAT(RegisteredModules(), IsEmpty());
}

// Running out of memory inside a step ends that step with one console error; the task that
// waits on it goes on.
TEST_F(LauncherContainment, AnAllocationFailureEndsOnlyItsStep) {
    PutDownloaded("Code/Runtime.dll", ModuleBundle());
    auto& launcher = AddLauncher(false);
    bool after = false;
    launcher.StartTask([](Launcher& l, bool& done) -> platform::Task {
        platform::Task load = LauncherTestAccess::LoadFile(
            l, "Code/Runtime.dll", true,
            [](const Launcher::FileContent&) { throw std::bad_alloc(); });
        co_await std::move(load);
        done = true;
    }(launcher, after));
    ASSERT_TRUE(RunUntil([&] { return after; }));
    EXPECT_THAT(Errors(), ElementsAre("Launcher: Code/Runtime.dll: out of memory while taking it "
                                      "in, so it is skipped"));
    EXPECT_TRUE(platform::Bundle::OpenBundles().empty());
}

}  // namespace
}  // namespace launcher_test
