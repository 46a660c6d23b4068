#pragma once
// `Engine`: the frame loop and the owner of every scene object, scene and task. There is one
// engine at a time (making a second one raises InvalidOperationError); the host makes it, and
// so does each test that needs scene objects.
//
// One frame (Step):
//   1. Time::BeginFrame with the frame's real duration (scaled by Time::SpeedFactor);
//   2. OnFirstFrame for every awake, enabled component of an active object that has not
//      had it;
//   3. OnFrame for every started, enabled component of an active object;
//   4. the task phase: every task whose wait is over runs its next step, in start order;
//   5. deferred destruction: objects destroyed during the frame stop their tasks, get
//      OnDestroyed and go.
// Objects are walked in creation order and components in the order they were added. Work
// added during a phase waits for the next frame's phase (a component added in OnFrame starts
// next frame; a task started in the task phase resumes next frame at the earliest). An object
// being destroyed gets no OnFirstFrame or OnFrame and its tasks are not resumed.
//
// Tests drive frames with Step(exact duration); Run paces frames with the installed clock
// (platform::GetClock) and a sleeper that tests can replace to move a ManualClock instead.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/engine/Scenes.h"
#include "platform/engine/TaskScheduler.h"

namespace platform {

class Engine {
public:
    using Sleeper = std::function<void(double seconds)>;

    // Becomes the current engine; puts the frame time values back to their start.
    Engine();
    // Destroys every object (OnDestroyed included) and stops every task.
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The current engine, or nullptr.
    static Engine* Current();
    // The current engine; InvalidOperationError when there is none.
    static Engine& Instance();

    // Runs one frame of the given real duration in seconds. InvalidOperationError when called
    // from inside a frame.
    void Step(double realDeltaSeconds);
    // Runs frames at `targetFps` (no pacing when <= 0) until Quit, or until `maxSeconds` of
    // real time have passed when it is > 0. Returns the exit code given to Quit, else 0.
    int Run(double targetFps, double maxSeconds = 0.0);
    // Ends Run after the current frame.
    void Quit(int exitCode = 0);
    bool quitRequested() const { return quit_; }
    int exitCode() const { return exit_code_; }
    // Replaces the wait between frames of Run (by default the thread sleeps).
    void SetSleeper(Sleeper sleeper);

    // The host's focus and pause changes, told to every enabled component of active objects.
    void SetApplicationFocus(bool hasFocus);
    void SetApplicationPause(bool pauseStatus);

    // A host text message: delivers `text` (a std::string) as the named message `method` to
    // the object found by GameObject::FindActive(objectName). A missing object is reported on the
    // console. Returns whether a component received it.
    bool SendHostMessage(std::string_view objectName, std::string_view method,
                         const std::string& text);

    // Every object in creation order.
    std::vector<GameObject*> Objects() const;
    TaskScheduler& tasks() { return tasks_; }

private:
    friend class GameObject;
    friend class Scenes;
    friend void Destroy(GameObject& object);

    // Tells `notice` (through `call`) to each component that `wants` it, of the objects in
    // `objects` when the walk starts, while its object is active and not being destroyed.
    template <class Wants, class Call>
    void NotifyEach(const std::vector<std::shared_ptr<GameObject>>& objects, const char* notice,
                    Wants wants, Call call);
    GameObject& NewObject(std::string name, GameObject* parent, std::shared_ptr<Scene> scene);
    // Wakes the component when its object is active in the hierarchy (or queues it while a
    // scene is being made).
    void WakeIfReady(Component& component);
    void Wake(Component& component);
    // After an object's own flag or parent changed: stops the tasks of what went inactive,
    // wakes what became active.
    void ActivityChanged(const std::vector<GameObject*>& subtree,
                         const std::vector<bool>& wasActive);
    void MarkDestroyed(GameObject& object);
    void DestroyMarked();
    void BeginWakeBatch();
    void EndWakeBatch();
    Scenes& sceneManager() { return *scenes_; }

    std::vector<std::shared_ptr<GameObject>> objects_;
    TaskScheduler tasks_;
    std::unique_ptr<Scenes> scenes_;
    int wake_batch_ = 0;
    std::vector<Component*> pending_wake_;
    bool destroy_pending_ = false;
    bool in_step_ = false;
    bool quit_ = false;
    int exit_code_ = 0;
    Sleeper sleeper_;
};

}  // namespace platform
