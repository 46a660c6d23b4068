#pragma once
// Scenes of the running engine: the active scene (where new objects go), the scenes loaded
// beside it, and the scene of objects kept across loads ("DontDestroyOnLoad", not counted
// among the loaded scenes).
//
// Loading is synchronous: the scene's objects and components are made inside the call, then
// the components of active objects are woken (Awake) in scene order; they Start in the next
// frame. A single load first unloads every loaded scene: their objects are destroyed as by
// Destroy (at the end of the frame), objects kept across loads stay. An additive load adds
// the scene beside the others and leaves the active scene as it is.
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

enum class LoadSceneMode { Single, Additive };

class SceneManager {
public:
    using SceneSource = std::function<std::optional<SceneDescription>(const std::string& name)>;

    static Scene& GetActiveScene();
    // Makes a loaded scene the active one; false for a scene that is not loaded.
    static bool SetActiveScene(Scene& scene);
    // The first loaded scene with this name, or nullptr.
    static Scene* GetSceneByName(std::string_view name);
    static int sceneCount();
    static Scene& GetSceneAt(int index);

    // Loads a scene by name from the scene sources. When none knows it: one console error,
    // false, and nothing changes.
    static bool LoadScene(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
    // Makes the scene from its description. A parent index that does not point to an earlier
    // object raises ArgumentError before anything is made; an unknown component type name is
    // reported on the console and skipped.
    static Scene& Instantiate(const SceneDescription& description,
                              LoadSceneMode mode = LoadSceneMode::Single);

    // Returns an id for RemoveSceneSource.
    static int AddSceneSource(SceneSource source);
    static void RemoveSceneSource(int id);

    SceneManager();
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

private:
    friend class Engine;
    friend class GameObject;
    friend void DontDestroyOnLoad(GameObject& object);

    static SceneManager& Current();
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
