// Component types by name, scenes made from descriptions, and objects kept across loads.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Scenes.h"
#include "platform/os/Errors.h"
#include "tests/platform/engine/EngineFixture.h"

namespace engine_test {
namespace {

using platform::GameObject;
using platform::SceneDescription;
using platform::SceneLoad;
using platform::Scenes;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Global because a component made by name gets no constructor arguments, so a journal cannot be
// handed to it.
Journal g_journal;  // written by components made by name

// Notes, on OnWake, its object's name and whether the object "late" exists yet.
class SceneProbe : public platform::Component {
protected:
    // Whether "late" is found tells if the component woke before or after the whole scene had been
    // built.
    void OnWake() override {
        g_journal.push_back(owner().name + (GameObject::FindActive("late") ? "+late" : "-late"));
    }
    void OnDestroyed() override { g_journal.push_back(owner().name + " destroyed"); }
};

// Constructing this object registers the type under the name the descriptions below use, before
// the first test runs.
const platform::RegisterComponent<SceneProbe> kProbe("SceneTest.Probe");

class SceneTest : public EngineTest {
protected:
    // The journal outlives each test, so notes from the one before are dropped here.
    SceneTest() { g_journal.clear(); }

    // Each entry gives a name, the index of its parent in this list, the active flag and the
    // component types. An index of -1 makes a root; 0 hangs the object under "root". "late" stands
    // last on purpose, so that a component woken too early would note "-late".
    static SceneDescription Level(std::string name) {
        return {std::move(name),
                {{"root", -1, true, {"SceneTest.Probe"}},
                 {"child", 0, true, {"SceneTest.Probe"}},
                 {"hidden", 0, false, {"SceneTest.Probe"}},
                 {"late", -1, true, {}}}};
    }
    static std::vector<std::string> RootNames(platform::Scene& scene) {
        std::vector<std::string> names;
        for (GameObject* o : scene.Roots()) {
            names.push_back(o->name);
        }
        return names;
    }
};

TEST_F(SceneTest, RegistryMakesComponentsByName) {
    GameObject& o = GameObject::Create("o");
    platform::Component& made = platform::NewComponent(o, "SceneTest.Probe");
    EXPECT_NE(dynamic_cast<SceneProbe*>(&made), nullptr);
    EXPECT_EQ(o.FindComponent<SceneProbe>(), &made);
    EXPECT_TRUE(platform::ComponentRegistry::Contains("SceneTest.Probe"));
    // The failed call must leave nothing behind; the count below is still one.
    EXPECT_THROW(o.NewComponent("SceneTest.Missing"), platform::NotFoundError);
    EXPECT_EQ(o.componentCount(), 1u);
}

TEST_F(SceneTest, DescriptionBuildsTheHierarchyAndWakesAfterEverythingExists) {
    platform::Scene& scene = Scenes::Make(Level("level"));
    EXPECT_EQ(&Scenes::Active(), &scene);
    EXPECT_EQ(scene.name(), "level");
    EXPECT_THAT(RootNames(scene), ElementsAre("root", "late"));

    GameObject* root = scene.Roots()[0];
    ASSERT_EQ(root->children().size(), 2u);
    EXPECT_EQ(root->children()[0]->name, "child");
    // The inactive object is built and placed like the others, and only its waking is put off.
    EXPECT_FALSE(root->children()[1]->ActiveFlag());
    // "hidden" is inactive: not awake yet. Everyone awake saw "late", made after them.
    EXPECT_THAT(g_journal, ElementsAre("root+late", "child+late"));
    root->children()[1]->SetActiveFlag(true);
    EXPECT_EQ(g_journal.back(), "hidden+late");
}

TEST_F(SceneTest, BadDescriptionsAreReported) {
    // "a" names entry 1 as its parent, which comes after it. A parent has to stand earlier in the
    // list than its children.
    SceneDescription forward{"bad", {{"a", 1, true, {}}, {"b", -1, true, {}}}};
    EXPECT_THROW(Scenes::Make(forward), platform::ArgumentError);
    // The refused description leaves no object behind, not even a part of the scene.
    EXPECT_TRUE(engine.Objects().empty());

    // An unknown component type is milder than a bad parent index: the object is made without the
    // component and the console names the scene and the type.
    Scenes::Make({"odd", {{"a", -1, true, {"NoSuchType"}}}}, SceneLoad::Add);
    ASSERT_EQ(engine.Objects().size(), 1u);
    EXPECT_EQ(engine.Objects()[0]->componentCount(), 0u);
    EXPECT_THAT(Errors(),
                ElementsAre("Scene 'odd': no component type is registered as 'NoSuchType'"));
}

TEST_F(SceneTest, SingleLoadReplacesScenesButKeepsObjectsMarkedToStay) {
    Scenes::Make(Level("first"));
    GameObject& kept = GameObject::Create("kept");
    GameObject::Create("keptChild", &kept);
    // Marking the parent is enough; "keptChild" stays with it, as the list of what is left shows.
    platform::KeepAcrossSceneLoads(kept);
    const auto keptRef = kept.Ref();
    platform::Scene& additive =
        Scenes::Make({"extra", {{"extraRoot", -1, true, {}}}}, SceneLoad::Add);
    // An added scene does not become the active one.
    EXPECT_EQ(Scenes::Active().name(), "first");
    // Only "first" and "extra" are counted. The scene that holds the kept objects is not.
    EXPECT_EQ(Scenes::Count(), 2);
    EXPECT_EQ(Scenes::Named("extra"), &additive);
    g_journal.clear();

    // Loading without a mode replaces: both loaded scenes go, the added one too, and the new one
    // takes index 0.
    platform::Scene& second = Scenes::Make({"second", {{"fresh", -1, true, {}}}});
    EXPECT_FALSE(additive.StillLoaded());
    EXPECT_EQ(Scenes::Count(), 1);
    EXPECT_EQ(&Scenes::At(0), &second);
    engine.Step(0.1);  // the old objects go at the end of the frame
    // "hidden" is destroyed as well but never woke, so it leaves no note.
    EXPECT_THAT(g_journal, UnorderedElementsAre("root destroyed", "child destroyed"));
    std::vector<std::string> left;
    for (GameObject* o : engine.Objects()) {
        left.push_back(o->name);
    }
    EXPECT_THAT(left, ElementsAre("kept", "keptChild", "fresh"));
    EXPECT_TRUE(keptRef.Exists());
    EXPECT_EQ(keptRef->scene().name(), "KeptAcrossLoads");
}

TEST_F(SceneTest, LoadByNameAsksTheSourcesInOrder) {
    Journal asked;
    // The returned number is what RemoveSource needs later to take out this source alone.
    const int first = Scenes::AddSource([&](const std::string& name) {
        asked.push_back("first:" + name);
        // No value means that this source does not have the scene, and the next one is asked.
        return std::optional<SceneDescription>();
    });
    Scenes::AddSource([&](const std::string& name) -> std::optional<SceneDescription> {
        asked.push_back("second:" + name);
        if (name != "startup") {
            return std::nullopt;
        }
        return SceneDescription{"", {{"boot", -1, true, {}}}};
    });

    EXPECT_TRUE(Scenes::Load("startup", SceneLoad::Add));
    // Index 0 is the scene that was there before, which SceneLoad::Add leaves in place.
    EXPECT_EQ(Scenes::At(1).name(), "startup");
    EXPECT_NE(GameObject::FindActive("boot"), nullptr);
    Scenes::RemoveSource(first);
    EXPECT_FALSE(Scenes::Load("missing"));
    // The second lookup goes past the removed source.
    EXPECT_THAT(asked, ElementsAre("first:startup", "second:startup", "second:missing"));
    EXPECT_THAT(Errors(),
                ElementsAre("Scene 'missing' couldn't be loaded: no scene source has it"));
    // The failed load asked for a replacement, but nothing is unloaded when no source has the
    // scene.
    EXPECT_EQ(Scenes::Count(), 2);
}

}  // namespace
}  // namespace engine_test
