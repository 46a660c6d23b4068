#pragma once
// `GameObject`: a scene object with a name, an own active flag, a parent, children and
// components. Objects are made by the engine (GameObject::Create, or a scene description) and
// owned by it; code refers to them by GameObject& within a step and by GameObjectRef beyond.
//
// Active in the hierarchy: the object and every parent up to the root are active. Making an
// object inactive in the hierarchy stops every task of its components (and of the components
// below it) at once; making it active again wakes components that were never awake.
//
// Destroy is deferred: the object and its children get no more OnFirstFrame or OnFrame notices
// and their tasks are not resumed; at the end of the frame their tasks are stopped, OnDestroyed
// runs and the objects go (GameObjectRef::Exists turns false).

#include <any>
#include <concepts>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/GameObjectRef.h"

namespace platform {

class Engine;
class Scene;

class GameObject : public std::enable_shared_from_this<GameObject> {
    struct Key {};  // only the engine makes objects

public:
    GameObject(Key, std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    // Makes an object in the active scene, or as the last child of `parent`.
    static GameObject& Create(std::string name = "GameObject", GameObject* parent = nullptr);
    // The first object in creation order with this name that is active in the hierarchy.
    static GameObject* FindActive(std::string_view name);

    std::string name;

    // The object's own active flag.
    bool ActiveFlag() const { return active_flag_; }
    bool IsActiveInTree() const;
    void SetActiveFlag(bool value);

    GameObject* parent() const { return parent_; }
    // Moves the object under `parent` (last child), or to the root of its scene for nullptr.
    // A parent inside this object's own subtree is refused with an ArgumentError.
    void SetParent(GameObject* parent);
    const std::vector<GameObject*>& children() const { return children_; }
    GameObject& root();

    // The scene of the object's root.
    Scene& scene() const;

    GameObjectRef Ref() { return GameObjectRef(weak_from_this()); }
    // True from Destroy until the object goes at the end of the frame.
    bool IsBeingDestroyed() const { return destroying_; }

    template <class T, class... Args>
    requires std::derived_from<T, Component> T& NewComponent(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& added = *component;
        Attach(std::move(component));
        return added;
    }
    // A component of a type registered by name (ComponentRegistry); NotFoundError when no
    // type has that name.
    Component& NewComponent(std::string_view typeName);

    template <class T>
    T* FindComponent() const {
        for (const auto& c : components_) {
            if (auto* found = dynamic_cast<T*>(c.get())) {
                return found;
            }
        }
        return nullptr;
    }
    size_t componentCount() const { return components_.size(); }
    Component& componentAt(size_t index) const { return *components_.at(index); }

    // Named-message delivery; see the free function DeliverMessage.
    bool DeliverMessage(std::string_view message, const std::any& argument = {});

private:
    friend class Engine;
    friend class Scenes;
    friend class Scene;
    friend void KeepAcrossSceneLoads(GameObject& object);

    void Attach(std::unique_ptr<Component> component);
    // This object and everything below it, parents before children.
    std::vector<GameObject*> Subtree();

    bool active_flag_ = true;
    bool destroying_ = false;
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    std::shared_ptr<Scene> scene_;  // set on roots only
    std::vector<std::unique_ptr<Component>> components_;
};

// Delivers the named message with its argument to every component of `object` that takes the
// name (Component::TakeMessage), in component order, disabled components included. An
// object that is not active in the hierarchy receives nothing. When no component received the
// message, one console line at error level says so (context: the object's name). An
// exception thrown by a handler goes to the caller; the components after it do not receive
// the message. Returns whether any component received it.
bool DeliverMessage(GameObject& object, std::string_view message, const std::any& argument = {});

// Destroys the object and its children at the end of the frame.
void Destroy(GameObject& object);
void Destroy(const GameObjectRef& object);

// Keeps the object's root, with everything below it, across scene loads.
void KeepAcrossSceneLoads(GameObject& object);

// A component made by name (ComponentRegistry); NotFoundError when no type has that name.
Component& NewComponent(GameObject& object, std::string_view typeName);

}  // namespace platform
