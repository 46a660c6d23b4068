#pragma once
// `Behaviour`: the base of every component. A component lives on one scene object, which owns
// it; the engine calls its notices (see Engine.h for the order within a frame):
//   Awake      once, when it is added to an object that is active in the hierarchy, or else
//              when its object first becomes active in the hierarchy (for a scene made from a
//              description: after every object and component of the scene exists);
//   Start      once, before its first Update, in the first frame in which it is enabled and
//              its object is active in the hierarchy;
//   Update     every frame while it is enabled and its object is active in the hierarchy;
//   OnApplicationFocus / OnApplicationPause   when the host's focus or pause state changes,
//              to enabled components of active objects;
//   OnDestroy  at the end of the frame in which its object was destroyed, when it was awake.
// An exception thrown by a notice is written to the console at error level; the engine goes
// on with the next component.
//
// The constructor runs before the component is attached: gameObject() is valid from Awake on.

#include <any>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/engine/Task.h"

namespace platform {

class Engine;
class GameObject;
class Behaviour;

bool SendMessage(GameObject& object, std::string_view message, const std::any& argument);

class Behaviour {
public:
    using MessageHandler = std::function<void(const std::any& argument)>;

    Behaviour() = default;
    virtual ~Behaviour() = default;
    Behaviour(const Behaviour&) = delete;
    Behaviour& operator=(const Behaviour&) = delete;

    // A disabled component gets no Start, Update, focus or pause notices; its tasks go on and
    // it still receives named messages.
    bool enabled = true;

    GameObject& gameObject() const { return *game_object_; }
    // Enabled, and its object active in the hierarchy.
    bool isActiveAndEnabled() const;

    // Starts a task owned by this component: its first step runs now, up to its first
    // suspension; every later step runs in the task phase of a frame. Refused, with a console
    // error and an empty handle, when the object is not active in the hierarchy; the task's
    // body does not run then.
    Coroutine StartCoroutine(Task task);
    void StopCoroutine(const Coroutine& task);
    void StopAllCoroutines();

    // Makes this component a receiver of the named message (see SendMessage in GameObject.h).
    // A second registration of one name replaces the first.
    void RegisterMessage(std::string name, MessageHandler handler);
    void UnregisterMessage(std::string_view name);
    bool TakesMessage(std::string_view name) const;

protected:
    virtual void Awake() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void OnApplicationFocus(bool /*hasFocus*/) {}
    virtual void OnApplicationPause(bool /*pauseStatus*/) {}
    virtual void OnDestroy() {}

private:
    friend class Engine;
    friend class GameObject;
    friend bool SendMessage(GameObject& object, std::string_view message, const std::any& argument);

    GameObject* game_object_ = nullptr;
    bool awoken_ = false;
    bool started_ = false;
    std::map<std::string, MessageHandler, std::less<>> messages_;
};

}  // namespace platform
