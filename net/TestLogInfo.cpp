/*
 * Collects costs and counts per name and kind, and turns each record into one HTTP form post run
 * as a task. AddTestLog sums into DataRecord until TestLogCycleSend walks it, passes each record
 * to SendTestLogInfo and clears it. TestLogCalcTotalUse skips that store and sends straight from a
 * connection's timing table. Both routes meet in SendTestLogInfo, which needs PlayerId to post and
 * a Coroutine_Runner to run the task. The posting coroutine itself is shared with SendNetMsgInfo,
 * and its caller chooses the log function for errors.
 */
#include "net/TestLogInfo.h"

#include <algorithm>

#include "foundation/Coroutine_Runner.h"
#include "foundation/Debuger.h"
#include "foundation/Format.h"
#include "foundation/Guarded.h"
#include "net/NetControl.h"
#include "net/NetManager.h"
#include "platform/content/HttpRequest.h"
#include "platform/os/Errors.h"
#include "platform/os/TcpSocket.h"

using clientcore::FormatText;
using clientcore::Guarded;
using clientcore::Text;

namespace {

// A function-local static is built at first use, so the setting is ready even for a caller that
// runs during static initialization.
Guarded<std::string>& Host() {
    static Guarded<std::string> host{std::string("127.0.0.1")};
    return host;
}

// The field "data3" of each kind; none for a value outside the enumeration.
const char* Data3Format(TestLogType type) {
    switch (type) {
        case TestLogType::EventManager:
            return "eventName|EvtMgr:{0}";
        case TestLogType::EventConnLua:
            return "eventName|EvtCnLua:{0}";
        case TestLogType::NetHandle:
            return "netHandle:{0}";
        case TestLogType::GameDataLoad:
            return "gameDataLoad:{0}";
    }
    return nullptr;
}

// Posts the form and hands "sendNetMsgInfo:" and the error text of a failed post to `log`.
// The task holds the request's only std::shared_ptr, so the request is released when the task
// ends or is stopped.
platform::Task PostForm(std::string url, platform::HttpForm form, void (*log)(const std::string&)) {
    // `url` and `form` are by-value parameters and therefore live in the coroutine's frame;
    // references could dangle once the caller has returned and the task is still waiting.
    const std::shared_ptr<platform::HttpRequest> request =
        platform::HttpRequest::Post(std::move(url), form);
    platform::HttpCompletion completion = request->Completion();
    co_await completion;
    if (!request->error().empty()) {
        log("sendNetMsgInfo:" + request->error());
    }
}

}  // namespace

std::string ToText(TestLogType type) {
    switch (type) {
        case TestLogType::EventManager:
            return "EventManager";
        case TestLogType::EventConnLua:
            return "EventConnLua";
        case TestLogType::NetHandle:
            return "NetHandle";
        case TestLogType::GameDataLoad:
            return "GameDataLoad";
    }
    return std::to_string(static_cast<int32_t>(type));
}

std::string TestLogInfo::TestLogUrl() {
    return "http://" + Host().Get() + ":" + std::to_string(kTestLogPort) + kTestLogPath;
}

void TestLogInfo::SetTestLogHost(const std::string& host) {
    platform::IpAddress address;
    // Checked before the assignment, so a rejected host leaves the previous one in force.
    // TestLogUrl joins host and port with a plain colon, which suits IPv4 but not an IPv6 literal,
    // which needs brackets in a URL.
    if (!platform::IpAddress::Parse(host, address) ||
        address.family != platform::AddressFamily::IPv4) {
        throw platform::ArgumentError("the test-log host must be a numeric IPv4 address: '" + host +
                                      "'");
    }
    Host() = host;
}

void TestLogInfo::AddTestLog(TestLogType type, const Text& name, double costtime, int32_t cnt) {
    if (!name) {
        throw platform::ArgumentError("AddTestLog: no name");
    }
    auto found = recordIndex_.find(*name);
    if (found == recordIndex_.end()) {
        // The size before the push_back is the position the new entry will get: the third name is
        // stored with index 2. The two containers must grow together, or later lookups reach the
        // wrong entry.
        found = recordIndex_.emplace(*name, DataRecord.size()).first;
        DataRecord.push_back({*name, {}});
    }
    auto& kinds = DataRecord[found->second].kinds;
    auto record = std::find_if(kinds.begin(), kinds.end(),
                               [type](const TestLogObject& o) { return o.m_Type == type; });
    if (record == kinds.end()) {
        kinds.emplace_back(*name, type);
        // Taken anew because emplace_back may move the vector's storage and invalidate the old
        // iterator.
        record = kinds.end() - 1;
    }
    // Calls with (10.5, 1) and (4.5, 2) for the same name and kind leave a cost of 15 and a count
    // of 3.
    record->m_Count += cnt;
    record->m_CostTime += costtime;
}

