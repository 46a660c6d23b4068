#pragma once
// A scene as data: its objects in order, each with a name, a parent, an own active flag and
// the type names of its components (made through ComponentRegistry). Scene files in bundles
// are read into this form; tests and the host write it directly.

#include <string>
#include <vector>

namespace platform {

struct SceneObjectDescription {
    std::string name;
    // Index of the parent in the scene's object list; it must come earlier. -1: a root.
    int parent = -1;
    bool active = true;
    std::vector<std::string> components;

    bool operator==(const SceneObjectDescription&) const = default;
};

struct SceneDescription {
    std::string name;
    std::vector<SceneObjectDescription> objects;

    bool operator==(const SceneDescription&) const = default;
};

}  // namespace platform
