#pragma once
// `Component`: the base of every component. A component lives on one scene object, which owns
// it; the engine calls its notices (see Engine.h for the order within a frame):
//   OnWake          once, when it is added to an object that is active in the hierarchy, or
//                   else when its object first becomes active in the hierarchy (for a scene made
//                   from a description: after every object and component of the scene exists);
//   OnFirstFrame    once, before its first OnFrame, in the first frame in which it is enabled
//                   and its object is active in the hierarchy;
//   OnFrame         every frame while it is enabled and its object is active in the hierarchy;
//   OnFocusChanged / OnPauseChanged   when the host's focus or pause state changes, to enabled
//                   components of active objects;
//   OnDestroyed     at the end of the frame in which its object was destroyed, when it was
//                   awake.
// An exception thrown by a notice is written to the console at error level; the engine goes
// on with the next component.
//
// The constructor runs before the component is attached: owner() is valid from OnWake on.

#include <any>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/engine/Task.h"

namespace platform {

class Engine;
class GameObject;
class Component;

bool DeliverMessage(GameObject& object, std::string_view message, const std::any& argument);

class Component {
public:
    using MessageHandler = std::function<void(const std::any& argument)>;

    Component() = default;
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    // A disabled component gets no first-frame, frame, focus or pause notices; its tasks go on
    // and it still receives named messages.
    bool enabled = true;

    // The object the component lives on.
    GameObject& owner() const { return *owner_; }

    // Starts a task owned by this component: its first step runs now, up to its first
    // suspension; every later step runs in the task phase of a frame. Refused, with a console
    // error and an empty handle, when the object is not active in the hierarchy; the task's
    // body does not run then.
    TaskHandle StartTask(Task task);
    void StopTask(const TaskHandle& task);
    void StopAllTasks();

    // Makes this component a receiver of the named message (see DeliverMessage in GameObject.h).
    // A second registration of one name replaces the first.
    void TakeMessage(std::string name, MessageHandler handler);
    void DropMessage(std::string_view name);

protected:
    virtual void OnWake() {}
    virtual void OnFirstFrame() {}
    virtual void OnFrame() {}
    virtual void OnFocusChanged(bool /*hasFocus*/) {}
    virtual void OnPauseChanged(bool /*paused*/) {}
    virtual void OnDestroyed() {}

private:
    friend class Engine;
    friend class GameObject;
    friend bool DeliverMessage(GameObject& object, std::string_view message,
                               const std::any& argument);

    GameObject* owner_ = nullptr;
    bool awoken_ = false;
    bool started_ = false;
    std::map<std::string, MessageHandler, std::less<>> messages_;
};

}  // namespace platform
