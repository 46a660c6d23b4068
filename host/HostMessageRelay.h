#pragma once
// The host's relay component of the first scene: once a frame it delivers the queued host
// text messages (standard input lines and --host-message options) and ends the run when the
// process was asked to stop (SIGINT / SIGTERM), so that scenes are torn down cleanly.

#include <atomic>

#include "platform/content/HostMessages.h"
#include "platform/engine/Component.h"

class HostMessageRelay : public platform::Component {
public:
    // Set by the host before the first frame; the relay delivers nothing while it is unset.
    static inline platform::HostMessages* messages = nullptr;
    // Set from a signal handler.
    static inline std::atomic<bool> stopRequested{false};

protected:
    void Update();

private:
    // The engine's frame notice.
    void OnFrame() override { Update(); }
};
