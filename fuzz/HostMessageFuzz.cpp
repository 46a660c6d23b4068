// The host message: a text from the host, queued and delivered the way the host's relay
// delivers it (platform::HostMessages to the launcher's OnMsgFromJs).
//
// The input is the message text, any bytes.
//
// What must hold, besides no crash: the console gets "OnMsgFromJs " and the whole message,
// then, for a message with a "=", "LoadFile ", the key, a blank and the value (the text
// between the first and a second "="), and nothing else; `dataVersion` changes only for the
// exact key "dataVersion" with a decimal signed 32-bit value (blanks around it and one sign
// allowed), and then exactly one new sequence starts (its first fetch is in flight).

#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/LauncherHarness.h"
#include "platform/content/HostMessages.h"
#include "platform/content/HttpRequest.h"

namespace {

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A decimal signed 32-bit value with blanks around it and one leading sign.
std::optional<int32_t> DecimalValue(std::string_view text) {
    while (!text.empty() && Blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && Blank(text.back())) {
        text.remove_suffix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        if (value > int64_t{1} << 31) {
            return std::nullopt;
        }
    }
    value = negative ? -value : value;
    if (value < INT32_MIN || value > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::LauncherFolders::Instance();
    const auto& console = fuzz::BeginRun();
    const std::string message(fuzz::AsText({data, size}));

    constexpr int32_t kBefore = 5;
    Launcher::dataVersion = kBefore;
    fuzz::LauncherScene scene;
    platform::HostMessages relay("Launcher", "OnMsgFromJs");
    relay.Post(message);
    fuzz::Check(relay.DeliverQueued() == 1, "the message was not delivered");

    std::vector<std::string> want = {"OnMsgFromJs " + message};
    std::optional<int32_t> version;
    if (const size_t eq = message.find('='); eq != std::string::npos) {
        const std::string key = message.substr(0, eq);
        const size_t end = message.find('=', eq + 1);
        const std::string value =
            message.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1);
        want.push_back("LoadFile " + key + " " + value);
        if (key == "dataVersion") {
            version = DecimalValue(value);
        }
    }
    fuzz::Check(console.Texts(platform::LogLevel::Info) == want, "the console lines");
    fuzz::Check(console.Texts(platform::LogLevel::Error).empty(), "an error line");
    fuzz::Check(Launcher::dataVersion == version.value_or(kBefore), "dataVersion");
    fuzz::Check(platform::HttpRequest::LiveCount() == (version ? 1u : 0u),
                "a new data version starts exactly one sequence");
    scene.launcher.StopAllTasks();
    fuzz::Check(platform::HttpRequest::LiveCount() == 0, "a stopped sequence left its fetch");
    return 0;
}
