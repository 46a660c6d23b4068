#pragma once
// For the transport's own sources only: a line on the network trace channel, not printed and
// not sent up at once, and the frame time as the connection keeps it, in 32-bit seconds.

#include <string>

#include "foundation/Debuger.h"
#include "platform/engine/Time.h"

namespace net_detail {

inline void Trace(const std::string& text) {
    Debuger::PrintLog(text, false, false);
}

inline float FrameTime() {
    return static_cast<float>(platform::Time::FrameTime());
}

}  // namespace net_detail
