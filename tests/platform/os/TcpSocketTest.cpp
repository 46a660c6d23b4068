#include "platform/os/TcpSocket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/os/Errors.h"
#include "testing/ProcessResources.h"
#include "testing/TestSupport.h"

namespace {

using platform::AddressFamily;
using platform::IpAddress;
using platform::TcpSocket;
using namespace std::chrono_literals;

using testing_support::WaitFor;

// How long the socket's threads get for what a test waits on.
constexpr auto kLimit = 5000ms;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        Reset();
        fd_ = std::exchange(other.fd_, -1);
        return *this;
    }
    int get() const { return fd_; }
    void Reset() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
    }

private:
    int fd_;
};

// A plain loopback listener written against the system calls, independent of TcpSocket.
class Listener {
public:
    // listen() is left out when `listening` is false: a connect then meets a refusal.
    explicit Listener(AddressFamily family, bool listening = true, int backlog = 8)
        : family_(family) {
        const int domain = family == AddressFamily::IPv6 ? AF_INET6 : AF_INET;
        fd_ = Fd(::socket(domain, SOCK_STREAM, 0));
        EXPECT_GE(fd_.get(), 0);
        sockaddr_storage address{};
        socklen_t length = 0;
        if (family == AddressFamily::IPv6) {
            auto& a6 = reinterpret_cast<sockaddr_in6&>(address);
            a6.sin6_family = AF_INET6;
            a6.sin6_addr = in6addr_loopback;
            length = sizeof a6;
        } else {
            auto& a4 = reinterpret_cast<sockaddr_in&>(address);
            a4.sin_family = AF_INET;
            a4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof a4;
        }
        EXPECT_EQ(::bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
        if (listening) {
            EXPECT_EQ(::listen(fd_.get(), backlog), 0);
        }
        EXPECT_EQ(::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
        port_ =
            ntohs(family == AddressFamily::IPv6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                                : reinterpret_cast<sockaddr_in&>(address).sin_port);
    }

    uint16_t port() const { return port_; }
    IpAddress address() const {
        IpAddress address;
        EXPECT_TRUE(
            IpAddress::Parse(family_ == AddressFamily::IPv6 ? "::1" : "127.0.0.1", address));
        return address;
    }

    Fd Accept() {
        pollfd waiting{fd_.get(), POLLIN, 0};
        if (::poll(&waiting, 1, 5000) != 1) {
            ADD_FAILURE() << "no connection to accept";
            return Fd();
        }
        return Fd(::accept(fd_.get(), nullptr, nullptr));
    }

private:
    AddressFamily family_;
    Fd fd_;
    uint16_t port_ = 0;
};

std::string ReadSome(const Fd& fd, size_t size) {
    std::string bytes;
    while (bytes.size() < size) {
        pollfd waiting{fd.get(), POLLIN, 0};
        if (::poll(&waiting, 1, 5000) != 1) {
            break;
        }
        char chunk[256];
        const ssize_t count =
            ::recv(fd.get(), chunk, std::min(sizeof chunk, size - bytes.size()), 0);
        if (count <= 0) {
            break;
        }
        bytes.append(chunk, static_cast<size_t>(count));
    }
    return bytes;
}

void Connect(TcpSocket& socket, const Listener& listener) {
    std::atomic<bool> done{false};
    socket.StartConnect(listener.address(), listener.port(), [&] { done = true; });
    ASSERT_TRUE(WaitFor([&] { return done.load(); }, kLimit));
}

TEST(IpAddressTest, ParsesNumericAddressesOnly) {
    struct Case {
        const char* text;
        bool valid;
        AddressFamily family;
        const char* numeric;
    };
    const Case cases[] = {
        {"127.0.0.1", true, AddressFamily::IPv4, "127.0.0.1"},
        {"::1", true, AddressFamily::IPv6, "::1"},
        {"0:0:0:0:0:0:0:1", true, AddressFamily::IPv6, "::1"},
        {"::ffff:10.1.2.3", true, AddressFamily::IPv6, "::ffff:10.1.2.3"},
        {"", false, {}, ""},
        {"localhost", false, {}, ""},
        {"256.0.0.1", false, {}, ""},
        {"1.2.3", false, {}, ""},
        {" 127.0.0.1", false, {}, ""},
        {"127.0.0.1:80", false, {}, ""},
        {"::1::", false, {}, ""},
    };
    for (const auto& c : cases) {
        IpAddress out{AddressFamily::IPv4, "unchanged"};
        EXPECT_EQ(IpAddress::Parse(c.text, out), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(out.family, c.family) << c.text;
            EXPECT_EQ(out.text, c.numeric) << c.text;
        } else {
            EXPECT_EQ(out.text, "unchanged") << c.text;
        }
    }
}

TEST(ResolveHostTest, ResolvesLocalNamesAndFailsOnBadOnes) {
    const auto local = platform::ResolveHost("localhost");
    ASSERT_FALSE(local.empty());
    for (const auto& address : local) {
        EXPECT_TRUE(address.text == "127.0.0.1" || address.text == "::1") << address.text;
    }
    const auto numeric = platform::ResolveHost("::1");
    ASSERT_EQ(numeric.size(), 1u);
    EXPECT_EQ(numeric[0].family, AddressFamily::IPv6);
    // Empty labels are refused by the resolver itself, before any query leaves the machine.
    EXPECT_THROW(platform::ResolveHost("no..such..host"), platform::IOError);
}

class TcpSocketFamilyTest : public ::testing::TestWithParam<AddressFamily> {};

INSTANTIATE_TEST_SUITE_P(Loopback, TcpSocketFamilyTest,
                         ::testing::Values(AddressFamily::IPv4, AddressFamily::IPv6),
                         [](const auto& info) {
                             return info.param == AddressFamily::IPv6 ? "IPv6" : "IPv4";
                         });

// The connection's own pattern: the completion on the worker starts a receive thread, the main
// thread sends and finally shuts the socket down to end the blocked receive.
TEST_P(TcpSocketFamilyTest, CompletionReceiveThreadAndSenderShareOneSocket) {
    Listener listener(GetParam());
    auto socket = TcpSocket::Create(GetParam());
    EXPECT_EQ(socket->family(), GetParam());
    EXPECT_FALSE(socket->Connected());

    std::mutex mutex;
    std::string received;
    std::thread receiver;
    std::atomic<bool> receiverStarted{false};
    std::atomic<bool> receiveFailed{false};
    std::thread::id completionThread;
    bool connectedInCompletion = false;
    socket->StartConnect(listener.address(), listener.port(), [&] {
        std::lock_guard lock(mutex);
        completionThread = std::this_thread::get_id();
        connectedInCompletion = socket->Connected();
        receiver = std::thread([&] {
            uint8_t buffer[64];
            try {
                for (;;) {
                    const size_t count = socket->Receive(buffer, sizeof buffer);
                    if (count == 0) {
                        return;
                    }
                    std::lock_guard lock(mutex);
                    received.append(reinterpret_cast<char*>(buffer), count);
                }
            } catch (const platform::IOError&) {
                receiveFailed = true;
            }
        });
        receiverStarted = true;
    });
    Fd server = listener.Accept();
    ASSERT_TRUE(WaitFor([&] { return receiverStarted.load(); }, kLimit));
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(connectedInCompletion);
        EXPECT_NE(completionThread, std::this_thread::get_id());
    }

    const std::string hello = "hello";
    socket->Send(reinterpret_cast<const uint8_t*>(hello.data()), hello.size());
    EXPECT_EQ(ReadSome(server, hello.size()), hello);
    ASSERT_EQ(::send(server.get(), "world", 5, 0), 5);
    EXPECT_TRUE(WaitFor(
        [&] {
            std::lock_guard lock(mutex);
            return received == "world";
        },
        kLimit));
    EXPECT_TRUE(socket->Connected());

    socket->Shutdown();
    receiver.join();
    EXPECT_TRUE(receiveFailed);
    EXPECT_FALSE(socket->Connected());
    EXPECT_THROW(socket->Send(reinterpret_cast<const uint8_t*>("x"), 1), platform::IOError);
}

TEST_P(TcpSocketFamilyTest, EndOfStreamReturnsZeroAndDisconnects) {
    Listener listener(GetParam());
    auto socket = TcpSocket::Create(GetParam());
    Connect(*socket, listener);
    Fd server = listener.Accept();
    ASSERT_TRUE(socket->Connected());
    ASSERT_EQ(::send(server.get(), "ab", 2, 0), 2);
    server.Reset();

    uint8_t buffer[16];
    size_t total = 0;
    size_t count = 0;
    while ((count = socket->Receive(buffer, sizeof buffer)) > 0) {
        total += count;
    }
    EXPECT_EQ(total, 2u);
    EXPECT_FALSE(socket->Connected());
    EXPECT_THROW(socket->Receive(buffer, sizeof buffer), platform::IOError);
}

TEST_P(TcpSocketFamilyTest, RefusedConnectCompletesOnceUnconnected) {
    Listener notListening(GetParam(), false);
    auto socket = TcpSocket::Create(GetParam());
    std::atomic<int> completions{0};
    socket->StartConnect(notListening.address(), notListening.port(), [&] { ++completions; });
    ASSERT_TRUE(WaitFor([&] { return completions.load() == 1; }, kLimit));
    EXPECT_FALSE(socket->Connected());
    uint8_t byte = 0;
    EXPECT_THROW(socket->Send(&byte, 1), platform::IOError);
    EXPECT_THROW(socket->Receive(&byte, 1), platform::IOError);
    std::this_thread::sleep_for(2ms);
    EXPECT_EQ(completions.load(), 1);
}

TEST(TcpSocketTest, RefusesAttemptsItCannotStart) {
    Listener listener(AddressFamily::IPv4);
    auto v6 = TcpSocket::Create(AddressFamily::IPv6);
    std::atomic<int> completions{0};
    EXPECT_THROW(v6->StartConnect(listener.address(), listener.port(), [&] { ++completions; }),
                 platform::IOError);
    EXPECT_THROW(v6->StartConnect(IpAddress{AddressFamily::IPv6, "not an address"}, 1,
                                  [&] { ++completions; }),
                 platform::IOError);

    auto v4 = TcpSocket::Create(AddressFamily::IPv4);
    Connect(*v4, listener);
    EXPECT_THROW(v4->StartConnect(listener.address(), listener.port(), [&] { ++completions; }),
                 platform::IOError);
    v4->Close();
    EXPECT_THROW(v4->StartConnect(listener.address(), listener.port(), [&] { ++completions; }),
                 platform::IOError);
    std::this_thread::sleep_for(2ms);
    EXPECT_EQ(completions.load(), 0);
}

// Shutdown and Close from another thread both end a blocked receive with a failure.
TEST(TcpSocketTest, ShutdownOrCloseEndsABlockedReceive) {
    for (const bool close : {false, true}) {
        Listener listener(AddressFamily::IPv4);
        auto socket = TcpSocket::Create(AddressFamily::IPv4);
        Connect(*socket, listener);
        Fd server = listener.Accept();
        std::atomic<bool> failed{false};
        std::atomic<bool> entered{false};
        std::thread receiver([&] {
            uint8_t buffer[16];
            entered = true;
            try {
                socket->Receive(buffer, sizeof buffer);
            } catch (const platform::IOError&) {
                failed = true;
            }
        });
        ASSERT_TRUE(WaitFor([&] { return entered.load(); }, kLimit));
        std::this_thread::sleep_for(2ms);  // most likely inside the receive by now; either way
                                           // the receive must fail
        if (close) {
            socket->Close();
        } else {
            socket->Shutdown();
        }
        receiver.join();
        EXPECT_TRUE(failed) << (close ? "Close" : "Shutdown");
        EXPECT_FALSE(socket->Connected());
    }
}

TEST(TcpSocketTest, SendFailsAfterTheTimeoutWhenThePeerStopsReading) {
    Listener listener(AddressFamily::IPv4);
    auto socket = TcpSocket::Create(AddressFamily::IPv4);
    Connect(*socket, listener);
    Fd server = listener.Accept();  // accepted, never read
    socket->SetSendTimeout(100);
    const std::vector<uint8_t> bytes(size_t{64} * 1024 * 1024,
                                     0x55);  // far more than the buffers hold

    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(socket->Send(bytes.data(), bytes.size()), platform::IOError);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
    EXPECT_FALSE(socket->Connected());
}

// Dropping sockets whose connect is still pending gives their descriptors back at once; each
// late completion still runs exactly once, on state that outlived the socket.
TEST(TcpSocketTest, DestructionWithAPendingConnectReleasesTheDescriptor) {
    Listener full(AddressFamily::IPv4, true, 0);
    auto first = TcpSocket::Create(AddressFamily::IPv4);
    Connect(*first, full);  // fills the backlog: further connects stay pending
    const int before = testing_support::ProcessResources().descriptors;

    constexpr int kSockets = 50;
    std::atomic<int> completions{0};
    for (int i = 0; i < kSockets; ++i) {
        auto socket = TcpSocket::Create(AddressFamily::IPv4);
        socket->StartConnect(full.address(), full.port(), [&completions] { ++completions; });
    }
    EXPECT_EQ(testing_support::ProcessResources().descriptors, before);
    EXPECT_TRUE(WaitFor([&] { return completions.load() == kSockets; }, kLimit));
    std::this_thread::sleep_for(2ms);
    EXPECT_EQ(completions.load(), kSockets);
}

TEST(TcpSocketTest, ReceiveNeedsRoom) {
    auto socket = TcpSocket::Create(AddressFamily::IPv4);
    uint8_t byte = 0;
    EXPECT_THROW(socket->Receive(&byte, 0), platform::ArgumentError);
}

}  // namespace
