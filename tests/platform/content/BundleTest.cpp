// Bundles opened from bytes: text assets by exact name, scenes loadable while the bundle is
// loaded, unloading with and without what was taken from it, bytes that are no bundle, and
// the scene text format.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/content/Bundle.h"
#include "platform/content/BundleScene.h"
#include "platform/content/InputLimits.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scenes.h"
#include "testing/TestSupport.h"
#include "tools/sampledata/BundleWriter.h"

namespace launcher_test {
namespace {

using platform::Bundle;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each test gets its own engine, but the list of open bundles is static, so the fixture has to
// empty it between tests.
class BundleTest : public ::testing::Test {
protected:
    // The destructor body runs before the members are destroyed, so bundles are closed while the
    // engine still exists. Without it, a bundle left open here would show up in the next test's
    // OpenBundles().
    ~BundleTest() override { Bundle::CloseAll(true); }

    // One entry of each kind the tests tell apart: a text asset, an entry that TextAssetNames()
    // does not list, and a scene. The number after an object's name is its parent's index, -1 for
    // a root, so Child hangs under Root and starts inactive.
    static std::vector<uint8_t> Sample() {
        return sampledata::BundleWriter()
            .AddText("Runtime.dll", std::string(200, 'r'))
            .AddText("textures/thing.png", "png")
            .AddScene({"startup", {{"Root", -1, true, {}}, {"Child", 0, false, {}}}})
            .Bytes();
    }

    // Declared before the engine, so it is built first and destroyed last and covers the engine's
    // whole lifetime.
    testing_support::ConsoleCapture console;
    platform::Engine engine;
};

TEST_F(BundleTest, TextAssetsByExactNameAndScenesWhileLoaded) {
    const auto bundle = Bundle::Open(Sample());
    EXPECT_THAT(bundle->TextAssetNames(), ElementsAre("Runtime.dll"));
    EXPECT_THAT(bundle->SceneNames(), ElementsAre("scenes/startup.scene"));
    ASSERT_NE(bundle->TextAssetNamed("Runtime.dll"), nullptr);
    EXPECT_EQ(bundle->TextAssetNamed("Runtime.dll")->bytes().size(), 200u);
    // Near misses give null, not an exception: wrong case, an entry that is not a text asset, a
    // scene entry, and the empty name.
    for (const char* none : {"runtime.dll", "textures/thing.png", "scenes/startup.scene", ""}) {
        EXPECT_EQ(bundle->TextAssetNamed(none), nullptr) << none;
    }

    // The scene is asked for by its bare name, without the bundle or the scenes/ path; being open
    // is enough for a bundle to supply it.
    ASSERT_TRUE(platform::Scenes::Load("startup", platform::SceneLoad::Add));
    const auto* scene = platform::Scenes::Named("startup");
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->RootCount(), 1);
    const auto* root = scene->Roots()[0];
    ASSERT_EQ(root->children().size(), 1u);
    EXPECT_FALSE(root->children()[0]->ActiveFlag());

    // Closing takes effect although the shared pointer is still held: the scene name stops
    // resolving and the bundle leaves the open list.
    bundle->Close(false);
    EXPECT_FALSE(platform::Scenes::Load("startup", platform::SceneLoad::Add));
    EXPECT_TRUE(Bundle::OpenBundles().empty());
}

TEST_F(BundleTest, UnloadEmptiesWhatWasTakenOnlyWhenAsked) {
    // The same bytes may be opened twice, giving two independent bundles. That lets the two ways
    // of closing be compared on equal content.
    const auto keep = Bundle::Open(Sample());
    const auto drop = Bundle::Open(Sample());
    EXPECT_EQ(Bundle::OpenBundles().size(), 2u);
    const auto kept = keep->TextAssetNamed("Runtime.dll");
    const auto dropped = drop->TextAssetNamed("Runtime.dll");
    keep->Close(false);
    drop->Close(true);
    // Close(false) leaves an asset already taken with its 200 bytes. Close(true) empties the asset
    // even though the test still holds a pointer to it, so holders must check StillHeld() before
    // relying on the bytes.
    EXPECT_TRUE(kept->StillHeld());
    EXPECT_EQ(kept->bytes().size(), 200u);
    EXPECT_FALSE(dropped->StillHeld());
    EXPECT_TRUE(dropped->bytes().empty());
    // A lookup on a closed bundle returns null and does not throw.
    EXPECT_EQ(drop->TextAssetNamed("Runtime.dll"), nullptr);
}

TEST_F(BundleTest, BytesThatAreNoBundleAreRefusedWithTheReason) {
    auto truncated = Sample();
    truncated.resize(truncated.size() / 2);
    // The last two rows are sound containers with bad scene content. They fail at Open because
    // scenes are parsed there: one has an unknown statement, the other declares scene b in an
    // entry named for a.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"no bytes", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"truncated", truncated},
        {"bad scene text",
         sampledata::BundleWriter().AddText("scenes/a.scene", "scene a\nwhat is this").Bytes()},
        {"scene under another name",
         sampledata::BundleWriter().AddText("scenes/a.scene", "scene b\n").Bytes()},
    };
    for (const auto& [name, bytes] : cases) {
        EXPECT_THROW(Bundle::Open(bytes), platform::BundleFormatError) << name;
    }
    // A refused Open must leave nothing registered, even when it failed as late as scene parsing.
    EXPECT_TRUE(Bundle::OpenBundles().empty());
}

