#pragma once
// The demo component of the client's first scene: logs through Debuger once a second for a
// given number of seconds, using the scene's Coroutine_Runner, then ends the run.

#include <functional>

#include "platform/Behaviour.h"

class ClientDemo : public platform::Behaviour {
public:
    // How long the demo runs before it quits the engine with exit code 0.
    static inline int seconds = 3;

protected:
    void Start() override;

private:
    void Tick();
    std::function<void()> TickLater();
    int ticks_ = 0;
};
