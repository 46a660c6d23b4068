#pragma once
// `SampleLogic`: the component of the sample downloaded game logic (the module stored as
// "Code/Runtime.dll"). The scene "startup" holds it beside NetManager and Coroutine_Runner.
// It connects the game connection to the test peer named by the environment variable
// CLIENTCORE_SAMPLE_PEER ("127.0.0.1:PORT" or "[::1]:PORT"), waits for the key message,
// switches on the long header, writes a few catalog messages through the script codec,
// pings until it has three pongs and ends the run; it gives up after 15 seconds of game time.
// It logs through Debuger.

#include <cstdint>
#include <string>

#include "platform/engine/Component.h"

class SampleLogic : public platform::Component {
public:
    static constexpr int kPongsWanted = 3;
    static constexpr double kGiveUpSeconds = 15.0;
    static constexpr double kPingEverySeconds = 0.25;

protected:
    void Start();
    void Update();
    void OnDestroy();

private:
    // The engine's notices, each handed to the operation of the same meaning above.
    void OnFirstFrame() override { Start(); }
    void OnFrame() override { Update(); }
    void OnDestroyed() override { OnDestroy(); }

    enum class Step { Connecting, WaitingForKey, Pinging, Done };

    void OnScriptMessage(int32_t scriptId, int32_t serverType);
    void SendCatalogMessages();
    void SendPing();
    void Finish(int exitCode, const std::string& why);

    Step step_ = Step::Connecting;
    double deadline_ = 0;
    double last_ping_ = 0;
    int pings_ = 0;
    int pongs_ = 0;
};
