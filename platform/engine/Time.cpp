/*
 * Keeps game time in separate atomics that BeginFrame advances, and asks the installed clock for
 * real and local time on each call. Each value is atomic by itself, so another thread may see a
 * new time beside an old frame number.
 */
#include "platform/engine/Time.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<double> g_time{0.0};
std::atomic<float> g_delta{0.0f};
std::atomic<int64_t> g_frames{0};
std::atomic<float> g_scale{1.0f};

}  // namespace

double Time::FrameTime() {
    return g_time.load(std::memory_order_relaxed);
}
float Time::FrameDuration() {
    return g_delta.load(std::memory_order_relaxed);
}
double Time::RealSeconds() {
    return GetClock()->RealSeconds();
}
int64_t Time::FrameNumber() {
    return g_frames.load(std::memory_order_relaxed);
}
float Time::SpeedFactor() {
    return g_scale.load(std::memory_order_relaxed);
}
void Time::SetSpeedFactor(float scale) {
    g_scale.store(scale < 0 ? 0 : scale);
}
LocalDateTime Time::LocalNow() {
    return LocalDateTime::FromTicks(GetClock()->LocalTicks());
}

// The factor is read once per frame: 0.02 real seconds at factor 0.5 add 0.01. At factor 0 time
// stands still but frames still count.
void Time::BeginFrame(double real_delta_seconds) {
    const double scaled = real_delta_seconds * static_cast<double>(SpeedFactor());
    g_delta.store(static_cast<float>(scaled), std::memory_order_relaxed);
    g_time.store(FrameTime() + scaled, std::memory_order_relaxed);
    g_frames.fetch_add(1, std::memory_order_relaxed);
}

void Time::Reset() {
    g_time.store(0.0);
    g_delta.store(0.0f);
    g_frames.store(0);
    g_scale.store(1.0f);
}

}  // namespace platform
