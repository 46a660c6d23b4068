/*
 * Logs through Debuger about once a second for a set number of seconds, then quits the engine.
 * Start needs a Coroutine_Runner in the scene and ends the run with code 1 when there is none.
 * Otherwise it queues the first Tick on that runner, and each Tick queues its successor through
 * TickLater until the count in ticks_ reaches the limit.
 */
#include "host/ClientDemo.h"

#include <functional>

#include "foundation/Coroutine_Runner.h"
#include "foundation/Debuger.h"
#include "foundation/Format.h"
#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Time.h"

namespace {
const platform::RegisterComponent<ClientDemo> kRegistered("ClientDemo");
}  // namespace

void ClientDemo::Start() {
    Coroutine_Runner* runner = Coroutine_Runner::Instance;
    if (runner == nullptr) {
        Debuger::LogError("client: the first scene has no Coroutine_Runner");
        platform::Engine::Instance().Quit(1);
        return;
    }
    Debuger::LogError(FormatText("client: first scene started, the demo runs {0} s", {seconds}));
    // This callback captures nothing, so unlike the ticks it needs no check that the component
    // still exists.
    runner->YieldAndCallback({}, [] {
        Debuger::PrintLog(
            FormatText("client: second frame, frame count {0}", {platform::Time::frameCount()}),
            true, false);
    });
    runner->WaitToInvoke(TickLater(), 1.0f);
}

// The runner may outlive this component: the callback checks that the demo's object is still
// there before it touches the component.
std::function<void()> ClientDemo::TickLater() {
    return [this, self = gameObject().Ref()] {
        if (self.Exists()) {
            Tick();
        }
    };
}

void ClientDemo::Tick() {
    ++ticks_;
    Debuger::PrintLog(FormatText("client: {0} s of game time, {1} frames",
                                 {platform::Time::time(), platform::Time::frameCount()}),
                      true, false);
    // With seconds at 3, the ticks counted 1 and 2 queue another and the third quits.
    if (ticks_ < seconds) {
        Coroutine_Runner::Instance->WaitToInvoke(TickLater(), 1.0f);
        return;
    }
    Debuger::LogError("client: demo done");
    platform::Engine::Instance().Quit(0);
}
