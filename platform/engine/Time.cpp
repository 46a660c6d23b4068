#include "platform/engine/Time.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<double> g_time{0.0};
std::atomic<float> g_delta{0.0f};
std::atomic<int64_t> g_frames{0};
std::atomic<float> g_scale{1.0f};

}  // namespace

double Time::time() {
    return g_time.load(std::memory_order_relaxed);
}
float Time::deltaTime() {
    return g_delta.load(std::memory_order_relaxed);
}
double Time::realtimeSinceStartup() {
    return GetClock()->RealSeconds();
}
int64_t Time::frameCount() {
    return g_frames.load(std::memory_order_relaxed);
}
float Time::timeScale() {
    return g_scale.load(std::memory_order_relaxed);
}
void Time::setTimeScale(float scale) {
    g_scale.store(scale < 0 ? 0 : scale);
}
LocalDateTime Time::LocalNow() {
    return LocalDateTime::FromTicks(GetClock()->LocalTicks());
}

void Time::BeginFrame(double real_delta_seconds) {
    const double scaled = real_delta_seconds * static_cast<double>(timeScale());
    g_delta.store(static_cast<float>(scaled), std::memory_order_relaxed);
    g_time.store(time() + scaled, std::memory_order_relaxed);
    g_frames.fetch_add(1, std::memory_order_relaxed);
}

void Time::Reset() {
    g_time.store(0.0);
    g_delta.store(0.0f);
    g_frames.store(0);
    g_scale.store(1.0f);
}

}  // namespace platform
