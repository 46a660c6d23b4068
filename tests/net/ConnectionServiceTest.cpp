// A connection and its per-frame service without a live peer: the owner's routing, resets by
// generation, the reset tick, the background time-out, the disabled battle connection, the
// host-name test and failed connect attempts.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "net/NetManager.h"
#include "platform/content/TextEncoding.h"
#include "platform/engine/Application.h"
#include "tests/net/NetTestSupport.h"

using clientcore::Text;

namespace {

using net_test::kConnectResult;
using net_test::kSocketClose;
using net_test::kUnresolvableHost;

class ConnectionServiceTest : public net_test::NetTest {};

// CR, LF and malformed bytes written as escapes, so a failing text can be read.
std::string Shown(std::string_view text) {
    return platform::Encoding::Printable(text);
}

TEST_F(ConnectionServiceTest, OwnerRoutesByKind) {
    EXPECT_EQ(NetManager::Instance, net);
    EXPECT_EQ(&net->GetControl(NetServerType::Fight), &net->fight);
    for (const int32_t kind : {0, 2, -1, 7}) {
        EXPECT_EQ(&net->GetControl(static_cast<NetServerType>(kind)), &net->local) << kind;
    }
    EXPECT_EQ(&net->GetLiveNetControl(), &net->local);
    EXPECT_EQ(net->GetLiveServerType(), 0);
    EXPECT_EQ(net->GetMsgPacket(1)->NetType(), 1);
    EXPECT_EQ(net->GetMsgPacket(5)->NetType(), 0);
    EXPECT_FALSE(net->fight.isDisable);
    Frame();
    EXPECT_TRUE(net->fight.isDisable) << "the battle connection is disabled before the first frame";
    EXPECT_FALSE(net->local.isDisable);
}

TEST_F(ConnectionServiceTest, ResetRequestsNameTheCurrentGeneration) {
    NetControl& c = net->local;
    EXPECT_EQ(c.GetSocketIdx(), 1);
    c.CheckClearConnect(0);  // outdated: only its trace line
    EXPECT_EQ(c.GetSocketIdx(), 1);
    c.CheckClearConnect(1);
    c.CheckClearConnect(1);  // now outdated
    EXPECT_EQ(c.GetSocketIdx(), 2);

    // The pending reset is carried out at the first reset tick, once, and announced.
    Frame();
    EXPECT_EQ(recorder->With(kSocketClose).size(), 1u);
    for (int i = 0; i < 120; ++i) {
        Frame();
    }
    EXPECT_EQ(recorder->With(kSocketClose).size(), 1u);
    // The idle connection's clear wrote nothing.
    EXPECT_FALSE(ConsoleHas("ClearConnect=========。Local"));
}

TEST_F(ConnectionServiceTest, OwnerOffersTheResetToBothConnections) {
    Frame();
    net->fight.bSocketWork = true;  // as while it works
    net->CheckClearConnect(net->GetSocketIdx());
    EXPECT_EQ(net->local.GetSocketIdx(), 2);
    EXPECT_EQ(net->fight.GetSocketIdx(), 2) << "same number, so the battle connection took it";
    net->fight.bSocketWork = false;
    net->CheckClearConnect(net->GetSocketIdx());
    EXPECT_EQ(net->fight.GetSocketIdx(), 2) << "not working: not offered";
}

TEST_F(ConnectionServiceTest, ADisabledConnectionDoesNothingUntilEnabled) {
    Frame();
    net->fight.CheckClearConnect(1);
    for (int i = 0; i < 120; ++i) {
        Frame();
    }
    EXPECT_TRUE(recorder->With(kSocketClose).empty());
    // Enabling it: the reset waits for the first tick, which clears the connect just begun.
    net->StartFightConnect("127.0.0.1", 1);
    Frame();
    EXPECT_EQ(recorder->With(kSocketClose).size(), 1u);
    EXPECT_TRUE(ConsoleHas("ClearConnect=========。Fight"));
}

TEST_F(ConnectionServiceTest, BackgroundTimeOutCountsWholeSecondsAway) {
    struct Case {
        bool editor;
        double away;
        bool pause;
        bool reset;
    };
    const Case cases[] = {
        {false, 300.9, true, false},   {false, 301.0, true, true},
        {false, 1000.0, false, false},  // no pause before: not in the background
        {true, 86401.0, true, true},   {true, 3000.0, true, false},
    };
    for (const Case& c : cases) {
        platform::Application::SetEditor(c.editor);
        NetControl connection(NetServerType::Local);
        if (c.pause) {
            connection.OnApplicationPause(true);
        }
        clock.Clock().Advance(c.away);
        connection.OnApplicationFocus(true);
        EXPECT_EQ(connection.GetSocketIdx(), c.reset ? 2 : 1) << c.away;
        EXPECT_EQ(connection.TimeOutCnt, c.editor ? 86400 : 300);
        EXPECT_FALSE(connection.m_InBackground);
    }
    platform::Application::SetEditor(false);
}

TEST_F(ConnectionServiceTest, FailedConnectAttemptsBecomeAResetAndTheCloseEvent) {
    struct Case {
        std::string ip;
        int32_t port;
    };
    const Case cases[] = {
        {"", 0},               // ReConnect before any StartConnect
        {"1.2.3", 80},         // neither a host name nor an address
        {"127.0.0.1", 70000},  // no such port
        {kUnresolvableHost, 80},
    };
    for (const Case& c : cases) {
        console.Clear();
        const size_t closes = recorder->With(kSocketClose).size();
        if (c.ip.empty()) {
            net->local.ReConnect();
        } else {
            net->local.StartConnect(c.ip, c.port);
        }
        const auto errors = Console(platform::LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u) << c.ip;
        EXPECT_EQ(errors[0].rfind("StartConnect:", 0), 0u) << errors[0];
        for (int i = 0; i < 61; ++i) {
            Frame();
        }
        EXPECT_EQ(recorder->With(kSocketClose).size(), closes + 1) << c.ip;
    }
    EXPECT_EQ(net->local.GetSocketIPAndPort(), kUnresolvableHost + ":80");
}

TEST_F(ConnectionServiceTest, ThrottleAndAddressText) {
    // With the initial values the throttle never holds an attempt back...
    net->fight.StartConnect("1.2.3", 9);
    EXPECT_EQ(net->local.GetSocketIPAndPort(), "1.2.3:9") << "the last attempt of either";
    // ...until the downloaded logic moves the stamp.
    net->local.m_fLastReConnectTime = 0;
    console.Clear();
    net->local.StartConnect("1.2.3", 10);
    EXPECT_TRUE(Console(platform::LogLevel::Error).empty());
    EXPECT_EQ(net->local.GetSocketIPAndPort(), "1.2.3:9");
}

TEST_F(ConnectionServiceTest, HostNameTest) {
    struct Case {
        Text text;
        bool domain;
    };
    const Case cases[] = {
        {"localhost", true},
        {"abc", true},
        {"example.com", true},
        {"game-1.example.org", true},
        {"127.0.0.1", false},
        {"::1", false},
        {"ab", false},
        {"", false},
        {std::nullopt, false},
        {"2001:db8:1:a", true},  // an IPv6 address ending in a letter: a host name, as written
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NetManager::IsDomain(c.text), c.domain) << c.text.value_or("(none)");
    }
    EXPECT_TRUE(NetManager::IsMatch("b+", "abbc"));
    EXPECT_FALSE(NetManager::IsMatch("b+", ""));
}

