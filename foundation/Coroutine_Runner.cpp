/*
 * Runs callbacks after a wait by turning each request into a coroutine that StartTask drives. Both
 * bodies wait first and test the callback afterwards, so an empty callback still costs the wait
 * but calls nothing.
 */
#include "foundation/Coroutine_Runner.h"

#include <cmath>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/GameObject.h"

namespace {
const platform::RegisterComponent<Coroutine_Runner> kRegistered("Coroutine_Runner");
}  // namespace

void Coroutine_Runner::Awake() {
    Instance = this;
    platform::KeepAcrossSceneLoads(owner());
}

void Coroutine_Runner::OnDestroy() {
    // A newer runner may have taken over Instance; destroying the older one must not clear it.
    if (Instance == this) {
        Instance = nullptr;
    }
}

void Coroutine_Runner::YieldAndCallback(platform::YieldObject to_yield, Callback callback) {
    StartTask(CoBody(std::move(to_yield), std::move(callback)));
}

void Coroutine_Runner::WaitToInvoke(Callback callback, float time) {
    StartTask(DoWaitToInvoke(std::move(callback), time));
}

// Both parameters are taken by value because the body resumes after the caller has returned;
// references would dangle.
platform::Task Coroutine_Runner::CoBody(platform::YieldObject to_yield, Callback callback) {
    co_await std::move(to_yield);
    if (callback) {
        callback();
    }
}

platform::Task Coroutine_Runner::DoWaitToInvoke(Callback callback, float time) {
    std::shared_ptr<platform::Delay> wait;
    const bool storable = !std::isnan(time);  // NaN breaks the map's ordering
    if (const auto it = storable ? holdWait.find(time) : holdWait.end(); it != holdWait.end()) {
        wait = it->second;
    } else {
        wait = std::make_shared<platform::Delay>(time);
        if (storable && holdWait.size() < kHoldWaitMaxEntries) {
            holdWait.emplace(time, wait);
        }
    }
    co_await wait;
    if (callback) {
        callback();
    }
}
