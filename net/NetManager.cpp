#include "net/NetManager.h"

#include <regex>
#include <string>
#include <string_view>

#include "foundation/Debuger.h"
#include "net/NetTrace.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/GameObject.h"
#include "platform/os/Utf16.h"

using clientcore::IsNullOrEmpty;
using clientcore::Text;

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
    mGO = owner().Ref();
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

bool IsLabelChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'-';
}

bool IsLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// A text's UTF-16 code units, one per wchar_t, for std::wregex.
std::wstring Units(std::string_view text) {
    const std::u16string units = platform::Utf8ToUtf16(text);
    return {units.begin(), units.end()};
}

// The expression with every dot that is neither escaped nor in a bracket class written as
// [^\n]: the platform's dot takes every character but LF, while ECMAScript's also refuses CR
// and the line separators. Classes end where ECMAScript ends them: a ']' right after '[' or
// '[^' closes the class, an escaped one does not, nor does the end of a "[:name:]", "[.name.]"
// or "[=name=]" inside it.
std::wstring DotTakesAllButLf(const std::wstring& expression) {
    std::wstring out;
    out.reserve(expression.size());
    bool inClass = false;
    for (size_t i = 0; i < expression.size(); ++i) {
        const wchar_t c = expression[i];
        const bool hasNext = i + 1 < expression.size();
        const wchar_t next = hasNext ? expression[i + 1] : L'\0';
        if (c == L'\\' && hasNext) {
            out += c;
            out += next;
            ++i;
        } else if (!inClass && c == L'.') {
            out += L"[^\\n]";
        } else if (!inClass && c == L'[') {
            inClass = true;
            out += c;
            if (next == L'^') {
                out += next;
                ++i;
            }
        } else if (inClass && c == L'[' && (next == L':' || next == L'.' || next == L'=')) {
            const size_t close = expression.find(std::wstring{next, L']'}, i + 2);
            const size_t end = close == std::wstring::npos ? i + 1 : close + 2;
            out.append(expression, i, end - i);
            i = end - 1;
        } else {
            inClass = inClass && c != L']';
            out += c;
        }
    }
    return out;
}

}  // namespace

// The host-name pattern "^([a-zA-Z0-9-]+.)+([a-zA-Z])+$" (its dot unescaped: any UTF-16 code
// unit but LF), matched by walking its automaton once over the text's code units. A
// backtracking matcher takes time exponential in the length of a long run of digits; this gives
// the same answers in linear time, so an address text cannot stall the main thread.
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
    for (const char16_t unit : platform::Utf8ToUtf16(*str)) {
        const bool anyChar = unit != u'\n';
        const bool nextLabel = IsLabelChar(unit) && (start || label || closed);
        const bool nextClosed = anyChar && label;
        const bool nextTail = IsLetter(unit) && (closed || tail);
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
    return std::regex_search(Units(*str), std::wregex(DotTakesAllButLf(Units(expression))));
}