TEST_F(ConnectionServiceTest, IsMatchWalksUtf16UnitsAndItsDotRefusesOnlyLf) {
    struct Case {
        const char* expression;
        Text text;
        bool match;
    };
    const Case cases[] = {
        {"^a.b$", "a\rb", true},
        {"^a.b$", "a\nb", false},
        {"a\\.b", "axb", false},  // escaped: a literal dot
        {"a\\.b", "a.b", true},
        {"a[.]b", "axb", false},  // in a class: a literal dot
        {"a[.]b", "a.b", true},
        {"^[\\].]$", "]", true},  // an escaped ']' does not close the class
        {"^[\\].]$", "\r", false},
        {"^[[:digit:].]$", ".", true},  // nor does the end of a named class inside it
        {"^[^].]$", "x\r]", true},      // ']' right after '[^' closes it: "[^]" is any character
        {"^\u00E9+$", "\u00E9\u00E9", true},  // the quantifier takes the whole character
        {"^[\u20AC]$", "\u20AC", true},       // so does a class
        {"^.$", "\u20AC", true},
        {"^.{2}$", "\U0001F600", true},  // beyond U+FFFF: a surrogate pair, two units
        {"^.$", "\U0001F600", false},
        {"^$", "", false},
        {"x*", std::nullopt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NetManager::IsMatch(c.expression, c.text), c.match)
            << Shown(c.expression) << " on " << Shown(c.text.value_or("(none)"));
    }
}

TEST_F(ConnectionServiceTest, HostNameTestAgreesWithItsPatternAndStaysLinear) {
    // Every text of up to 5 characters over an alphabet that exercises each class of the pattern.
    // CR is a character the dot takes; U+00E9 is one character of two bytes.
    const std::vector<std::string> alphabet = {"a", "1", "-", ".", ":", "\n", "\r", "\u00E9"};
    const std::string pattern = "^([a-zA-Z0-9-]+.)+([a-zA-Z])+$";
    std::vector<std::string> texts = {""};
    size_t shorter = 0;  // where the texts one character shorter begin
    for (size_t length = 1; length <= 5; ++length) {
        const size_t end = texts.size();
        for (size_t i = shorter; i < end; ++i) {
            for (const std::string& c : alphabet) {
                texts.push_back(texts[i] + c);
            }
        }
        shorter = end;
    }
    for (const std::string& t : texts) {
        ASSERT_EQ(NetManager::IsDomain(t), NetManager::IsMatch(pattern, t))
            << '"' << Shown(t) << '"';
    }
    // Characters are UTF-16 code units, as the downloaded logic counts them.
    struct Case {
        std::string text;
        bool domain;
    };
    const Case cases[] = {
        {"ab\u00E9cd", true},  // the dot takes a 2-byte character
        {"ab\u20ACcd", true},  // and a 3-byte one
        // A 4-byte one is a surrogate pair: the dot takes the first half, the second is neither a
        // label character nor a letter.
        {"ab\U0001F600cd", false},
        {"ab\xFFxy", true},  // an ill-formed byte is one U+FFFD
        {"ab\rcd", true},
        {"ab\ncd", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NetManager::IsDomain(c.text), c.domain) << '"' << Shown(c.text) << '"';
        EXPECT_EQ(NetManager::IsMatch(pattern, c.text), c.domain) << '"' << Shown(c.text) << '"';
    }
    // A long run of digits, on which a backtracking matcher would not finish.
    EXPECT_FALSE(NetManager::IsDomain(std::string(100000, '7')));
    EXPECT_TRUE(NetManager::IsDomain(std::string(100000, '7') + ".ab"));
}

TEST_F(ConnectionServiceTest, IdleClearOnlyDropsTheSwitch) {
    net->local.m_bEncrypt = true;
    console.Clear();
    net->local.ClearConnect();
    EXPECT_FALSE(net->local.m_bEncrypt);
    EXPECT_TRUE(console.Lines().empty());
}

}  // namespace
