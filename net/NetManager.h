#pragma once
// `NetManager`: the scene component that owns the client's two connections, `local` (the game
// server) and `fight` (the battle server). It serves both once per frame, passes focus, pause
// and destruction on to them, and publishes itself in `Instance`, through which packets,
// the script codec and the downloaded logic reach the connections. Registered as the
// component type "NetManager". Main thread only.
//
// `Instance` is set when the component wakes in its scene and stays set after its OnDestroy;
// it is cleared when the component object itself goes away, so that nothing reaches a freed
// component.

#include <cstdint>
#include <string>

#include "net/NetControl.h"
#include "net/NetServerType.h"
#include "platform/content/HttpForm.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObjectRef.h"
#include "platform/engine/Task.h"

class NetManager : public platform::Component {
public:
    NetManager();
    ~NetManager() override;

    static inline NetManager* Instance = nullptr;

private:
    platform::GameObjectRef mGO;

public:
    // Nothing in the system reads it; the per-connection switch is NetControl::m_bEncrypt.
    bool m_bEncrypt = false;
    NetControl local{NetServerType::Local};
    NetControl fight{NetServerType::Fight};

    // `fight` for kind 1, `local` for every other value.
    NetControl& GetControl(NetServerType type);
    NetControl& GetLocalControl() { return local; }
    // `fight` while it works, else `local`.
    NetControl& GetLiveNetControl();
    int32_t GetLiveServerType() const;
    void StartConnect(const std::string& ip, int32_t port);
    void StartFightConnect(const std::string& ip, int32_t port);
    void CloseFight();
    void ClearConnect();
    void ReConnect();
    void LocalClearConnect();
    void LocalReConnect();
    bool isNetWorking() const { return local.bSocketWork.load(); }
    bool IsInFight() const { return fight.bSocketWork.load(); }
    // Offers the reset request to both connections; each takes it only for its own generation.
    void CheckClearConnect(int32_t _socketIdx);
    int32_t GetSocketIdx() const { return local.GetSocketIdx(); }
    // A 2048-byte packet from the send pool of `fight` for 1, else of `local`.
    std::shared_ptr<MsgPacket> GetMsgPacket(int32_t serverType);

    // The posting task of the timing statistics: posts `form` to `url` and logs a failure
    // (TestLogInfo.h). The caller runs it on a component, e.g. the Coroutine_Runner.
    static platform::Task sendNetMsgInfo(std::string url, platform::HttpForm form);

    // The host-name test used before connecting: IsMatch with the pattern
    // "^([a-zA-Z0-9-]+.)+([a-zA-Z])+$" (its dot unescaped: any code unit but LF), answered in
    // time linear in the text.
    static bool IsDomain(const clientcore::Text& str);
    // False for no text or an empty one, else whether `expression` matches somewhere in `str`.
    // ECMAScript syntax. A character is one UTF-16 code unit, in the expression and the text
    // alike (one beyond U+FFFF is a surrogate pair, two units), as the downloaded logic counts
    // them. The dot matches anything but LF (CR included); `$` matches only at the very end.
    static bool IsMatch(const std::string& expression, const clientcore::Text& str);

protected:
    void Awake();
    void Start();
    void Update();
    void OnApplicationFocus(bool focus);
    void OnApplicationPause(bool pause);
    void OnDestroy();

private:
    // The engine's notices, each handed to the operation of the same meaning above.
    void OnWake() override { Awake(); }
    void OnFirstFrame() override { Start(); }
    void OnFrame() override { Update(); }
    void OnFocusChanged(bool focus) override { OnApplicationFocus(focus); }
    void OnPauseChanged(bool pause) override { OnApplicationPause(pause); }
    void OnDestroyed() override { OnDestroy(); }
};
