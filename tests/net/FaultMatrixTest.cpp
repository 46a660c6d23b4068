// The fault matrix: every way the peer, the network or the address can let a connection down,
// run against the test peer on loopback (IPv4 and IPv6). For each case: no crash, no descriptor
// or thread left behind, and the failure reported as the connection reports it - events on
// EventMgr, trace lines in the log file, console lines - with a requested reset carried out
// within about a second of frame time. Frame time is stepped with Engine::Step; the only real
// waits are for the other threads (and the one-second send time-out, which is real time by
// nature).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "foundation/Debuger.h"
#include "platform/engine/Application.h"
#include "platform/engine/Time.h"
#include "platform/os/TcpSocket.h"
#include "testing/PacketForwarder.h"
#include "testing/ProcessResources.h"
#include "tests/net/NetTestSupport.h"
#include "tools/testpeer/TestPeer.h"

namespace {

using namespace std::chrono_literals;
using net_test::kConnectResult;
using net_test::kSocketClose;
using net_test::kUnresolvableHost;
using net_test::kUpdateMsg;
using net_test::WaitFor;
using testing_support::ProcessResources;
using testpeer::HeaderForm;
using Texts = std::vector<std::string>;

constexpr uint8_t kData = 9;  // the category of the test's own messages
constexpr int16_t kMarkerId = 77;
constexpr int32_t kKeyId = 7;
constexpr double kStep = 0.1;        // frame duration while a case runs
constexpr double kCaseLimit = 90.0;  // frame time a case may take; the pong time-out is 60 s
constexpr double kQuietTime = 3.0;   // frame time watched for a reset that must not come
constexpr int kCycles = 1000;        // connect/clear cycles

// The frame the peer sends after a fault: its body must arrive whole, deciphered when keyed.
std::vector<uint8_t> MarkerBody() {
    std::vector<uint8_t> body;
    testpeer::AppendInt32(body, 123456);
    for (int i = 0; i < 36; ++i) {
        body.push_back(static_cast<uint8_t>(i * 37 + 5));
    }
    return body;
}

struct Handled {
    uint8_t category;
    int16_t id;
    std::vector<uint8_t> body;
    bool operator==(const Handled&) const = default;
};

// A test peer, the log file in a folder of its own, and the resources counted before the case.
class PeerFixture : public net_test::PeerTest {
protected:
    explicit PeerFixture(const char* host) : PeerTest(host) {
        // Trace lines go to <folder>/Log: the log folder is two levels above the data folder.
        Debuger::ResetForTesting();
        platform::Application::SetApplicationDataFolder(logRoot.Path() + "/app/data");
        // The platform's worker thread is made with the first socket: not a leak of the case.
        platform::TcpSocket::Create(platform::AddressFamily::IPv4).reset();
        before = ProcessResources();
    }
    ~PeerFixture() override {
        Debuger::ResetForTesting();
        platform::Application::ResetToDefaults();
    }

    // Connected, the connect result delivered and, when keyed, the key set.
    void Connect(bool keyed) {
        ASSERT_NO_FATAL_FAILURE(PeerTest::Connect(net->local, keyed));
        ASSERT_TRUE(WaitFor([&] {
            Frame();
            return !recorder->With(kConnectResult).empty();
        }));
        if (keyed) {
            peer->SendConfirmEncrypt(2, kKeyId);
            ASSERT_TRUE(WaitFor([&] {
                Frame();
                return net->local.pCSE.m_nKeyLen != 0;
            }));
        }
    }

    // The messages of the trace lines written so far, in order ("<n>.<date> <time><message>").
    Texts TraceLines() const {
        static const std::regex line(R"(^\d+\.\d+/\d+/\d+ \d+:\d\d:\d\d(.*)$)");
        Texts messages;
        const std::string folder = logRoot.Path() + "/Log";
        if (!std::filesystem::exists(folder)) {
            return messages;
        }
        for (const auto& file : std::filesystem::directory_iterator(folder)) {
            const std::string content = testing_support::ReadFile(file.path().string());
            size_t at = 0;
            while (at < content.size()) {
                size_t end = content.find("\r\n", at);
                end = end == std::string::npos ? content.size() : end;
                std::smatch match;
                const std::string text = content.substr(at, end - at);
                if (std::regex_match(text, match, line)) {
                    messages.push_back(match[1]);
                }
                at = end + 2;
            }
        }
        return messages;
    }

