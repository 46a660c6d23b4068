// Event bus benchmarks, each next to the plainest hand-off that does the same job (comparisons
// in docs/performance.md):
// - EventConnLua: take a payload packet, fill it, send it to one handler, against a call of a
//   std::function under a mutex;
// - EventMgr: post events and drain them to one listening scene object, against a mutex-guarded
//   std::deque hand-off to a std::function. Both sides build the same event lists, so the
//   allocation of each list (the sender's own) is on both sides.

#include <benchmark/benchmark.h>

#include <any>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "bench/MeasuredRounds.h"
#include "events/EventConnLua.h"
#include "events/EventMgr.h"
#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

using clientcore::Object;

namespace bench {
namespace {

constexpr int32_t kEventId = 51000;
constexpr int kEventsPerDrain = 64;

void BM_EventConnLuaSend(benchmark::State& state) {
    EventConnLua& bus = EventConnLua::Instance();
    bus.ClearAllEvent();
    int64_t sum = 0;
    bus.RegistEvent(kEventId, std::string("EventBench"),
                    EventConnLua::EventConnLuaHandler(
                        [&sum](DataPacket* packet) { sum += packet->GetInt(0); }));
    int32_t value = 0;
    auto send = [&] {
        bus.PopDataPacket()->SetInt(++value);
        bus.SendEvent(kEventId);
    };
    RunMeasuredRounds(state, 100, 1, Allocations::ThisThread, send);
    benchmark::DoNotOptimize(sum);
    bus.ClearAllEvent();
}
BENCHMARK(BM_EventConnLuaSend);

void BM_MutexFunctionCall(benchmark::State& state) {
    std::mutex mutex;
    int64_t sum = 0;
    const std::function<void(int32_t)> handler = [&sum](int32_t v) { sum += v; };
    int32_t value = 0;
    for (auto _ : state) {
        const std::lock_guard lock(mutex);
        handler(++value);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_MutexFunctionCall);

// A scene object's component that takes "onEvent" and adds up the events' second values.
class Listener : public platform::Component {
public:
    int64_t sum = 0;

protected:
    void OnWake() override {
        TakeMessage("onEvent", [this](const std::any& argument) {
            const EventMgr::EventArgs& event = *EventMgr::EventArgsOf(argument);
            sum += *event[1].TryGet<int32_t>();
        });
    }
};

void BM_EventMgrPostAndDrain(benchmark::State& state) {
    platform::Engine engine;
    auto& object = platform::GameObject::Create("Listener");
    const Listener& listener = object.NewComponent<Listener>();
    EventMgr& bus = EventMgr::Instance();
    bus.RegistEventListener(kEventId, object.Ref());
    auto round = [&] {
        for (int32_t i = 0; i < kEventsPerDrain; ++i) {
            bus.SendEvent({Object(kEventId), Object(i)});
        }
        bus.OnUpdate();
    };
    RunMeasuredRounds(state, 1, kEventsPerDrain, Allocations::ThisThread, round);
    state.SetItemsProcessed(state.iterations() * kEventsPerDrain);
    benchmark::DoNotOptimize(listener.sum);
    bus.RemoveEventListener(kEventId, object.Ref());
}
BENCHMARK(BM_EventMgrPostAndDrain);

void BM_MutexDequeHandoff(benchmark::State& state) {
    std::mutex mutex;
    std::deque<EventMgr::EventArgs> queue;
    int64_t sum = 0;
    const std::function<void(const EventMgr::EventArgs&)> deliver =
        [&sum](const EventMgr::EventArgs& event) { sum += *event[1].TryGet<int32_t>(); };
    auto round = [&] {
        for (int32_t i = 0; i < kEventsPerDrain; ++i) {
            EventMgr::EventArgs event{Object(kEventId), Object(i)};
            const std::lock_guard lock(mutex);
            queue.push_back(std::move(event));
        }
        const std::lock_guard lock(mutex);
        while (!queue.empty()) {
            deliver(queue.front());
            queue.pop_front();
        }
    };
    RunMeasuredRounds(state, 1, kEventsPerDrain, Allocations::ThisThread, round);
    state.SetItemsProcessed(state.iterations() * kEventsPerDrain);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_MutexDequeHandoff);

}  // namespace
}  // namespace bench
