// Scene objects and components: notices in engine order, activity, destruction.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/Object.h"
#include "platform/os/Errors.h"
#include "tests/platform/engine/EngineFixture.h"

using clientcore::Object;

namespace engine_test {
namespace {

using platform::GameObject;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using GameObjectTest = EngineTest;

TEST_F(GameObjectTest, NoticesFollowEngineOrder) {
    GameObject& a = GameObject::Create("a");
    GameObject& b = GameObject::Create("b");
    a.NewComponent<Recorder>(journal, "a");
    auto& rb = b.NewComponent<Recorder>(journal, "b");
    // OnWake runs inside NewComponent, before any frame.
    EXPECT_THAT(journal, ElementsAre("a.OnWake", "b.OnWake"));

    // A component added during Update starts in the next frame, before its first Update.
    rb.onFrame = [&] {
        a.NewComponent<Recorder>(journal, "late");
        // Runs the hook once; otherwise the second frame would add another component.
        rb.onFrame = nullptr;
    };
    journal.clear();
    engine.Step(0.1);
    // Every OnFirstFrame comes before the first OnFrame. The new component wakes at once, in the
    // middle of b's OnFrame, but gets nothing more in this frame.
    EXPECT_THAT(journal, ElementsAre("a.OnFirstFrame", "b.OnFirstFrame", "a.OnFrame", "b.OnFrame",
                                     "late.OnWake"));
    journal.clear();
    engine.Step(0.1);
    // "late" was made last but sits on the first object, so its OnFrame comes before b's: frames
    // go object by object, not by the age of the component.
    EXPECT_THAT(journal,
                ElementsAre("late.OnFirstFrame", "a.OnFrame", "late.OnFrame", "b.OnFrame"));
}

TEST_F(GameObjectTest, InactiveObjectWakesAndStartsOnlyOnceActivated) {
    GameObject& parent = GameObject::Create("parent");
    GameObject& child = GameObject::Create("child", &parent);
    parent.SetActiveFlag(false);
    // The child's own flag is still on; its parent alone keeps the component from waking.
    child.NewComponent<Recorder>(journal, "c");
    Frames(2);
    EXPECT_THAT(journal, IsEmpty());

    parent.SetActiveFlag(true);
    EXPECT_THAT(journal, ElementsAre("c.OnWake"));
    engine.Step(0.1);
    // Switching off and on again between frames repeats neither OnWake nor OnFirstFrame; the next
    // frame simply brings another OnFrame.
    parent.SetActiveFlag(false);
    parent.SetActiveFlag(true);
    engine.Step(0.1);
    EXPECT_THAT(journal, ElementsAre("c.OnWake", "c.OnFirstFrame", "c.OnFrame", "c.OnFrame"));
}

TEST_F(GameObjectTest, DisabledComponentIsAwakeButNotStartedOrUpdated) {
    auto& r = GameObject::Create("o").NewComponent<Recorder>(journal, "r");
    // OnWake has already run inside NewComponent. The flag holds back only OnFirstFrame and
    // OnFrame, and OnFirstFrame is made up for once the component is enabled.
    r.enabled = false;
    Frames(2);
    EXPECT_THAT(journal, ElementsAre("r.OnWake"));
    r.enabled = true;
    engine.Step(0.1);
    EXPECT_THAT(journal, ElementsAre("r.OnWake", "r.OnFirstFrame", "r.OnFrame"));
}

TEST_F(GameObjectTest, ActiveInHierarchyNeedsEveryParentActive) {
    struct Case {
        bool root, middle, leaf, leafInHierarchy;
    };
    const Case cases[] = {
        {true, true, true, true},   {false, true, true, false},   {true, false, true, false},
        {true, true, false, false}, {false, false, false, false},
    };
    GameObject& root = GameObject::Create("root");
    GameObject& middle = GameObject::Create("middle", &root);
    GameObject& leaf = GameObject::Create("leaf", &middle);
    for (const Case& c : cases) {
        // All three flags are set in each round, so no case depends on what the one before it left
        // behind.
        root.SetActiveFlag(c.root);
        middle.SetActiveFlag(c.middle);
        leaf.SetActiveFlag(c.leaf);
        EXPECT_EQ(leaf.IsActiveInTree(), c.leafInHierarchy) << c.root << c.middle << c.leaf;
        // The object's own flag is kept apart from the state of its parents: with only the root
        // off, the leaf reads true here and false above.
        EXPECT_EQ(leaf.ActiveFlag(), c.leaf);
    }
}

TEST_F(GameObjectTest, ReparentingUnderInactiveObjectDeactivatesAndCyclesAreRefused) {
    GameObject& off = GameObject::Create("off");
    off.SetActiveFlag(false);
    GameObject& o = GameObject::Create("o");
    GameObject& child = GameObject::Create("child", &o);
    // Makes the chain off, o, child. The child changes state through its grandparent without a
    // flag of its own being touched.
    o.SetParent(&off);
    EXPECT_FALSE(child.IsActiveInTree());
    EXPECT_EQ(&child.root(), &off);
    // `off` is already above `child`, so this would close a loop. The checks that follow rely on
    // the refused call having left the tree as it was.
    EXPECT_THROW(off.SetParent(&child), platform::ArgumentError);
    o.SetParent(nullptr);
    EXPECT_TRUE(child.IsActiveInTree());
    EXPECT_EQ(&o.scene(), &off.scene());
}

TEST_F(GameObjectTest, DestroyIsDeferredToTheEndOfTheFrameAndTakesChildren) {
    auto& killer = GameObject::Create("killer").NewComponent<Recorder>(journal, "k");
    GameObject& parent = GameObject::Create("parent");
    GameObject& child = GameObject::Create("child", &parent);
    parent.NewComponent<Recorder>(journal, "p");
    child.NewComponent<Recorder>(journal, "c");
    // Refs are taken while the objects live, because the plain references must not be used once
    // the objects have gone.
    const auto parentRef = parent.Ref();
    const auto childRef = child.Ref();
    // Gets every OnWake and OnFirstFrame out of the way, so the journal then holds one frame's
    // notices only.
    engine.Step(0.1);
    journal.clear();

    // Destroyed before their OnFrame in this frame: no more OnFrame, OnDestroyed at the end.
    killer.onFrame = [&] {
        // The killer's object was created first, so its OnFrame comes before those of the parent
        // and the child. Both skip theirs, yet the object still exists until the frame ends.
        platform::Destroy(parent);
        EXPECT_TRUE(parentRef.Exists());
    };
    engine.Step(0.1);
    // The parent's notice comes before the child's.
    EXPECT_THAT(journal, ElementsAre("k.OnFrame", "p.OnDestroyed", "c.OnDestroyed"));
    EXPECT_FALSE(parentRef.Exists());
    EXPECT_FALSE(childRef);
    EXPECT_EQ(childRef.Get(), nullptr);
    EXPECT_EQ(platform::ToText(childRef), "null");
    // Only the killer's object is left.
    EXPECT_EQ(engine.Objects().size(), 1u);
}

TEST_F(GameObjectTest, DestroyedComponentThatNeverWokeGetsNoOnDestroyed) {
    GameObject& o = GameObject::Create("o");
    // Switched off before the component is added, so OnWake does not run. OnDestroyed goes only to
    // components that have had their OnWake.
    o.SetActiveFlag(false);
    o.NewComponent<Recorder>(journal, "r");
    platform::Destroy(o.Ref());
    engine.Step(0.1);
    EXPECT_THAT(journal, IsEmpty());
    EXPECT_TRUE(engine.Objects().empty());
}

TEST_F(GameObjectTest, ExceptionInANoticeIsReportedAndTheFrameGoesOn) {
    auto& bad = GameObject::Create("bad").NewComponent<Recorder>(journal, "bad");
    GameObject::Create("good").NewComponent<Recorder>(journal, "good");
    bad.onFrame = [] { throw std::runtime_error("boom"); };
    engine.Step(0.1);
    EXPECT_THAT(journal, ElementsAre("bad.OnWake", "good.OnWake", "bad.OnFirstFrame",
                                     "good.OnFirstFrame", "bad.OnFrame", "good.OnFrame"));
    // The error carries the name of the object whose component threw, and is the only line on the
    // console.
    ExpectOnlyError("Exception in OnFrame: boom", "bad");
}

TEST_F(GameObjectTest, RefsCompareByObjectAndPrintTheName) {
    GameObject& a = GameObject::Create("alpha");
    GameObject& b = GameObject::Create("beta");
    EXPECT_EQ(a.Ref(), a.Ref());
    EXPECT_NE(a.Ref(), b.Ref());
    // Two refs to no object count as equal.
    EXPECT_EQ(platform::GameObjectRef(), platform::GameObjectRef());
    EXPECT_EQ(Object(a.Ref()).ToString(), "alpha");
    EXPECT_EQ(GameObject::FindActive("beta"), &b);
    b.SetActiveFlag(false);
    // An inactive object cannot be found by name, although it still exists.
    EXPECT_EQ(GameObject::FindActive("beta"), nullptr);
}

}  // namespace
}  // namespace engine_test
