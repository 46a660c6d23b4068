/*
 * Turns scene descriptions into live objects and keeps the list of loaded scenes, in load order,
 * for the current engine. Load finds a description and hands it to Make, which validates it,
 * unloads the old scenes if asked to, registers the new scene and fills it while the engine holds
 * back waking. The order matters: checks come before unloading, and objects and components are
 * made before the first one is woken. Objects kept across loads belong to a scene outside the
 * list, which is why a replacing load does not reach them.
 */
#include "platform/engine/Scenes.h"

#include <algorithm>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/os/Console.h"
#include "platform/os/Errors.h"

namespace platform {

Scenes::Scenes() : active_(NewScene("Untitled")) {
    loaded_.push_back(active_);
}

Scenes& Scenes::Current() {
    return Engine::Instance().sceneManager();
}

Scene& Scenes::Active() {
    return *Current().active_;
}

Scene* Scenes::Named(std::string_view name) {
    for (const auto& s : Current().loaded_) {
        if (s->name() == name) {
            return s.get();
        }
    }
    return nullptr;
}

int Scenes::Count() {
    return static_cast<int>(Current().loaded_.size());
}

Scene& Scenes::At(int index) {
    const auto& loaded = Current().loaded_;
    if (index < 0 || index >= static_cast<int>(loaded.size())) {
        throw IndexError("No loaded scene at index " + std::to_string(index));
    }
    return *loaded[static_cast<size_t>(index)];
}

bool Scenes::Load(const std::string& name, SceneLoad mode) {
    // A copy: a source may add or remove sources while it looks.
    const auto sources = Current().sources_;
    for (const auto& [id, source] : sources) {
        if (auto description = source(name)) {
            if (description->name.empty()) {
                // Without a name of its own the scene takes the requested one, so Named can find
                // it.
                description->name = name;
            }
            Make(*description, mode);
            return true;
        }
    }
    Console::Error("Scene '" + name + "' couldn't be loaded: no scene source has it");
    return false;
}

Scene& Scenes::Make(const SceneDescription& description, SceneLoad mode) {
    const auto& objects = description.objects;
    for (size_t i = 0; i < objects.size(); ++i) {
        const int parent = objects[i].parent;
        if (parent < -1 || parent >= static_cast<int>(i)) {
            throw ArgumentError("Scene '" + description.name + "': object " + std::to_string(i) +
                                " ('" + objects[i].name + "') names the parent " +
                                std::to_string(parent) + ", which is not an earlier object");
        }
    }

    Engine& engine = Engine::Instance();
    Scenes& self = engine.sceneManager();
    if (mode == SceneLoad::Replace) {
        self.UnloadAll();
    }
    auto scene = self.NewScene(description.name);
    self.loaded_.push_back(scene);
    if (mode == SceneLoad::Replace) {
        self.active_ = scene;
    }

    // Every object and component first, then OnWake in scene order.
    engine.BeginWakeBatch();
    struct EndBatch {
        Engine& engine;
        ~EndBatch() { engine.EndWakeBatch(); }
    } end{engine};
    std::vector<GameObject*> made;
    made.reserve(objects.size());
    for (const auto& d : objects) {
        // The check above guarantees that made already has this entry: for object 3 with parent 1,
        // made holds 0 to 2.
        GameObject* parent = d.parent >= 0 ? made[static_cast<size_t>(d.parent)] : nullptr;
        GameObject& object = engine.NewObject(d.name, parent, scene);
        // Written directly, without SetActiveFlag and its ActivityChanged call, as the object has
        // no components or children yet.
        object.active_flag_ = d.active;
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

int Scenes::AddSource(SceneSource source) {
    Scenes& self = Current();
    // Ids count up and are not reused after a removal, so a stale id does not remove a newer
    // source.
    const int id = self.next_source_++;
    self.sources_.emplace_back(id, std::move(source));
    return id;
}

void Scenes::RemoveSource(int id) {
    std::erase_if(Current().sources_, [id](const auto& s) { return s.first == id; });
}

std::shared_ptr<Scene> Scenes::NewScene(std::string name) {
    // Scene's constructor is public for make_shared, and the private Key limits who can call it.
    // The new scene is not yet in loaded_; the caller adds it if it counts as loaded.
    return std::make_shared<Scene>(Scene::Key{}, std::move(name), next_handle_++);
}

void Scenes::UnloadAll() {
    Engine& engine = Engine::Instance();
    for (const auto& scene : loaded_) {
        scene->loaded_ = false;
        for (GameObject* root : scene->Roots()) {
            engine.MarkDestroyed(*root);
        }
    }
    // The scenes can outlive this list: their roots hold shared pointers to them until they are
    // destroyed.
    loaded_.clear();
}

}  // namespace platform