// Two entries of one name: the refusal says so and names the entry.
TEST_F(BundleTest, EntriesThatShareANameAreNamedInTheRefusal) {
    // The two names have equal length, so the second can be turned into the first by overwriting
    // one byte, with no length or offset in the bundle changing.
    auto bytes =
        sampledata::BundleWriter().AddText("dupA", "first").AddText("dupB", "second").Bytes();
    const std::string_view from = "dupB";
    // Every occurrence is patched, so the name is changed wherever the format stores it. The bound
    // keeps the four-byte comparison inside the buffer, and a patched name no longer matches.
    for (size_t at = 0; at + from.size() <= bytes.size(); ++at) {
        if (std::equal(from.begin(), from.end(), bytes.begin() + static_cast<ptrdiff_t>(at))) {
            bytes[at + from.size() - 1] = 'A';
        }
    }
    try {
        Bundle::Open(bytes);
        ADD_FAILURE() << "the bundle opened";
    } catch (const platform::BundleFormatError& e) {
        EXPECT_STREQ(e.what(), "not a bundle: two of its entries are named 'dupA'");
    }
    EXPECT_TRUE(Bundle::OpenBundles().empty());
}

// A text asset is inflated when it is asked for and only up to the entry bound; an entry that
// is damaged or too large fails that ask alone, and the rest of the bundle still serves.
TEST_F(BundleTest, TextAssetsInflateWhenAskedAndWithinTheEntryBound) {
    // The limits are static, so they are reset by a destructor, which also runs when an ASSERT
    // leaves the test early.
    struct RestoreLimit {
        ~RestoreLimit() { platform::InputLimits::ResetToDefaults(); }
    } restore;
    auto damaged = Sample();
    // The offset depends on the layout the writer gives Sample(). Changing the first entry's name
    // or the format can move byte 45 out of the compressed data, and the test would then damage
    // something else.
    damaged[45] ^= 0x5A;  // inside the first entry's compressed data
    const auto bundle = Bundle::Open(damaged);
    EXPECT_THAT(bundle->TextAssetNames(), ElementsAre("Runtime.dll"));
    try {
        bundle->TextAssetNamed("Runtime.dll");
        ADD_FAILURE() << "a damaged entry gave bytes";
    } catch (const platform::BundleFormatError& e) {
        EXPECT_THAT(e.what(), HasSubstr("bundle entry 'Runtime.dll': "));
    }
    ASSERT_TRUE(platform::Scenes::Load("startup", platform::SceneLoad::Add));

    // Opened while the default limit still holds. The sizes sit on both sides of the later bound
    // of 4096: 4097 is one byte too many, 4096 just fits.
    const auto big = Bundle::Open(sampledata::BundleWriter()
                                      .AddText("big", std::string(4097, 'b'))
                                      .AddText("small", std::string(4096, 's'))
                                      .Bytes());
    // Lowering the limit after Open still affects this bundle, because the bound is applied when
    // an asset is asked for.
    platform::InputLimits::bundleEntryBytes = 4096;
    try {
        big->TextAssetNamed("big");
        ADD_FAILURE() << "an entry past the bound gave bytes";
    } catch (const platform::InputLimitError& e) {
        EXPECT_STREQ(e.what(), "the bundle entry 'big' is larger than the limit of 4096 bytes");
    }
    ASSERT_NE(big->TextAssetNamed("small"), nullptr);
    EXPECT_EQ(big->TextAssetNamed("small")->bytes().size(), 4096u);

    // A scene is parsed when the bundle opens, so its entry is held to the bound there.
    platform::InputLimits::bundleEntryBytes = 16;
    // The 200-byte text asset is over the bound as well, but it is not inflated at Open; the scene
    // entry is what causes this refusal.
    EXPECT_THROW(Bundle::Open(Sample()), platform::InputLimitError);
}

TEST(SceneText, RoundTripsEveryField) {
    // Parents are indexes into this list, so Grand child with parent 1 sits under Child, two
    // levels below the root. The names with spaces check that a value runs to the end of its line.
    const platform::SceneDescription scene{
        "startup",
        {{"Net Manager", -1, true, {"NetManager", "Coroutine_Runner"}},
         {"Child", 0, false, {}},
         {"Grand child", 1, true, {"SampleLogic"}}}};
    EXPECT_EQ(platform::ParseSceneText(platform::WriteSceneText(scene)), scene);
    // Comments, blanks and CR LF line ends are allowed.
    const auto loose =
        platform::ParseSceneText("# made by hand\r\n  scene s  \r\n\r\nobject o\r\n");
    EXPECT_EQ(loose.name, "s");
    ASSERT_EQ(loose.objects.size(), 1u);
    EXPECT_EQ(loose.objects[0].name, "o");
}

TEST(SceneText, ErrorsNameTheLineAndTheReason) {
    // Each reason is matched as a substring, so only the part that matters is fixed. Lines count
    // from 1, but objects from 0: in the third-line parent row, object a is itself number 0, so
    // parent 0 would make it its own parent. Requiring an earlier object rules out cycles. Empty
    // text has no line to name.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"", "no 'scene <name>' statement"},
        {"object a\n", "line 1: the text must start with 'scene <name>'"},
        {"scene s\ncomponent X\n", "line 2: 'component' before the first object"},
        {"scene s\nobject a\nparent 0\n", "line 3: parent '0' is not the number of an earlier"},
        {"scene s\nobject a\nobject b\nparent x\n", "line 4: parent 'x'"},
        {"scene s\nobject a\nactive yes\n", "line 3: active takes true or false"},
        {"scene s\nobject\n", "line 2: 'object' needs a value"},
        {"scene s\nobject a\nlayer 3\n", "line 3: unknown statement 'layer'"},
    };
    for (const auto& [text, reason] : cases) {
        try {
            platform::ParseSceneText(text);
            ADD_FAILURE() << "no error for: " << text;
        } catch (const platform::SceneFormatError& e) {
            EXPECT_THAT(e.what(), HasSubstr(reason));
        }
    }
}

}  // namespace
}  // namespace launcher_test
