#pragma once
// Scenes of the running engine: the active scene (where new objects go), the scenes loaded
// beside it, and the scene of objects kept across loads ("KeptAcrossLoads", not counted
// among the loaded scenes).
//
// Loading is synchronous: the scene's objects and components are made inside the call, then
// the components of active objects are woken (OnWake) in scene order; they get their
// OnFirstFrame in the next frame. A replacing load first unloads every loaded scene: their
// objects are destroyed as by Destroy (at the end of the frame), objects kept across loads
// stay. An adding load adds the scene beside the others and leaves the active scene as it is.
//
// Loading by name asks the scene sources in the order they were added (open bundles add
// theirs); the first that knows the name gives its description.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/Scene.h"
#include "platform/engine/SceneDescription.h"

namespace platform {

enum class SceneLoad { Replace, Add };

class Scenes {
public:
    using SceneSource = std::function<std::optional<SceneDescription>(const std::string& name)>;

    static Scene& Active();
    // The first loaded scene with this name, or nullptr.
    static Scene* Named(std::string_view name);
    static int Count();
    static Scene& At(int index);

    // Loads a scene by name from the scene sources. When none knows it: one console error,
    // false, and nothing changes.
    static bool Load(const std::string& name, SceneLoad mode = SceneLoad::Replace);
    // Makes the scene from its description. A parent index that does not point to an earlier
    // object raises ArgumentError before anything is made; an unknown component type name is
    // reported on the console and skipped.
    static Scene& Make(const SceneDescription& description, SceneLoad mode = SceneLoad::Replace);

    // Returns an id for RemoveSource.
    static int AddSource(SceneSource source);
    static void RemoveSource(int id);

    Scenes();
    Scenes(const Scenes&) = delete;
    Scenes& operator=(const Scenes&) = delete;

private:
    friend class Engine;
    friend class GameObject;
    friend void KeepAcrossSceneLoads(GameObject& object);

    static Scenes& Current();
    std::shared_ptr<Scene> NewScene(std::string name);
    void UnloadAll();

    std::vector<std::shared_ptr<Scene>> loaded_;
    std::shared_ptr<Scene> active_;
    std::shared_ptr<Scene> kept_;  // made on first use
    std::vector<std::pair<int, SceneSource>> sources_;
    int next_handle_ = 1;
    int next_source_ = 1;
};

}  // namespace platform