// Walks names and then kinds in the order first recorded. Without a PlayerId the send returns
// quietly, so the records are logged and cleared without a post.
void TestLogInfo::TestLogCycleSend() {
    for (const auto& entry : DataRecord) {
        for (const auto& record : entry.kinds) {
            SendTestLogInfo(record.m_Type, entry.name, record.m_CostTime, record.m_Count);
            Debuger::LogFormat("type:{0}|name:{1}|cost:{2}|cnt:{3}", ToText(record.m_Type),
                               entry.name, record.m_CostTime, record.m_Count);
        }
    }
    // Reached only when every record was handed over: a failure above keeps them all.
    DataRecord.clear();
    // Must be emptied along with DataRecord, since its stored positions would otherwise point past
    // the end of the vector.
    recordIndex_.clear();
}

void TestLogInfo::SendTestLogInfo(TestLogType type, const std::string& name, double cost,
                                  int32_t cnt) {
    if (!PlayerId) {
        return;
    }
    platform::HttpForm form;
    form.Add("data1", std::to_string(*PlayerId));
    form.Add("data2", FormatText("type:{0}", {ToText(type)}));
    // For NetHandle and the name "net:3-5" the field reads "netHandle:net:3-5". An unknown kind
    // has no format: the error is logged and the form goes out without "data3".
    if (const char* format = Data3Format(type)) {
        form.Add("data3", FormatText(format, {name}));
    } else {
        Debuger::LogError("传入LogType有误");
    }
    form.Add("data4", FormatText("costTime:{0}|useCnt:{1}", {cost, cnt}));
    Coroutine_Runner* runner = Coroutine_Runner::Instance;
    if (runner == nullptr) {
        throw platform::NullObjectError("SendTestLogInfo: there is no Coroutine_Runner");
    }
    runner->StartTask(SendHttpMsgInfo(TestLogUrl(), std::move(form)));
}

platform::Task TestLogInfo::SendHttpMsgInfo(std::string url, platform::HttpForm form) {
    // A failed post is not reported: this entry records nothing.
    return PostForm(std::move(url), std::move(form), Debuger::Log);
}

// Counts pairs of name and kind, not names: two names, one of them with two kinds, give 3.
size_t TestLogInfo::RecordCount() {
    size_t count = 0;
    for (const auto& entry : DataRecord) {
        count += entry.kinds.size();
    }
    return count;
}

void TestLogInfo::ResetForTesting() {
    DataRecord.clear();
    recordIndex_.clear();
    PlayerId.reset();
    Host() = std::string("127.0.0.1");
}

void TestLogCalcTotalUse(std::map<int32_t, NetMsgInfo>& dicNetMsgInfo) {
    for (auto& [key, info] : dicNetMsgInfo) {
        // Also skips entries zeroed by an earlier pass that have seen no message since, so the
        // same counts are not sent twice.
        if (info.cnt < 1) {
            continue;
        }
        // The key is split as category and id: 196613 becomes "net:3-5".
        const std::string name =
            FormatText("net:{0}-{1}", {key >> 16, static_cast<int32_t>(key & 0xFFFF)});
        // Each route counts as at least 0.001 s, so the smallest cost is about 2. With luatotal 0
        // and cstotal 0.004 it is (0.001 + 0.004) * 1000, about 5.
        const float cost =
            (std::max(info.luatotal, 0.001f) + std::max(info.cstotal, 0.001f)) * 1000.0f;
        TestLogInfo::SendTestLogInfo(TestLogType::NetHandle, name, static_cast<double>(cost),
                                     info.cnt);
        // Zeroed after the send, so an exception from it leaves this entry's totals in place for
        // another pass.
        info.luatotal = 0;
        info.cstotal = 0;
        info.cnt = 0;
    }
}

platform::Task SendNetMsgInfo(std::string url, platform::HttpForm form) {
    return PostForm(std::move(url), std::move(form), Debuger::LogError);
}

// The leading `::` selects the free function; without it the name would resolve to this member.
void NetControl::TestLogCalcTotalUse() {
    ::TestLogCalcTotalUse(dicNetMsgInfo);
}

platform::Task NetManager::sendNetMsgInfo(std::string url, platform::HttpForm form) {
    return SendNetMsgInfo(std::move(url), std::move(form));
}
