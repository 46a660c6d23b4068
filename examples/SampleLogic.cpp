/*
 * Runs a short exchange with a test peer as a state machine advanced once per frame. Start checks
 * the setup, installs the message hook and opens the connection; Update then polls the
 * connection's flags and moves step_ forward, one step per frame at most. Incoming messages take
 * another path: the hook NetControl::GetData calls OnScriptMessage, which counts the pongs that
 * Update compares with its target. Success and failure both end in Finish, with exit code 0 for
 * enough pongs and 1 for a failed setup or the time limit.
 */
#include "examples/SampleLogic.h"

#include <cstdlib>

#include "foundation/Debuger.h"
#include "foundation/Format.h"
#include "net/NetManager.h"
#include "net/NetWorkUtils.h"
#include "platform/content/CodeLoader.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"

using clientcore::FormatText;

namespace {

const platform::RegisterComponent<SampleLogic> kRegistered("SampleLogic");

// Script ids: category << 16 | id.
const int32_t kPing = NetWorkUtils::LuaMakeId(1, 50);
const int32_t kPong = NetWorkUtils::LuaMakeId(1, 51);
const int32_t kGsasPing = NetWorkUtils::LuaMakeId(1, 52);
const int32_t kConfirmEncrypt = NetWorkUtils::LuaMakeId(1, 112);
const int32_t kGmCommand = NetWorkUtils::LuaMakeId(50, 100);

void Log(const std::string& text) {
    Debuger::LogError("sample: " + text);
}

// "host:port" or "[v6 host]:port".
bool ParsePeer(const char* text, std::string& host, int32_t& port) {
    if (text == nullptr) {
        return false;
    }
    const std::string peer = text;
    // The last colon separates the port, so the colons inside a v6 address do no harm:
    // "[::1]:7000" splits at index 5 into "[::1]" and "7000", and the brackets are then removed,
    // leaving "::1".
    const size_t colon = peer.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    host = peer.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    char* end = nullptr;
    const long number = std::strtol(peer.c_str() + colon + 1, &end, 10);
    // An empty port, as in "host:", converts to 0 and fails the lower bound; trailing characters,
    // as in "80x", leave end before the terminator.
    if (*end != '\0' || number <= 0 || number > 65535) {
        return false;
    }
    port = static_cast<int32_t>(number);
    return true;
}

}  // namespace

void SampleLogic::Start() {
    std::string modules;
    for (const auto& r : platform::CodeLoader::Registrations()) {
        modules += (modules.empty() ? "" : ", ") + r.module;
    }
    Log("the downloaded logic runs; metadata registered: " + (modules.empty() ? "none" : modules));
    NetManager* net = NetManager::Instance;
    std::string host;
    int32_t port = 0;
    if (net == nullptr) {
        Finish(1, "the scene has no NetManager");
        return;
    }
    if (!ParsePeer(std::getenv("CLIENTCORE_SAMPLE_PEER"), host, port)) {
        Finish(1, "CLIENTCORE_SAMPLE_PEER names no peer (host:port)");
        return;
    }
    NetWorkUtils::AddLuaMsgId(kPong);
    NetWorkUtils::AddLuaMsgId(kConfirmEncrypt);
    // The hook is static and can outlive this component, so it tests a reference to the owner
    // before it touches the captured this.
    NetControl::GetData = [self = owner().Ref(), this](int32_t id, int32_t kind) {
        if (self.Exists()) {
            OnScriptMessage(id, kind);
        }
    };
    deadline_ = platform::Time::FrameTime() + kGiveUpSeconds;
    Log(FormatText("connecting to {0} port {1}", {host, port}));
    net->StartConnect(host, port);
}

void SampleLogic::Update() {
    NetManager* net = NetManager::Instance;
    if (step_ == Step::Done || net == nullptr) {
        return;
    }
    // Tested before the switch, so one limit covers connecting, waiting for the key and pinging
    // together.
    if (platform::Time::FrameTime() > deadline_) {
        Finish(1, FormatText("gave up after {0} s", {kGiveUpSeconds}));
        return;
    }
    NetControl& local = net->GetLocalControl();
    switch (step_) {
        case Step::Connecting:
            if (local.bSocketWork) {
                Log("connected; waiting for the key");
                step_ = Step::WaitingForKey;
            }
            break;
        case Step::WaitingForKey:
            if (local.m_success) {
                // Set before the first catalog message, so the messages this component writes go
                // out with the flag on.
                local.m_bEncrypt = true;
                Log("key set; long header on");
                SendCatalogMessages();
                step_ = Step::Pinging;
                SendPing();
            }
            break;
        case Step::Pinging:
            // Pongs are tested first, so no further ping goes out once the third has arrived; a
            // slow reply can leave more pings than pongs.
            if (pongs_ >= kPongsWanted) {
                Finish(0, FormatText("{0} pongs for {1} pings; done", {pongs_, pings_}));
            } else if (platform::Time::FrameTime() - last_ping_ >= kPingEverySeconds) {
                SendPing();
            }
            break;
        case Step::Done:
            break;
    }
}

void SampleLogic::OnDestroy() {
    NetControl::GetData = nullptr;
}

void SampleLogic::OnScriptMessage(int32_t scriptId, int32_t /*serverType*/) {
    if (scriptId == kConfirmEncrypt) {
        const int32_t method = NetWorkUtils::Pop_int32();
        const int32_t keyId = NetWorkUtils::Pop_int32();
        Log(FormatText("MsgConfirmEncrypt read: EncryptID {0}, KeyID {1}", {method, keyId}));
    } else if (scriptId == kPong) {
        ++pongs_;
        Log(FormatText("MsgPong {0} read", {pongs_}));
    }
}

void SampleLogic::SendCatalogMessages() {
    NetWorkUtils::CreateLocalMsg(kGmCommand);
    NetWorkUtils::Push_string(std::string("hello from the sample logic"));
    NetWorkUtils::SendMsg();
    Log("MsgGMCommand written: cmd \"hello from the sample logic\"");
    NetWorkUtils::CreateLocalMsg(kGsasPing);
    NetWorkUtils::Push_string(std::string("sample-1"));
    NetWorkUtils::SendMsg();
    Log("MsgGSASPing written: PingID \"sample-1\"");
}

void SampleLogic::SendPing() {
    NetWorkUtils::CreateLocalMsg(kPing);
    NetWorkUtils::SendMsg();
    ++pings_;
    last_ping_ = platform::Time::FrameTime();
    Log(FormatText("MsgPing {0} written", {pings_}));
}

void SampleLogic::Finish(int exitCode, const std::string& why) {
    // Done comes first: if another frame still runs after Quit, Update returns at once instead of
    // sending pings or finishing again.
    step_ = Step::Done;
    Log(why);
    if (NetManager::Instance != nullptr) {
        NetManager::Instance->ClearConnect();
    }
    platform::Engine::Instance().Quit(exitCode);
}
