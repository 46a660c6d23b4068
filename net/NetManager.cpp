#include "net/NetManager.h"

#include <regex>

#include "foundation/Debuger.h"
#include "net/NetTrace.h"
#include "platform/ComponentRegistry.h"
#include "platform/GameObject.h"

using net_detail::Trace;

namespace {

const platform::RegisterComponent<NetManager> kNetManager("NetManager");

}  // namespace

NetManager::NetManager() = default;

NetManager::~NetManager() {
    if (Instance == this) {
        Instance = nullptr;
    }
}

void NetManager::Awake() {
    Instance = this;
    mGO = gameObject().Ref();
}

void NetManager::Start() {
    fight.isDisable = true;
}

void NetManager::Update() {
    local.Update();
    fight.Update();
}

void NetManager::OnApplicationFocus(bool focus) {
    local.OnApplicationFocus(focus);
    fight.OnApplicationFocus(focus);
}

void NetManager::OnApplicationPause(bool pause) {
    local.OnApplicationPause(pause);
    fight.OnApplicationPause(pause);
}

void NetManager::OnDestroy() {
    local.OnDestroy();
    fight.OnDestroy();
}

NetControl& NetManager::GetControl(NetServerType type) {
    return type == NetServerType::Fight ? fight : local;
}

NetControl& NetManager::GetLiveNetControl() {
    return fight.bSocketWork ? fight : local;
}

int32_t NetManager::GetLiveServerType() const {
    return fight.bSocketWork ? 1 : 0;
}

void NetManager::StartConnect(const std::string& ip, int32_t port) {
    local.StartConnect(ip, port);
}

void NetManager::StartFightConnect(const std::string& ip, int32_t port) {
    fight.isDisable = false;
    fight.StartConnect(ip, port);
}

void NetManager::CloseFight() {
    fight.ClearConnect();
    fight.isDisable = true;
}

void NetManager::ClearConnect() {
    local.ClearConnect();
    if (!fight.isDisable) {
        fight.ClearConnect();
    }
}

void NetManager::ReConnect() {
    local.ReConnect();
    if (!fight.isDisable) {
        fight.ReConnect();
    }
}

void NetManager::LocalClearConnect() {
    local.ClearConnect();
}

void NetManager::LocalReConnect() {
    local.ReConnect();
}

void NetManager::CheckClearConnect(int32_t _socketIdx) {
    if (fight.bSocketWork) {
        Trace(" fight CheckClearConnect =======>");
        fight.CheckClearConnect(_socketIdx);
    }
    Trace(" local CheckClearConnect =======>");
    local.CheckClearConnect(_socketIdx);
}

std::shared_ptr<MsgPacket> NetManager::GetMsgPacket(int32_t serverType) {
    return GetControl(static_cast<NetServerType>(serverType))
        .pPacketMgr.GetMsgPacket(MsgDef::Default);
}

namespace {

bool IsLabelChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

// The host-name pattern "^([a-zA-Z0-9-]+.)+([a-zA-Z])+$" (its dot unescaped: any character but a
// line end), matched by walking its automaton once over the text. A backtracking matcher takes
// time exponential in the length of a long run of digits; this gives the same answers in linear
// time, so an address text cannot stall the main thread.
bool NetManager::IsDomain(const Text& str) {
    if (IsNullOrEmpty(str)) {
        return false;
    }
    // The states the automaton may be in: after the first label character of a group (label),
    // after a group's closing character (closed), inside the closing letters (tail).
    bool label = false;
    bool closed = false;
    bool tail = false;
    bool start = true;
    for (const char c : *str) {
        const bool anyChar = c != '\n' && c != '\r';
        const bool nextLabel = IsLabelChar(c) && (start || label || closed);
        const bool nextClosed = anyChar && label;
        const bool nextTail = IsLetter(c) && (closed || tail);
        label = nextLabel;
        closed = nextClosed;
        tail = nextTail;
        start = false;
    }
    return tail;
}

bool NetManager::IsMatch(const std::string& expression, const Text& str) {
    if (IsNullOrEmpty(str)) {
        return false;
    }
    return std::regex_search(*str, std::regex(expression));
}
