// Timing statistics: records summed per name and kind, one form post per record to the
// test-log endpoint (served by the test on loopback port 18080), the per-message summary of a
// connection, and the failures the upload reports or keeps quiet.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "foundation/Coroutine_Runner.h"
#include "foundation/Debuger.h"
#include "net/TestLogInfo.h"
#include "platform/content/HttpRequest.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/os/Errors.h"
#include "testing/LoopbackHttpServer.h"
#include "testing/TestSupport.h"

namespace launcher_test {
namespace {

using Form = std::map<std::string, std::string>;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Undoes form encoding: a plus becomes a space and a percent sign with two hex digits becomes one
// byte, so "a%3Ab+c" gives "a:b c". A percent sign with fewer than two characters after it is kept
// as it is.
std::string Decode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            // Skips the two digits; the loop's own increment then passes the percent sign.
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Splits the body into its pairs before decoding, so an encoded "&" or "=" inside a value cannot
// be taken for a separator. If a name occurs twice, the later value stays.
Form ParseForm(const std::string& body) {
    Form form;
    size_t start = 0;
    while (start <= body.size()) {
        // The last pair has no "&" after it, so the search result is clamped to the body's length.
        // That puts start one past the length and ends the loop.
        const size_t end = std::min(body.find('&', start), body.size());
        const std::string pair = body.substr(start, end - start);
        const size_t eq = pair.find('=');
        form[Decode(pair.substr(0, eq))] = Decode(pair.substr(eq + 1));
        start = end + 1;
    }
    return form;
}

// The loopback address of this test: each test has its own, so that tests running side by
// side never share port 18080.
std::string OwnLoopbackHost() {
    // There is a current test only while one runs, so this may be called from a fixture or a test
    // body but not from a static initialiser.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const size_t h = std::hash<std::string>{}(std::string(test->name()));
    // The last number stays within 1 to 254, which leaves out 0 and 255. The same test name gives
    // the same address on each call, so the server and the upload setting agree.
    return "127.18." + std::to_string((h >> 8) % 256) + "." + std::to_string(1 + h % 254);
}

// Runs the upload against a local server that answers 200 to everything. The log's settings and
// records are static, so they are reset both before and after each test.
class TestLogTest : public ::testing::Test {
protected:
    TestLogTest()
        : server(
              [](const HttpExchange&) {
                  return HttpAnswer{200, "ok"};
              },
              OwnLoopbackHost(), TestLogInfo::kTestLogPort) {
        // The reset has to come before the host is set, because it puts the default host back.
        TestLogInfo::ResetForTesting();
        TestLogInfo::SetTestLogHost(OwnLoopbackHost());
        Debuger::ResetForTesting();
        Debuger::OnOff = false;
        // The cycle sends through the runner's static instance and throws without it.
        platform::GameObject::Create("Runner").NewComponent<Coroutine_Runner>();
    }
    ~TestLogTest() override {
        TestLogInfo::ResetForTesting();
        Debuger::ResetForTesting();
    }

    // The forms posted, once `count` have arrived and every post has completed.
    std::vector<Form> Posts(size_t count) {
        testing_support::StepUntil(
            engine,
            [&] {
                // The server sees a request before the client has finished with it, so both
                // conditions are needed.
                return server.Requests().size() >= count && platform::HttpRequest::LiveCount() == 0;
            },
            3000);
        std::vector<Form> forms;
        // These are all requests since the test began and not only the new ones, so a second call
        // with the same count also shows that nothing was added.
        for (const auto& r : server.Requests()) {
            EXPECT_EQ(r.method, "POST");
            EXPECT_EQ(r.path, "/v8k-ams/test/ceshi/data");
            forms.push_back(ParseForm(r.body));
        }
        return forms;
    }
    // For uploads that fail: they never reach the server, so its request count cannot be waited
    // on.
    void StepUntilNoRequestLives() {
        testing_support::StepUntil(
            engine, [] { return platform::HttpRequest::LiveCount() == 0; }, 3000);
    }
    std::vector<std::string> Errors() const { return console.Texts(platform::LogLevel::Error); }

