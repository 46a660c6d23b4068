#pragma once
// Timing statistics: `TestLogInfo` gathers timing records (a name, a kind, a summed cost and a
// use count) and posts each record as an HTML form to the test-log endpoint, one post per
// record, on the long-lived Coroutine_Runner. The downloaded logic feeds it, sets `PlayerId`
// and decides when a cycle is sent. `TestLogCalcTotalUse` turns a connection's per-message
// timing table into records of the kind NetHandle, and `SendNetMsgInfo` is the posting task
// of the connection owner; they are the bodies of NetControl::TestLogCalcTotalUse and
// NetManager::sendNetMsgInfo.
//
// The endpoint is "http://<host>:18080/v8k-ams/test/ceshi/data"; the host is a setting
// (SetTestLogHost, a numeric IPv4 address, "127.0.0.1" by default).
//
// Main thread only, except the host setting (thread-safe).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/Text.h"
#include "net/NetMsgInfo.h"
#include "platform/content/HttpForm.h"
#include "platform/engine/Task.h"

enum class TestLogType : int32_t {
    EventManager = 0,
    EventConnLua = 1,
    NetHandle = 2,
    GameDataLoad = 3,
};

// The kind's name ("EventConnLua", ...), or its number for a value outside the enumeration.
std::string ToText(TestLogType type);

class TestLogInfo {
public:
    class TestLogObject {
    public:
        TestLogObject(std::string name, TestLogType type)
            : m_Type(type), m_LogName(std::move(name)) {}

        TestLogType m_Type;
        std::string m_LogName;
        double m_CostTime = 0;
        int32_t m_Count = 0;
    };

    static constexpr int kTestLogPort = 18080;
    static constexpr const char* kTestLogPath = "/v8k-ams/test/ceshi/data";

    // The endpoint URL with the host setting.
    static std::string TestLogUrl();
    // Sets the endpoint's host; platform::ArgumentError for anything but a numeric IPv4 address.
    static void SetTestLogHost(const std::string& host);

    // Sent with every post; while unset nothing is posted.
    static inline std::optional<int64_t> PlayerId;

    // Adds cost and count to the record (name, type), made when needed. ArgumentError for no
    // name.
    static void AddTestLog(TestLogType type, const clientcore::Text& name, double costtime,
                           int32_t cnt);
    // Posts every gathered record, then forgets them all.
    static void TestLogCycleSend();
    // Posts one record at once, when PlayerId is set. NullObjectError without a
    // Coroutine_Runner.
    static void SendTestLogInfo(TestLogType type, const std::string& name, double cost,
                                int32_t cnt);

    // The records gathered since the last cycle (for tests).
    static size_t RecordCount();
    static void ResetForTesting();

private:
    struct NameRecords {
        std::string name;
        std::vector<TestLogObject> kinds;  // in the order first recorded
    };

    static platform::Task SendHttpMsgInfo(std::string url, platform::HttpForm form);

    // Names in the order first recorded.
    static inline std::vector<NameRecords> DataRecord;
    static inline std::unordered_map<std::string, size_t> recordIndex_;
};

// The body of NetControl::TestLogCalcTotalUse: posts one NetHandle record per entry of the
// per-message timing table with a count of at least 1, named "net:<category>-<id>", with the
// cost (max(luatotal, 0.001) + max(cstotal, 0.001)) x 1000 in 32-bit floating point, and
// zeroes each entry it posted.
void TestLogCalcTotalUse(std::map<int32_t, NetMsgInfo>& dicNetMsgInfo);

// The body of NetManager::sendNetMsgInfo: posts the form to `url` and writes
// "sendNetMsgInfo:" and the error text through Debuger::LogError when the post fails. The
// request is released when the task ends or is stopped.
platform::Task SendNetMsgInfo(std::string url, platform::HttpForm form);
