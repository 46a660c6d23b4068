// The real boot of `client` on sample data: the lookups in order with the downloaded-data
// folder winning, the sample logic's traffic with the test peer, a new data version arriving
// on standard input while a fetch is in flight, and failures that leave the client running.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "net/KeyFile.h"
#include "platform/content/CodeLoaderSignature.h"
#include "platform/os/Files.h"
#include "testing/LoopbackHttpServer.h"
#include "testing/TestSupport.h"
#include "tests/e2e/ClientProcess.h"
#include "tools/sampledata/SampleData.h"
#include "tools/testpeer/TestPeer.h"

namespace e2e {
namespace {

using launcher_test::LookupTails;
using launcher_test::LoopbackHttpServer;
using launcher_test::ServeFolder;
using ::testing::ElementsAre;

constexpr int kWait = 60000;  // an upper bound for slow (sanitizer) builds, never a pace

// Creates the folder first, since a target such as Code/Runtime.dll may be the first file below
// its root. The bytes travel in a std::string, which can hold NULs.
void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    platform::Directory::Make(platform::Path::FolderPart(path));
    platform::File::WriteText(path, std::string(bytes.begin(), bytes.end()));
}

// Lays out one temporary root per test: "packaged" and "persistent" hold the two sources of data,
// "run/app-data" is the client's data folder, and trusted.pub holds the public half of a key pair
// made for this test.
class BootTest : public ::testing::Test {
protected:
    BootTest() {
        platform::File::WriteText(trustedKeyFile,
                                  platform::CodeSignature::KeyText(signer.publicKey()));
    }

    sampledata::SampleDataOptions Packaged(std::vector<uint8_t> module, int version = 0) const {
        sampledata::SampleDataOptions o;
        o.root = root.Path() + "/packaged";
        o.version = version;
        o.module = std::move(module);
        // The options borrow the fixture's key, so they must not outlive the fixture.
        o.signer = &signer;
        return o;
    }
    // Leaves `module` unset: the tests put the downloaded bundle in place themselves and use these
    // options mainly to find its path.
    sampledata::SampleDataOptions Downloaded() const {
        sampledata::SampleDataOptions o;
        o.root = root.Path() + "/persistent";
        o.downloaded = true;
        o.signer = &signer;
        return o;
    }
    // The scene "startup" with the test module's component, which says when it wakes.
    static std::vector<uint8_t> TestScene() {
        // The scene names a component type that the test module registers. If the module did not
        // load, the client reports the type as unknown, which the failure test relies on.
        return sampledata::SceneBundle(
            {"startup", {{"Downloaded", -1, true, {"LauncherTestModuleComponent"}}}});
    }
    // The order matters: the sample data is made first and its startup scene is then replaced by
    // the test's own.
    void PutTestBoot(const sampledata::SampleDataOptions& o) const {
        sampledata::MakeSampleData(o);
        Write(sampledata::SampleFilePath(o, "Scenes/startup"), TestScene());
    }

    // `packaged` may be a folder or the address of a loopback server. The data folder lies two
    // levels below the root, which puts the client's Log folder directly in the root, where the
    // first test reads it.
    std::vector<std::string> Arguments(const std::string& packaged) const {
        return {"--packaged-data",
                packaged,
                "--persistent-data",
                root.Path() + "/persistent",
                "--data",
                root.Path() + "/run/app-data",
                "--key-file",
                SAMPLE_KEYS,
                "--trusted-key",
                trustedKeyFile};
    }