    // Members are destroyed in reverse order, so the console capture outlives both the engine and
    // the server.
    testing_support::ConsoleCapture console;
    platform::Engine engine;
    LoopbackHttpServer server;
};

TEST_F(TestLogTest, CycleSumsEachRecordAndPostsItOnce) {
    TestLogInfo::PlayerId = 42;
    // Two records of the same name and kind become one post: 2.5 + 2.5 gives the cost 5, and 1 + 1
    // gives the count 2.
    TestLogInfo::AddTestLog(TestLogType::EventConnLua, std::string("login"), 2.5, 1);
    TestLogInfo::AddTestLog(TestLogType::EventConnLua, std::string("login"), 2.5, 1);
    TestLogInfo::TestLogCycleSend();
    // The records are dropped as soon as the posts are started, without waiting for them to
    // complete.
    EXPECT_EQ(TestLogInfo::RecordCount(), 0u);
    EXPECT_THAT(Posts(1), ElementsAre(Form{{"data1", "42"},
                                           {"data2", "type:EventConnLua"},
                                           {"data3", "eventName|EvtCnLua:login"},
                                           {"data4", "costTime:5|useCnt:2"}}));
    TestLogInfo::TestLogCycleSend();  // nothing left to post
    EXPECT_EQ(Posts(1).size(), 1u);
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(TestLogTest, OneNameUnderTwoKindsGivesTwoPosts) {
    TestLogInfo::PlayerId = -7;
    TestLogInfo::AddTestLog(TestLogType::EventManager, std::string("a"), 1, 1);
    TestLogInfo::AddTestLog(TestLogType::GameDataLoad, std::string("a"), 0.25, 4);
    TestLogInfo::TestLogCycleSend();
    const auto posts = Posts(2);
    // The two posts may arrive in either order, so each is joined into one text and compared
    // without regard to order.
    std::vector<std::string> data3;
    for (const auto& p : posts) {
        EXPECT_EQ(p.at("data1"), "-7");
        data3.push_back(p.at("data2") + " " + p.at("data3") + " " + p.at("data4"));
    }
    EXPECT_THAT(data3,
                UnorderedElementsAre("type:EventManager eventName|EvtMgr:a costTime:1|useCnt:1",
                                     "type:GameDataLoad gameDataLoad:a costTime:0.25|useCnt:4"));
}

TEST_F(TestLogTest, AKindOutsideTheEnumerationIsPostedWithoutData3) {
    TestLogInfo::PlayerId = 1;
    // The value 4 has no name in the enumeration, so data2 shows the number. The post is still
    // sent, and the console error says that the log type passed in is wrong.
    TestLogInfo::SendTestLogInfo(static_cast<TestLogType>(4), "x", 3, 1);
    EXPECT_THAT(
        Posts(1),
        ElementsAre(Form{{"data1", "1"}, {"data2", "type:4"}, {"data4", "costTime:3|useCnt:1"}}));
    EXPECT_THAT(Errors(), ElementsAre("传入LogType有误"));
}

TEST_F(TestLogTest, WithoutPlayerIdNothingIsPostedAndTheCycleStillForgets) {
    // PlayerId is left as the reset set it, which stops the post, but the record is removed all
    // the same.
    TestLogInfo::AddTestLog(TestLogType::NetHandle, std::string("n"), 1, 1);
    TestLogInfo::TestLogCycleSend();
    EXPECT_EQ(TestLogInfo::RecordCount(), 0u);
    EXPECT_EQ(platform::HttpRequest::LiveCount(), 0u);
    EXPECT_THROW(TestLogInfo::AddTestLog(TestLogType::NetHandle, std::nullopt, 1, 1),
                 platform::ArgumentError);
}

TEST_F(TestLogTest, WithoutRunnerTheCycleFailsAndKeepsItsRecords) {
    // The instance is cleared only after the step that follows the destruction.
    platform::Destroy(*platform::GameObject::FindActive("Runner"));
    engine.Step(1.0 / 60);
    ASSERT_EQ(Coroutine_Runner::Instance, nullptr);
    TestLogInfo::PlayerId = 5;
    TestLogInfo::AddTestLog(TestLogType::NetHandle, std::string("n"), 1, 1);
    EXPECT_THROW(TestLogInfo::TestLogCycleSend(), platform::NullObjectError);
    // The exception comes before the records are dropped, so a later cycle can still send them.
    EXPECT_EQ(TestLogInfo::RecordCount(), 1u);
}

TEST_F(TestLogTest, ConnectionSummaryPostsCountedEntriesAndZeroesThem) {
    TestLogInfo::PlayerId = 9;
    std::map<int32_t, NetMsgInfo> table;
    // The key packs two numbers: 65648 is 1 * 65536 + 112 and is posted as "1-112". The third
    // entry has a count of 0 and is therefore not posted, although its totals are not zero.
    table.emplace(65648, NetMsgInfo(0, 0, 3));
    table.emplace(65649, NetMsgInfo(0.5f, 0, 3));
    table.emplace(65650, NetMsgInfo(1, 1, 0));
    TestLogCalcTotalUse(table);

    std::map<std::string, std::string> costs;
    for (const auto& p : Posts(2)) {
        EXPECT_EQ(p.at("data2"), "type:NetHandle");
        costs[p.at("data3")] = p.at("data4");
    }
    ASSERT_EQ(costs.size(), 2u);
    EXPECT_EQ(costs.at("netHandle:net:1-112"), "costTime:2|useCnt:3");
    // 0.5 + 0.001 and the product are 32-bit floats, and the product rounds to exactly 501.
    EXPECT_EQ(costs.at("netHandle:net:1-113"), "costTime:501|useCnt:3");
    // The summary clears the counted entries in the caller's own table, so the next one starts
    // from zero.
    for (const int32_t key : {65648, 65649}) {
        EXPECT_EQ(table.at(key).cnt, 0);
        EXPECT_EQ(table.at(key).luatotal, 0.0f);
        EXPECT_EQ(table.at(key).cstotal, 0.0f);
    }
    EXPECT_EQ(table.at(65650).cnt, 0);
    EXPECT_EQ(table.at(65650).luatotal, 1.0f);  // not counted: left as it was
}

// Needed only as an owner for the task, to show that this upload works on a component other than
// the runner.
class Host : public platform::Component {};

TEST_F(TestLogTest, ConnectionOwnerPostLogsOnlyItsFailures) {
    auto& host = platform::GameObject::Create("Host").NewComponent<Host>();
    platform::HttpForm form;
    form.Add("k", "v");
    host.StartTask(SendNetMsgInfo(TestLogInfo::TestLogUrl(), form));
    ASSERT_EQ(Posts(1).size(), 1u);
    EXPECT_THAT(Errors(), IsEmpty());

    // Nothing listens on port 1.
    host.StartTask(SendNetMsgInfo("http://127.0.0.1:1/x", form));
    StepUntilNoRequestLives();
    const auto errors = Errors();
    // The prefix is 15 characters long, so a longer line means that the error's own text follows
    // it.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("sendNetMsgInfo:") && errors[0].size() > 15) << errors[0];

    // The timing upload's own failures record nothing.
    console.Clear();
    TestLogInfo::SetTestLogHost("127.17.0.250");  // no server there
    TestLogInfo::PlayerId = 1;
    TestLogInfo::SendTestLogInfo(TestLogType::NetHandle, "n", 1, 1);
    // The failure must have completed first, or an empty console would prove nothing.
    StepUntilNoRequestLives();
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST(TestLogUrl, TheHostIsANumericIpv4Setting) {
    // This test has no fixture, so it resets the static host itself, here and at its end.
    TestLogInfo::ResetForTesting();
    EXPECT_EQ(TestLogInfo::TestLogUrl(), "http://127.0.0.1:18080/v8k-ams/test/ceshi/data");
    TestLogInfo::SetTestLogHost("10.1.2.3");
    EXPECT_EQ(TestLogInfo::TestLogUrl(), "http://10.1.2.3:18080/v8k-ams/test/ceshi/data");
    // Refused are an empty text, a host name, an IPv6 address, an address of three parts and one
    // with a path behind it.
    for (const char* bad : {"", "example.org", "::1", "1.2.3", "1.2.3.4/x"}) {
        EXPECT_THROW(TestLogInfo::SetTestLogHost(bad), platform::ArgumentError) << bad;
    }
    TestLogInfo::ResetForTesting();
}

}  // namespace
}  // namespace launcher_test
