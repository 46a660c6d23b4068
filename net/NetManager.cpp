#include "net/NetManager.h"

#include <regex>

#include "foundation/Debuger.h"
#include "platform/ComponentRegistry.h"
#include "platform/GameObject.h"

namespace {

const platform::RegisterComponent<NetManager> kNetManager("NetManager");

void Trace(const std::string& text) {
    Debuger::PrintLog(text, false, false);
}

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

int32_t NetManager::GetLiveServerType() {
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

bool NetManager::IsDomain(const Text& str) {
    return IsMatch("^([a-zA-Z0-9-]+.)+([a-zA-Z])+$", str);
}

bool NetManager::IsMatch(const std::string& expression, const Text& str) {
    if (IsNullOrEmpty(str)) {
        return false;
    }
    return std::regex_search(*str, std::regex(expression));
}
