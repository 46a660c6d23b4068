#pragma once
// `Coroutine_Runner`: the long-lived component that hosts frame-driven tasks for code that has
// no component of its own, with two ready-made tasks: a callback after a wait
// (YieldAndCallback) and a callback after a delay in seconds (WaitToInvoke).
//
// It is placed in a scene or added by the downloaded logic (registered by the type name
// "Coroutine_Runner"); nothing in the core makes one. On Awake it becomes `Instance` (a later
// runner replaces an earlier one) and its object is kept across scene loads. Its tasks run
// while its object exists and is active; when the object goes or turns inactive the engine
// stops them and their callbacks never run.
//
// holdWait keeps one shared wait object per exact delay value. It is bounded: the first
// kHoldWaitMaxEntries distinct delays are kept for the life of the runner; any further delay
// value gets a fresh wait object that is not stored. A NaN delay is never stored either (it
// cannot be a map key) and never ends.
//
// Main thread only.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Task.h"

class Coroutine_Runner : public platform::Component {
public:
    using Callback = std::function<void()>;

    static constexpr size_t kHoldWaitMaxEntries = 256;

    // The runner, set when one wakes; nullptr before and after it is destroyed.
    static inline Coroutine_Runner* Instance = nullptr;

    Coroutine_Runner() = default;

    // Waits for `to_yield`, then calls `callback`. A task body starts at once, inside this
    // call, as a task nested in the runner's task, and the callback runs after its last step;
    // nothing (an empty YieldObject) waits one frame; a wait object waits as it says.
    void YieldAndCallback(platform::YieldObject to_yield, Callback callback);
    // Waits `time` seconds of scaled game time, then calls `callback`.
    void WaitToInvoke(Callback callback, float time);

    // The number of stored delay values.
    size_t HoldWaitCount() const { return holdWait.size(); }

protected:
    void Awake();
    void OnDestroy();

private:
    // The engine's notices, each handed to the operation of the same meaning above.
    void OnWake() override { Awake(); }
    void OnDestroyed() override { OnDestroy(); }

    platform::Task CoBody(platform::YieldObject to_yield, Callback callback);
    platform::Task DoWaitToInvoke(Callback callback, float time);

    std::map<float, std::shared_ptr<platform::Delay>> holdWait;
};
