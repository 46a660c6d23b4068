#pragma once
// `Scene`: one loaded scene, a set of root objects with everything below them. Made and
// unloaded by Scenes; an object refers to the scene of its root.

#include <string>
#include <utility>
#include <vector>

namespace platform {

class GameObject;

class Scene {
    struct Key {};  // only the scene manager makes scenes

public:
    Scene(Key, std::string name, int handle) : name_(std::move(name)), handle_(handle) {}
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    // Unique among the scenes of one engine.
    int handle() const { return handle_; }
    // False once the scene was unloaded (its objects then go at the end of the frame).
    bool StillLoaded() const { return loaded_; }
    // Its root objects in creation order.
    std::vector<GameObject*> Roots() const;
    int RootCount() const { return static_cast<int>(Roots().size()); }

private:
    friend class Scenes;
    std::string name_;
    int handle_;
    bool loaded_ = true;
};

}  // namespace platform
