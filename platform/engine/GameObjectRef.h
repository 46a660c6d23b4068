#pragma once
// `GameObjectRef`: a handle to a scene object that can say whether the object still exists.
// Scene objects are owned by the engine; hold them through this handle wherever they may be
// destroyed while the holder lives (event listeners, callbacks, other objects).

#include <memory>
#include <string>

namespace platform {

class GameObject;

class GameObjectRef {
public:
    GameObjectRef() = default;

    // True until the engine has destroyed the object (at the end of the frame of its Destroy).
    bool Exists() const { return !object_.expired(); }
    explicit operator bool() const { return Exists(); }
    // The object, or nullptr once it is gone. The engine keeps it alive until the end of the
    // frame at least, so the pointer may be used within the current step.
    GameObject* Get() const { return object_.lock().get(); }
    GameObject* operator->() const { return Get(); }

    // The same object (also after it is gone); two empty handles are equal.
    friend bool operator==(const GameObjectRef& a, const GameObjectRef& b) {
        return !a.object_.owner_before(b.object_) && !b.object_.owner_before(a.object_);
    }
    friend bool operator<(const GameObjectRef& a, const GameObjectRef& b) {
        return a.object_.owner_before(b.object_);
    }

private:
    friend class GameObject;
    explicit GameObjectRef(std::weak_ptr<GameObject> object) : object_(std::move(object)) {}
    std::weak_ptr<GameObject> object_;
};

// The text form of a scene object is its name; a gone object reads "null".
std::string ToText(const GameObjectRef& object);

}  // namespace platform
