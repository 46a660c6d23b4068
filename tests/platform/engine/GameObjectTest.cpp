// Scene objects and components: notices in engine order, activity, destruction.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/Object.h"
#include "platform/os/Errors.h"
#include "tests/platform/engine/EngineFixture.h"

namespace engine_test {
namespace {

using platform::GameObject;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using GameObjectTest = EngineTest;

TEST_F(GameObjectTest, NoticesFollowEngineOrder) {
    GameObject& a = GameObject::Create("a");
    GameObject& b = GameObject::Create("b");
    a.AddComponent<Recorder>(journal, "a");
    auto& rb = b.AddComponent<Recorder>(journal, "b");
    EXPECT_THAT(journal, ElementsAre("a.Awake", "b.Awake"));

    // A component added during Update starts in the next frame, before its first Update.
    rb.onUpdate = [&] {
        a.AddComponent<Recorder>(journal, "late");
        rb.onUpdate = nullptr;
    };
    journal.clear();
    engine.Step(0.1);
    EXPECT_THAT(journal, ElementsAre("a.Start", "b.Start", "a.Update", "b.Update", "late.Awake"));
    journal.clear();
    engine.Step(0.1);
    EXPECT_THAT(journal, ElementsAre("late.Start", "a.Update", "late.Update", "b.Update"));
}

TEST_F(GameObjectTest, InactiveObjectWakesAndStartsOnlyOnceActivated) {
    GameObject& parent = GameObject::Create("parent");
    GameObject& child = GameObject::Create("child", &parent);
    parent.SetActive(false);
    child.AddComponent<Recorder>(journal, "c");
    Frames(2);
    EXPECT_THAT(journal, IsEmpty());

    parent.SetActive(true);
    EXPECT_THAT(journal, ElementsAre("c.Awake"));
    engine.Step(0.1);
    parent.SetActive(false);
    parent.SetActive(true);
    engine.Step(0.1);
    EXPECT_THAT(journal, ElementsAre("c.Awake", "c.Start", "c.Update", "c.Update"));
}

TEST_F(GameObjectTest, DisabledComponentIsAwakeButNotStartedOrUpdated) {
    auto& r = GameObject::Create("o").AddComponent<Recorder>(journal, "r");
    r.enabled = false;
    Frames(2);
    EXPECT_THAT(journal, ElementsAre("r.Awake"));
    r.enabled = true;
    engine.Step(0.1);
    EXPECT_THAT(journal, ElementsAre("r.Awake", "r.Start", "r.Update"));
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
        root.SetActive(c.root);
        middle.SetActive(c.middle);
        leaf.SetActive(c.leaf);
        EXPECT_EQ(leaf.activeInHierarchy(), c.leafInHierarchy) << c.root << c.middle << c.leaf;
        EXPECT_EQ(leaf.activeSelf(), c.leaf);
    }
}

TEST_F(GameObjectTest, ReparentingUnderInactiveObjectDeactivatesAndCyclesAreRefused) {
    GameObject& off = GameObject::Create("off");
    off.SetActive(false);
    GameObject& o = GameObject::Create("o");
    GameObject& child = GameObject::Create("child", &o);
    o.SetParent(&off);
    EXPECT_FALSE(child.activeInHierarchy());
    EXPECT_EQ(&child.root(), &off);
    EXPECT_THROW(off.SetParent(&child), platform::ArgumentError);
    o.SetParent(nullptr);
    EXPECT_TRUE(child.activeInHierarchy());
    EXPECT_EQ(&o.scene(), &off.scene());
}

TEST_F(GameObjectTest, DestroyIsDeferredToTheEndOfTheFrameAndTakesChildren) {
    auto& killer = GameObject::Create("killer").AddComponent<Recorder>(journal, "k");
    GameObject& parent = GameObject::Create("parent");
    GameObject& child = GameObject::Create("child", &parent);
    parent.AddComponent<Recorder>(journal, "p");
    child.AddComponent<Recorder>(journal, "c");
    const auto parentRef = parent.Ref();
    const auto childRef = child.Ref();
    engine.Step(0.1);
    journal.clear();

    // Destroyed before their Update in this frame: no more Update, OnDestroy at the end.
    killer.onUpdate = [&] {
        platform::Destroy(parent);
        EXPECT_TRUE(parentRef.Exists());
    };
    engine.Step(0.1);
    EXPECT_THAT(journal, ElementsAre("k.Update", "p.OnDestroy", "c.OnDestroy"));
    EXPECT_FALSE(parentRef.Exists());
    EXPECT_FALSE(childRef);
    EXPECT_EQ(childRef.Get(), nullptr);
    EXPECT_EQ(platform::ToText(childRef), "null");
    EXPECT_EQ(engine.Objects().size(), 1u);
}

TEST_F(GameObjectTest, DestroyedComponentThatNeverWokeGetsNoOnDestroy) {
    GameObject& o = GameObject::Create("o");
    o.SetActive(false);
    o.AddComponent<Recorder>(journal, "r");
    platform::Destroy(o.Ref());
    engine.Step(0.1);
    EXPECT_THAT(journal, IsEmpty());
    EXPECT_TRUE(engine.Objects().empty());
}

TEST_F(GameObjectTest, ExceptionInANoticeIsReportedAndTheFrameGoesOn) {
    auto& bad = GameObject::Create("bad").AddComponent<Recorder>(journal, "bad");
    GameObject::Create("good").AddComponent<Recorder>(journal, "good");
    bad.onUpdate = [] { throw std::runtime_error("boom"); };
    engine.Step(0.1);
    EXPECT_THAT(journal, ElementsAre("bad.Awake", "good.Awake", "bad.Start", "good.Start",
                                     "bad.Update", "good.Update"));
    ExpectOnlyError("Exception in Update: boom", "bad");
}

TEST_F(GameObjectTest, RefsCompareByObjectAndPrintTheName) {
    GameObject& a = GameObject::Create("alpha");
    GameObject& b = GameObject::Create("beta");
    EXPECT_EQ(a.Ref(), a.Ref());
    EXPECT_NE(a.Ref(), b.Ref());
    EXPECT_EQ(platform::GameObjectRef(), platform::GameObjectRef());
    EXPECT_EQ(Object(a.Ref()).ToString(), "alpha");
    EXPECT_EQ(GameObject::Find("beta"), &b);
    b.SetActive(false);
    EXPECT_EQ(GameObject::Find("beta"), nullptr);
}

}  // namespace
}  // namespace engine_test
