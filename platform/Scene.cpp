/*
 * Finds a scene's root objects by walking the engine's object list for those without a parent that
 * belong to it.
 */
#include "platform/Scene.h"

#include "platform/Engine.h"
#include "platform/GameObject.h"

namespace platform {

std::vector<GameObject*> Scene::GetRootGameObjects() const {
    std::vector<GameObject*> roots;
    for (GameObject* o : Engine::Instance().Objects()) {
        if (o->parent() == nullptr && o->scene_.get() == this) {
            roots.push_back(o);
        }
    }
    return roots;
}

}  // namespace platform