    // The order of these members matters: `trustedKeyFile` is built from `root`, and the
    // constructor's body writes the key of `signer` into that file.
    testing_support::TempDir root;
    sampledata::SigningKey signer = sampledata::SigningKey::Generate();
    std::string trustedKeyFile = root.Path() + "/trusted.pub";
};

TEST_F(BootTest, SampleLogicBootsTalksToThePeerAndEnds) {
    KeyFile::SetPath(SAMPLE_KEYS);
    testpeer::PeerOptions peerOptions;
    // The same 7 must come back in the "KeyID 7" milestone, which shows that the sample logic read
    // the peer's own message.
    peerOptions.keyIdOnAccept = 7;
    testpeer::TestPeer peer(peerOptions);
    peer.Start();

    const auto module = platform::File::ReadBytes(SAMPLE_LOGIC_MODULE);
    sampledata::MakeSampleData(Packaged(module));
    // The downloaded-data folder holds the newer logic: it wins over the packaged copy.
    auto local = Downloaded();
    local.module = module;
    Write(sampledata::SampleFilePath(local, "Code/Runtime.dll"),
          sampledata::CodeBundle("Runtime.dll", module, &signer));
    LoopbackHttpServer server(ServeFolder(root.Path() + "/packaged"));

    // The peer's port is known only at run time, so the sample logic learns it through the
    // environment.
    ClientProcess client(CLIENT_EXE, Arguments(server.base()),
                         {"CLIENTCORE_SAMPLE_PEER=127.0.0.1:" + std::to_string(peer.port())});
    // Nobody stops the client here: the sample logic has to end it, with code 0, once its pings
    // are answered. The output is printed on failure.
    ASSERT_EQ(client.Wait(kWait), 0) << ::testing::PrintToString(client.Lines());

    // Runtime.dll is absent from the server's lookups because the downloaded-data folder supplied
    // it; the other files were not there and were fetched from the packaged side.
    EXPECT_THAT(LookupTails(server.Paths()),
                ElementsAre("code/aotassemblynames", "code/samplecore.dll", "code/samplenet.dll",
                            "scenes/startup"));
    std::vector<std::string> sample;
    for (const auto& line : client.Lines()) {
        // This prefix marks the launcher's reports of refused or broken files, so a good boot must
        // print no such line.
        EXPECT_FALSE(line.starts_with("Launcher:")) << line;
        if (line.starts_with("sample: ")) {
            sample.push_back(line);
        }
    }
    const std::vector<std::string> milestones = {
        "sample: the downloaded logic runs; metadata registered: SampleCore.dll, SampleNet.dll",
        "sample: MsgConfirmEncrypt read: EncryptID 2, KeyID 7",
        "sample: key set; long header on",
        "sample: MsgGMCommand written: cmd \"hello from the sample logic\"",
        "sample: MsgPong 3 read",
        "sample: 3 pongs for 3 pings; done",
    };
    auto at = sample.begin();
    for (const auto& m : milestones) {
        // The search goes on from the previous match, so the milestones must come in this order
        // while other lines may stand between them. After one miss the later ones are reported as
        // missing too.
        at = std::find(at, sample.end(), m);
        EXPECT_NE(at, sample.end()) << "missing or out of order: " << m;
    }

    // The process may be gone before the peer has noticed the closed connection, so the counters
    // are read only once the peer has counted the client as ended.
    ASSERT_TRUE(peer.WaitUntil([](const auto& c) { return c.clientsEnded >= 1; },
                               std::chrono::milliseconds(kWait)));
    const auto counters = peer.Counters();
    EXPECT_EQ(counters.checkWordMismatches, 0u);
    EXPECT_EQ(counters.keyFailures, 0u);
    EXPECT_GE(counters.pongsSent, 3u);
    bool command = false;
    for (const auto& f : peer.Frames()) {
        if (f.category == 50 && f.id == 100) {
            // A match must use the long header, carry a correct check word and contain the text.
            // If several frames have this category and id, the last one decides.
            command = f.form == testpeer::HeaderForm::Long && f.checkWordOk &&
                      std::string(f.body.begin(), f.body.end()).find("hello from the sample") !=
                          std::string::npos;
        }
    }
    EXPECT_TRUE(command);

    // The log file of the run (the Log folder two levels above the data folder) holds the
    // logic's lines.
    std::string log;
    // The log file's name is not fixed here, so the contents of the whole folder are joined and
    // searched.
    for (const auto& entry : std::filesystem::directory_iterator(root.Path() + "/Log")) {
        log += testing_support::ReadFile(entry.path().string());
    }
    EXPECT_NE(log.find("sample: 3 pongs for 3 pings; done"), std::string::npos);
}

TEST_F(BootTest, NewDataVersionOnStandardInputDuringAFetch) {
    const auto module = platform::File::ReadBytes(TEST_MODULE);
    PutTestBoot(Packaged(module));
    // Both versions share one folder: version 7 is written under names ending in "_7", so it does
    // not replace the files made by the line above.
    PutTestBoot(Packaged(module, 7));
    auto local = Downloaded();
    Write(sampledata::SampleFilePath(local, "Code/Runtime.dll"),
          sampledata::CodeBundle("Runtime.dll", module, &signer));
    LoopbackHttpServer server(ServeFolder(root.Path() + "/packaged"));
    // Closed before the client starts, so that its first fetch is still unanswered when the new
    // version arrives.
    server.SetGateOpen(false);

    ClientProcess client(CLIENT_EXE, Arguments(server.base()));
    // Waiting for the first request before writing makes sure the version change falls into the
    // middle of a fetch and not ahead of it.
    ASSERT_TRUE(server.WaitForRequests(1, kWait));
    client.WriteLine("dataVersion=7");
    ASSERT_TRUE(client.WaitForLineContaining("LoadFile dataVersion 7", kWait));
    // The gate is still closed, so the second request shows that the new version's lookup starts
    // without waiting for the first answer.
    ASSERT_TRUE(server.WaitForRequests(2, kWait));
    server.SetGateOpen(true);
    ASSERT_TRUE(client.WaitForLine(
        [count = std::make_shared<int>(0)](const std::string& l) {
            return l == "LauncherTestModuleComponent awake" && ++*count == 2;
        },
        kWait));

    auto tails = LookupTails(server.Paths());
    ASSERT_FALSE(tails.empty());
    // The first lookup went out before the change and is the one without a version. It is checked
    // by itself, as its place is certain.
    EXPECT_EQ(tails[0], "code/aotassemblynames");
    tails.erase(tails.begin());
    // Two sequences now run side by side and their requests may interleave, so the rest is
    // compared sorted. The first sequence goes on with three names under version 7 and the second
    // asks for four, which makes seven.
    std::sort(tails.begin(), tails.end());
    EXPECT_THAT(tails, ElementsAre("code/aotassemblynames_7", "code/samplecore.dll_7",
                                   "code/samplecore.dll_7", "code/samplenet.dll_7",
                                   "code/samplenet.dll_7", "scenes/startup_7", "scenes/startup_7"));
    EXPECT_TRUE(client.Running());
    client.Terminate();
    // The client handles SIGTERM and ends with 0; a child killed by the signal would give 128 + 15
    // = 143.
    EXPECT_EQ(client.Wait(kWait), 0);
}

// A trusted key given as something other than a small regular file is refused at once: the
// client says why and ends with its usage, instead of waiting on a FIFO or reading a device.
TEST_F(BootTest, ATrustedKeyThatIsNoSmallFileIsRefusedAtOnce) {
    // No process opens the other end, so a plain open for reading would block; the client has to
    // look at the kind of file first.
    const std::string fifo = root.Path() + "/key.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = root.Path() + "/huge.pub";
    // One byte over the limit: 1048576 + 1.
    platform::File::WriteText(huge, std::string((1 << 20) + 1, 'a'));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {fifo, "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {huge, "is larger than the limit of 1048576 bytes"},
    };
    for (const auto& [file, error] : cases) {
        ClientProcess client(CLIENT_EXE, {"--trusted-key", file, "--seconds", "30"});
        EXPECT_EQ(client.Wait(kWait), 2) << file;
        // The child has already ended, but the reader thread may still be taking in its last
        // output, hence a wait instead of a plain look at the lines.
        EXPECT_TRUE(client.WaitForLineContaining(error, kWait))
            << ::testing::PrintToString(client.Lines());
    }
}

TEST_F(BootTest, FailuresAreReportedAndLeaveTheClientRunning) {
    struct Case {
        const char* name;
        // Damages one file of a complete, working set, so the expected error can be traced to that
        // one change.
        std::function<void(const sampledata::SampleDataOptions&)> breakData;
        const char* error;
    };
    // A second key pair the client does not trust. It is declared ahead of the cases because one
    // of them captures it by reference.
    const auto stranger = sampledata::SigningKey::Generate();
    const std::vector<Case> cases = {
        {"corrupt list bundle",
         [](const auto& o) {
             auto bytes =
                 platform::File::ReadBytes(sampledata::SampleFilePath(o, "Code/AOTAssemblyNames"));
             // Keeps the first half, so the file exists and is found but cannot be read as a
             // bundle.
             bytes.resize(bytes.size() / 2);
             Write(sampledata::SampleFilePath(o, "Code/AOTAssemblyNames"), bytes);
         },
         "Launcher: Code/AOTAssemblyNames is no bundle: "},
        {"missing module",
         [](const auto& o) {
             std::filesystem::remove(sampledata::SampleFilePath(o, "Code/Runtime.dll"));
         },
         // The sequence goes on: the scene's component type was never registered.
         "Scene 'startup': no component type is registered as 'LauncherTestModuleComponent'"},
        {"module with a wrong signature",
         [&stranger](const auto& o) {
             // The module's bytes are the good ones and just the signing key differs, so the
             // refusal must come from the signature.
             Write(sampledata::SampleFilePath(o, "Code/Runtime.dll"),
                   sampledata::CodeBundle("Runtime.dll", o.module, &stranger));
         },
         "Launcher: refused Code/Runtime.dll: its signature does not match the trusted key"},
        {"list naming ../x",
         [](const auto& o) {
             // The list is made without a signer. Its first name leads out of the folder and must
             // be refused; the second is a plain one.
             Write(
                 sampledata::SampleFilePath(o, "Code/AOTAssemblyNames"),
                 sampledata::CodeBundle("AOTAssemblyNames", "../x\r\nSampleCore.dll\r\n", nullptr));
         },
         "Launcher: refused the listed name '../x': the list holds plain file names only"},
    };
    const auto module = platform::File::ReadBytes(TEST_MODULE);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case damaged. The persistent folder is never filled in this
        // test, so no downloaded copy can stand in for a broken file.
        std::filesystem::remove_all(root.Path() + "/packaged");
        const auto options = Packaged(module);
        PutTestBoot(options);
        c.breakData(options);

        ClientProcess client(CLIENT_EXE, Arguments(root.Path() + "/packaged"));
        EXPECT_TRUE(client.WaitForLineContaining(c.error, kWait));
        // The sequence reaches its scene: the component wakes, or is reported as unknown.
        EXPECT_TRUE(client.WaitForLineContaining("LauncherTestModuleComponent", kWait));
        // Checked before SIGTERM is sent: the failure has been reported, yet the client must still
        // be there to receive it.
        EXPECT_TRUE(client.Running());
        client.Terminate();
        EXPECT_EQ(client.Wait(kWait), 0) << ::testing::PrintToString(client.Lines());
    }
}

}  // namespace
}  // namespace e2e
