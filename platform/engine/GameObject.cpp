/*
 * Keeps the tree of scene objects consistent and hands creation, waking and destruction to the
 * current engine. Whether an object is active in the tree is not stored but worked out by walking
 * up the parent links, so a change of flag or parent follows a fixed order: list the subtree,
 * record which objects were active, make the change, then give both lists to the engine. Only a
 * root holds the scene pointer, so detaching an object has to carry that pointer along. Named
 * messages run their handlers directly, inside the call.
 */
#include "platform/engine/GameObject.h"

#include <algorithm>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Scenes.h"
#include "platform/os/Console.h"
#include "platform/os/Errors.h"

namespace platform {
namespace {

std::vector<bool> ActiveFlags(const std::vector<GameObject*>& objects) {
    std::vector<bool> flags;
    flags.reserve(objects.size());
    for (const GameObject* o : objects) {
        flags.push_back(o->IsActiveInTree());
    }
    return flags;
}

}  // namespace

GameObject::GameObject(Key, std::string name_) : name(std::move(name_)) {}

GameObject::~GameObject() = default;

GameObject& GameObject::Create(std::string name, GameObject* parent) {
    return Engine::Instance().NewObject(std::move(name), parent, nullptr);
}

GameObject* GameObject::FindActive(std::string_view name) {
    for (GameObject* o : Engine::Instance().Objects()) {
        if (o->name == name && o->IsActiveInTree()) {
            return o;
        }
    }
    return nullptr;
}

bool GameObject::IsActiveInTree() const {
    for (const GameObject* o = this; o != nullptr; o = o->parent_) {
        if (!o->active_flag_) {
            return false;
        }
    }
    return true;
}

void GameObject::SetActiveFlag(bool value) {
    if (active_flag_ == value) {
        return;
    }
    const auto subtree = Subtree();
    // Taken before the flag changes, since the old state cannot be worked out afterwards. A child
    // whose own flag is off, for example, reads false both before and after.
    const auto before = ActiveFlags(subtree);
    active_flag_ = value;
    Engine::Instance().ActivityChanged(subtree, before);
}

void GameObject::SetParent(GameObject* parent) {
    if (parent == parent_) {
        return;
    }
    const auto subtree = Subtree();
    if (parent != nullptr && std::find(subtree.begin(), subtree.end(), parent) != subtree.end()) {
        throw ArgumentError("An object cannot be moved below itself: " + name);
    }
    const auto before = ActiveFlags(subtree);
    if (parent_ != nullptr) {
        // Read while still attached: once parent_ is null, root() is this object, whose own scene_
        // is empty. Moving to nullptr therefore leaves the object a root of the scene it was in.
        std::shared_ptr<Scene> scene = root().scene_;
        std::erase(parent_->children_, this);
        parent_ = nullptr;
        scene_ = std::move(scene);
    }
    if (parent != nullptr) {
        // A child holds no scene of its own; it takes on that of its new root, so a move can also
        // change the scene.
        scene_.reset();
        parent_ = parent;
        parent->children_.push_back(this);
    }
    Engine::Instance().ActivityChanged(subtree, before);
}

GameObject& GameObject::root() {
    GameObject* o = this;
    while (o->parent_ != nullptr) {
        o = o->parent_;
    }
    return *o;
}

Scene& GameObject::scene() const {
    // Only a root holds its scene. Called on the parent, root() serves a const object too.
    return *(parent_ != nullptr ? parent_->root().scene_ : scene_);
}

Component& GameObject::NewComponent(std::string_view typeName) {
    auto component = ComponentRegistry::Create(typeName);
    if (!component) {
        throw NotFoundError("No component type is registered as '" + std::string(typeName) + "'");
    }
    Component& added = *component;
    Attach(std::move(component));
    return added;
}

bool GameObject::DeliverMessage(std::string_view message, const std::any& argument) {
    // Qualified because the plain name would find this member, not the free function.
    return platform::DeliverMessage(*this, message, argument);
}

void GameObject::Attach(std::unique_ptr<Component> component) {
    component->owner_ = this;
    components_.push_back(std::move(component));
    Engine::Instance().WakeIfReady(*components_.back());
}

std::vector<GameObject*> GameObject::Subtree() {
    std::vector<GameObject*> out{this};
    // The list grows while it is walked, by index because push_back may move its storage. With
    // children B and C under A, and D under B, the result is A, B, C, D.
    for (size_t i = 0; i < out.size(); ++i) {
        for (GameObject* child : out[i]->children_) {
            out.push_back(child);
        }
    }
    return out;
}

bool DeliverMessage(GameObject& object, std::string_view message, const std::any& argument) {
    bool received = false;
    // Checked once, so a handler that turns the object off does not stop delivery to the
    // components after it.
    if (object.IsActiveInTree()) {
        // A handler may add components or change registrations: walk by index, call a copy.
        for (size_t i = 0; i < object.componentCount(); ++i) {
            Component& c = object.componentAt(i);
            const auto it = c.messages_.find(message);
            if (it == c.messages_.end()) {
                continue;
            }
            const Component::MessageHandler handler = it->second;
            received = true;
            handler(argument);
        }
    }
    if (!received) {
        Console::Error("No component of '" + object.name + "' takes the message '" +
                           std::string(message) + "'",
                       object.name);
    }
    return received;
}

void Destroy(GameObject& object) {
    Engine::Instance().MarkDestroyed(object);
}

void Destroy(const GameObjectRef& object) {
    if (GameObject* o = object.Get()) {
        Destroy(*o);
    }
}

void KeepAcrossSceneLoads(GameObject& object) {
    Scenes& scenes = Scenes::Current();
    if (!scenes.kept_) {
        scenes.kept_ = scenes.NewScene("KeptAcrossLoads");
    }
    // One assignment moves the whole tree, as everything below the root looks its scene up there.
    // The kept scene is not in loaded_, so UnloadAll passes it by.
    object.root().scene_ = scenes.kept_;
}

Component& NewComponent(GameObject& object, std::string_view typeName) {
    return object.NewComponent(typeName);
}

std::string ToText(const GameObjectRef& object) {
    const GameObject* o = object.Get();
    return o != nullptr ? o->name : std::string("null");
}

}  // namespace platform
