#pragma once
// The engine's time values. Frame values are set by the frame loop at the start of each frame;
// real time and local date-time come from the installed clock. Readable from any thread.

#include <cstdint>

#include "platform/os/Clock.h"

namespace platform {

class Time {
public:
    // Scaled game time in seconds at the start of this frame.
    static double FrameTime();
    // Scaled duration of the last frame in seconds.
    static float FrameDuration();
    // Unscaled real seconds since the clock started.
    static double RealSeconds();
    // Number of frames begun so far.
    static int64_t FrameNumber();
    // Factor from real frame duration to game time; 1 by default.
    static float SpeedFactor();
    static void SetSpeedFactor(float scale);
    // Local date and time now.
    static LocalDateTime LocalNow();

    // Called by the frame loop only: begins a frame of the given real duration.
    static void BeginFrame(double real_delta_seconds);
    // Puts the frame values back to their start (tests and a new engine loop).
    static void Reset();
};

}  // namespace platform
