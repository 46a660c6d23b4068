/*
 * Finds a scene's root objects by filtering the engine's object list on each call, since the scene
 * keeps no list itself.
 */
#include "platform/engine/Scene.h"

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace platform {

std::vector<GameObject*> Scene::Roots() const {
    std::vector<GameObject*> roots;
    for (GameObject* o : Engine::Instance().Objects()) {
        if (o->parent() == nullptr && o->scene_.get() == this) {
            roots.push_back(o);
        }
    }
    return roots;
}

}  // namespace platform