    // Everything the connection left behind goes: the peer ends its side once the client's
    // side is closed, and the counts come back to what they were before the case.
    void ExpectNothingLeftBehind() {
        peer->SetSilent(false);  // a silent peer notices the close only once it reads again
        net->local.ClearConnect();
        EXPECT_TRUE(peer->WaitUntil(
            [](const auto& c) { return c.clientsEnded == c.clientsAccepted; }, 20s));
        EXPECT_TRUE(
            WaitFor([&] { return ProcessResources().descriptors <= before.descriptors; }, 5s))
            << ProcessResources().descriptors << " descriptors, " << before.descriptors
            << " before";
        EXPECT_TRUE(WaitFor([&] { return ProcessResources().threads <= before.threads; }, 5s))
            << ProcessResources().threads << " threads, " << before.threads << " before";
    }

    testing_support::TempDir logRoot;
    ProcessResources before;
    std::vector<Handled> handled;
    net_test::PacketForwarder forwarder{
        {kData}, [this](NetServerType, const std::shared_ptr<MsgPacket>& received) {
            const MsgPacket& packet = *received;
            const size_t header =
                packet.bEncryptHead ? testpeer::kLongHeaderSize : testpeer::kShortHeaderSize;
            const auto all = packet.Bytes();
            const auto bytes = all.subspan(std::min(header, all.size()))
                                   .first(std::min(MarkerBody().size(),
                                                   all.size() - std::min(header, all.size())));
            handled.push_back({packet.msgCate, packet.msgID, {bytes.begin(), bytes.end()}});
        }};
};

class FaultMatrixTest;

// One row of the matrix: what goes wrong, and how it must be reported.
struct FaultCase {
    const char* name = "";
    bool connectFirst = false;  // the fault meets a working connection...
    bool keyed = false;         // ...that has its key
    std::function<void(FaultMatrixTest&)> fault;
    // The connection keeps working: the marker frame the peer sends after the fault arrives.
    bool survives = false;
    // EVENT_SOCKET_CLOSE follows, within about a second of frame time of the reset request.
    bool reset = false;
    std::vector<Texts> connectResults;  // EVENT_CONNECT_SOCKET_RESULT, without the id
    Texts traces;  // trace lines, each given by its beginning, in this order; none when empty
    Texts errors;  // every console error, each given by its beginning, in this order
    Texts infos;   // console information lines that must be among those written
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

class FaultMatrixTest : public PeerFixture,
                        public ::testing::WithParamInterface<std::tuple<FaultCase, std::string>> {
public:
    FaultMatrixTest() : PeerFixture(std::get<1>(GetParam()).c_str()) {}

    // For the faults of the table.
    using NetTest::console;
    using NetTest::net;
    using PeerFixture::peer;

    const FaultCase& Case() const { return std::get<0>(GetParam()); }

    // The peer sends the marker, as a whole frame or one byte per write.
    void SendMarker(bool dripped = false) {
        const testpeer::Frame marker{kData, kMarkerId, MarkerBody(), HeaderForm::Long};
        if (dripped) {
            peer->SendDripped(marker);
        } else {
            peer->SendFrame(marker);
        }
    }

    // The reset request is the fault itself (a failed connect attempt): frame time now.
    void RequestedNow() { requestedAt = platform::Time::FrameTime(); }

    // Frames until the case's outcome is there, or its frame time is up.
    void Drive() {
        const FaultCase& c = Case();
        const double start = platform::Time::FrameTime();
        std::optional<double> quietUntil;
        for (;;) {
            Frame(kStep);
            const double now = platform::Time::FrameTime();
            if (!requestedAt && net->local.GetSocketIdx() != generation) {
                requestedAt = now;  // a reset request advances the generation
            }
            if (!closedAt && !recorder->With(kSocketClose).empty()) {
                closedAt = now;
            }
            if (!quietUntil && !c.reset && !c.survives &&
                recorder->With(kConnectResult).size() >= c.connectResults.size()) {
                quietUntil = now + kQuietTime;
            }
            const bool done = c.survives ? !handled.empty()
                              : c.reset  ? closedAt.has_value()
                                         : quietUntil && now >= *quietUntil;
            if (done || now - start > kCaseLimit) {
                return;
            }
            std::this_thread::sleep_for(1ms);  // room for the receive and completion threads
        }
    }

    size_t traceMark = 0;
    int32_t generation = 0;
    std::optional<double> requestedAt;
    std::optional<double> closedAt;
};

// ---- the faults ----

void Junk(FaultMatrixTest& t) {
    t.peer->SendJunk(700);
    t.SendMarker();
}

// A frame whose length field lies, in both header forms, then the marker.
std::function<void(FaultMatrixTest&)> LyingLength(int16_t length) {
    return [length](FaultMatrixTest& t) {
        for (const HeaderForm form : {HeaderForm::Long, HeaderForm::Short}) {
            t.peer->SendWithLength(testpeer::Frame{0x81, -127, std::vector<uint8_t>(8, 0), form},
                                   length);
        }
        t.SendMarker();
    };
}

void Dripped(FaultMatrixTest& t) {
    t.SendMarker(/*dripped=*/true);
}

void CloseMidFrame(FaultMatrixTest& t) {
    const int threads = ProcessResources().threads;
    t.peer->SendAndCloseMidFrame(testpeer::Frame{kData, 1, MarkerBody(), HeaderForm::Long}, 9);
    ASSERT_TRUE(t.peer->WaitUntil([](const auto& c) { return c.clientsEnded >= 1; }, 10s));
    // The end of the stream ends the receive thread; only then does the ping meet a socket
    // that reports itself not connected.
    ASSERT_TRUE(WaitFor([&] { return ProcessResources().threads < threads; }));
}

void Silent(FaultMatrixTest& t) {
    t.peer->SetSilent(true);
}

// The peer stops reading; the client writes until a send runs into its time-out.
void StopsReading(FaultMatrixTest& t) {
    t.peer->SetSilent(true);
    std::vector<uint8_t> bytes;
    const testpeer::PeerCipher plain;
    for (int i = 0; i < 64; ++i) {
        const auto frame = testpeer::EncodeFrame(
            testpeer::Frame{kData, 2, std::vector<uint8_t>(1018, 0x5A), HeaderForm::Short}, plain);
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    for (int i = 0; i < 4096 && t.console.Texts(platform::LogLevel::Error).empty(); ++i) {
        t.net->local.SendMessage(bytes, static_cast<int32_t>(bytes.size()));
    }
}

void RefusedConnect(FaultMatrixTest& t) {
    uint16_t port = 0;
    {
        // A port that was just listened on and is closed now.
        testpeer::PeerOptions options;
        options.host = t.peer->host();
        testpeer::TestPeer closed(options);
        closed.Start();
        port = closed.port();
    }
    t.net->local.StartConnect(t.peer->host(), port);
}

void UnresolvableName(FaultMatrixTest& t) {
    t.net->local.StartConnect(kUnresolvableHost, t.peer->port());
    t.RequestedNow();
}

// ---- the matrix ----

const Texts kPingFindsTheSocketClosed = {
    " SendPingMsg CheckClearConnect =======> ",
    "CheckClearConnect =======> ",
    "SendMessage failed!!  no socket.Connected",
    "ClearConnect=========。",
};

FaultCase Row(const char* name, bool connectFirst, bool keyed,
              std::function<void(FaultMatrixTest&)> fault) {
    FaultCase c;
    c.name = name;
    c.connectFirst = connectFirst;
    c.keyed = keyed;
    c.fault = std::move(fault);
    return c;
}

// Absorbed without a word: the marker after the fault arrives whole.
FaultCase Survives(const char* name, bool keyed, std::function<void(FaultMatrixTest&)> fault) {
    FaultCase c = Row(name, true, keyed, std::move(fault));
    c.survives = true;
    return c;
}

std::vector<FaultCase> Cases() {
    std::vector<FaultCase> cases = {
        Survives("Junk", false, Junk),
        Survives("JunkKeyed", true, Junk),
        Survives("ZeroLength", false, LyingLength(0)),
        Survives("NegativeLength", false, LyingLength(-5)),
        Survives("MostNegativeLengthKeyed", true, LyingLength(INT16_MIN)),
        Survives("LengthShorterThanHeader", false, LyingLength(3)),
        Survives("DrippedOneByteAtATime", false, Dripped),
        Survives("DrippedKeyed", true, Dripped),
    };

    FaultCase close = Row("CloseMidFrame", true, true, CloseMidFrame);
    close.reset = true;
    close.traces = kPingFindsTheSocketClosed;
    close.infos = {"ClearConnect=========。Local"};
    cases.push_back(close);

    FaultCase silent = Row("PeerGoesSilent", true, false, Silent);
    silent.reset = true;
    silent.traces = {"time out close socket!!! ", "CheckClearConnect =======> ",
                     "ClearConnect=========。"};
    silent.infos = {"time out close socket!!!", "ClearConnect=========。Local"};
    cases.push_back(silent);

    FaultCase stops = Row("PeerStopsReading", true, false, StopsReading);
    stops.reset = true;
    stops.errors = {"send timed out after 1000 ms"};
    stops.traces = {"SendMessage failed!! send timed out after 1000 ms"};
    stops.traces.insert(stops.traces.end(), kPingFindsTheSocketClosed.begin(),
                        kPingFindsTheSocketClosed.end());
    stops.infos = {"ClearConnect=========。Local"};
    cases.push_back(stops);

    FaultCase refused = Row("RefusedConnect", false, false, RefusedConnect);
    refused.connectResults = {{"False", "Local"}};
    refused.traces = {"ConnectedCallback result:False", "连接失败了，在连一下！"};
    cases.push_back(refused);

    FaultCase unresolvable = Row("UnresolvableName", false, false, UnresolvableName);
    unresolvable.reset = true;
    unresolvable.errors = {"StartConnect:cannot resolve host '" + kUnresolvableHost + "'"};
    unresolvable.infos = {"使用Socket发送登录数据：IP:" + kUnresolvableHost};
    cases.push_back(unresolvable);
    return cases;
}

TEST_P(FaultMatrixTest, FailureIsReportedAndNothingLeaks) {
    const FaultCase& c = Case();
    if (c.connectFirst) {
        ASSERT_NO_FATAL_FAILURE(Connect(c.keyed));
    } else {
        Frame();  // the first frame's reset tick is behind us
    }
    console.Clear();
    recorder->events.clear();
    traceMark = TraceLines().size();
    generation = net->local.GetSocketIdx();

    ASSERT_NO_FATAL_FAILURE(c.fault(*this));
    Drive();

    // Events.
    EXPECT_EQ(recorder->With(kSocketClose).size(), c.reset ? 1u : 0u);
    if (c.reset) {
        ASSERT_TRUE(requestedAt && closedAt);
        EXPECT_LE(*closedAt - *requestedAt, 1.0 + kStep + 1e-3)
            << "reset requested at " << *requestedAt << " s, carried out at " << *closedAt;
        EXPECT_FALSE(net->local.isNetWorking());
    }
    EXPECT_EQ(recorder->With(kConnectResult), c.connectResults);
    EXPECT_TRUE(recorder->With(kUpdateMsg).empty());

    // What got through.
    if (c.survives) {
        EXPECT_EQ(handled, (std::vector<Handled>{{kData, kMarkerId, MarkerBody()}}));
        EXPECT_TRUE(net->local.isNetWorking());
        EXPECT_EQ(net->local.QueuedCount(), 0);
    } else {
        EXPECT_TRUE(handled.empty());
    }

    // Trace lines: the expected ones in order (others may come between), or none at all.
    const Texts all = TraceLines();
    const Texts traces(all.begin() + static_cast<std::ptrdiff_t>(std::min(traceMark, all.size())),
                       all.end());
    if (c.traces.empty()) {
        EXPECT_EQ(traces, Texts{});
    }
    auto next = traces.begin();
    for (const std::string& expected : c.traces) {
        next = std::find_if(next, traces.end(),
                            [&](const std::string& t) { return t.starts_with(expected); });
        EXPECT_NE(next, traces.end()) << "no trace line \"" << expected << "\" in order";
        if (next == traces.end()) {
            break;
        }
        ++next;
    }

    // Console lines.
    const Texts errors = Console(platform::LogLevel::Error);
    ASSERT_EQ(errors.size(), c.errors.size()) << (errors.empty() ? "" : errors[0]);
    for (size_t i = 0; i < errors.size(); ++i) {
        EXPECT_TRUE(errors[i].starts_with(c.errors[i])) << errors[i];
    }
    const Texts infos = Console(platform::LogLevel::Info);
    for (const std::string& expected : c.infos) {
        EXPECT_TRUE(std::any_of(infos.begin(), infos.end(),
                                [&](const std::string& t) { return t.starts_with(expected); }))
            << "no console line \"" << expected << "\"";
    }

    ExpectNothingLeftBehind();
}

INSTANTIATE_TEST_SUITE_P(Loopback, FaultMatrixTest,
                         ::testing::Combine(::testing::ValuesIn(Cases()),
                                            ::testing::Values(std::string("127.0.0.1"),
                                                              std::string("::1"))),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == "::1" ? "_IPv6" : "_IPv4");
                         });

// Connect/clear cycles: half of them clear a working connection, half clear while the connect
// is still pending or just completing, so completions also arrive after their clear.
class ConnectClearCyclesTest : public PeerFixture,
                               public ::testing::WithParamInterface<std::string> {
public:
    ConnectClearCyclesTest() : PeerFixture(GetParam().c_str()) {}
};

TEST_P(ConnectClearCyclesTest, LeaveNothingBehind) {
    NetControl& c = net->local;
    for (int i = 0; i < kCycles; ++i) {
        c.StartConnect(peer->host(), peer->port());
        if (i % 2 == 0) {
            ASSERT_TRUE(WaitFor([&] { return c.isNetWorking(); })) << "cycle " << i;
        }
        c.ClearConnect();
        if (i % 100 == 99) {
            Frame();
        }
    }
    // Every attempt completes once, starts a new generation and reports, also after its clear.
    ASSERT_TRUE(WaitFor([&] {
        Frame();
        return recorder->With(kConnectResult).size() >= static_cast<size_t>(kCycles);
    })) << recorder->With(kConnectResult).size()
        << " results of " << kCycles << " attempts";
    EXPECT_EQ(c.GetSocketIdx(), 1 + kCycles);
    const auto results = recorder->With(kConnectResult);
    EXPECT_EQ(results.size(), static_cast<size_t>(kCycles));
    for (const auto& result : results) {
        ASSERT_EQ(result.size(), 2u);
        EXPECT_TRUE(result[0] == "True" || result[0] == "False") << result[0];
        EXPECT_EQ(result[1], "Local");
    }
    EXPECT_GE(recorder->With(kUpdateMsg).size(), static_cast<size_t>(kCycles / 2));
    EXPECT_TRUE(recorder->With(kSocketClose).empty()) << "a clear by the logic posts nothing";
    EXPECT_FALSE(c.isNetWorking());
    EXPECT_TRUE(Console(platform::LogLevel::Error).empty());
    ExpectNothingLeftBehind();
}

INSTANTIATE_TEST_SUITE_P(Loopback, ConnectClearCyclesTest,
                         ::testing::Values(std::string("127.0.0.1"), std::string("::1")),
                         [](const auto& info) { return info.index == 0 ? "IPv4" : "IPv6"; });

}  // namespace
