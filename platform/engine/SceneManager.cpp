/*
 * Holds the loaded scenes and builds new ones from descriptions, with the static calls working on
 * the instance that belongs to the current engine. A load by name asks the sources for a
 * description and passes it to Instantiate, which checks it, unloads the old scenes for a single
 * load, registers the new scene and then makes its objects. Unloading only marks: the scenes leave
 * the list at once, while their objects are left to the engine's deferred destruction.
 */
#include "platform/engine/SceneManager.h"

#include <algorithm>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/os/Console.h"
#include "platform/os/Errors.h"

namespace platform {

// Starts with one empty scene that is both active and loaded, so GetActiveScene has a scene to
// return before any load.
SceneManager::SceneManager() : active_(NewScene("Untitled")) {
    loaded_.push_back(active_);
}

SceneManager& SceneManager::Current() {
    return Engine::Instance().sceneManager();
}

Scene& SceneManager::GetActiveScene() {
    return *Current().active_;
}

bool SceneManager::SetActiveScene(Scene& scene) {
    SceneManager& self = Current();
    for (const auto& s : self.loaded_) {
        if (s.get() == &scene) {
            // Stores the shared pointer from the list, so active_ shares ownership of the scene.
            // The kept scene is not in that list and is refused.
            self.active_ = s;
            return true;
        }
    }
    return false;
}

Scene* SceneManager::GetSceneByName(std::string_view name) {
    for (const auto& s : Current().loaded_) {
        if (s->name() == name) {
            return s.get();
        }
    }
    return nullptr;
}

int SceneManager::sceneCount() {
    return static_cast<int>(Current().loaded_.size());
}

Scene& SceneManager::GetSceneAt(int index) {
    const auto& loaded = Current().loaded_;
    // With three scenes loaded, 0 to 2 are valid. The sign is tested before the cast, which would
    // turn -1 into a huge index.
    if (index < 0 || index >= static_cast<int>(loaded.size())) {
        throw IndexError("No loaded scene at index " + std::to_string(index));
    }
    return *loaded[static_cast<size_t>(index)];
}

bool SceneManager::LoadScene(const std::string& name, LoadSceneMode mode) {
    // A copy: a source may add or remove sources while it looks.
    const auto sources = Current().sources_;
    for (const auto& [id, source] : sources) {
        if (auto description = source(name)) {
            if (description->name.empty()) {
                description->name = name;
            }
            // A description that Instantiate refuses throws out of this call; later sources are
            // not tried.
            Instantiate(*description, mode);
            return true;
        }
    }
    Console::Error("Scene '" + name + "' couldn't be loaded: no scene source has it");
    return false;
}

Scene& SceneManager::Instantiate(const SceneDescription& description, LoadSceneMode mode) {
    const auto& objects = description.objects;
    for (size_t i = 0; i < objects.size(); ++i) {
        const int parent = objects[i].parent;
        // Object 2 may name -1, 0 or 1. This runs before UnloadAll, so a refused description
        // leaves the loaded scenes as they were, and the lookup in made below can rely on it.
        if (parent < -1 || parent >= static_cast<int>(i)) {
            throw ArgumentError("Scene '" + description.name + "': object " + std::to_string(i) +
                                " ('" + objects[i].name + "') names the parent " +
                                std::to_string(parent) + ", which is not an earlier object");
        }
    }

    Engine& engine = Engine::Instance();
    SceneManager& self = engine.sceneManager();
    if (mode == LoadSceneMode::Single) {
        self.UnloadAll();
    }
    auto scene = self.NewScene(description.name);
    self.loaded_.push_back(scene);
    if (mode == LoadSceneMode::Single) {
        self.active_ = scene;
    }

    // Every object and component first, then Awake in scene order.
    engine.BeginAwakeBatch();
    // Ends the batch in a destructor so that it closes on return and also when making an object
    // throws.
    struct EndBatch {
        Engine& engine;
        ~EndBatch() { engine.EndAwakeBatch(); }
    } end{engine};
    std::vector<GameObject*> made;
    made.reserve(objects.size());
    for (const auto& d : objects) {
        GameObject* parent = d.parent >= 0 ? made[static_cast<size_t>(d.parent)] : nullptr;
        GameObject& object = engine.NewObject(d.name, parent, scene);
        object.active_self_ = d.active;
        made.push_back(&object);
        for (const auto& typeName : d.components) {
            auto component = ComponentRegistry::Create(typeName);
            if (!component) {
                Console::Error("Scene '" + description.name +
                                   "': no component type is "
                                   "registered as '" +
                                   typeName + "'",
                               d.name);
                continue;
            }
            object.Attach(std::move(component));
        }
    }
    return *scene;
}

int SceneManager::AddSceneSource(SceneSource source) {
    SceneManager& self = Current();
    const int id = self.next_source_++;
    self.sources_.emplace_back(id, std::move(source));
    return id;
}

void SceneManager::RemoveSceneSource(int id) {
    // An unknown id removes nothing.
    std::erase_if(Current().sources_, [id](const auto& s) { return s.first == id; });
}

std::shared_ptr<Scene> SceneManager::NewScene(std::string name) {
    return std::make_shared<Scene>(Scene::Key{}, std::move(name), next_handle_++);
}

void SceneManager::UnloadAll() {
    Engine& engine = Engine::Instance();
    for (const auto& scene : loaded_) {
        scene->loaded_ = false;
        for (GameObject* root : scene->GetRootGameObjects()) {
            engine.MarkDestroyed(*root);
        }
    }
    // Drops only this list's references; active_ still holds its old scene until Instantiate
    // replaces it.
    loaded_.clear();
}

}  // namespace platform
