#include "platform/os/TcpSocket.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/os/Console.h"
#include "platform/os/Errors.h"

namespace platform {
namespace {

// The process-wide platform worker: one thread running one io_context, on which every connect
// completion runs. The context itself is never destroyed: a socket held by a static object may
// be closed after the worker has stopped, and closing still needs the context. The thread is
// stopped and joined when the process exits.
class Worker {
public:
    static Worker& Instance() {
        static Worker worker;
        return worker;
    }

    asio::io_context& Context() { return io_; }

    ~Worker() {
        guard_.reset();
        io_.stop();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

private:
    Worker()
        : io_(SharedContext()), guard_(asio::make_work_guard(io_)), thread_([this] { Run(); }) {}

    static asio::io_context& SharedContext() {
        static auto* context = new asio::io_context();  // deliberately immortal, see above
        return *context;
    }

    void Run() {
        for (;;) {
            try {
                io_.run();
                return;
            } catch (const std::exception& failure) {
                Console::Error(std::string("TcpSocket: worker handler failed: ") + failure.what());
            } catch (...) {
                Console::Error("TcpSocket: worker handler failed");
            }
        }
    }

    asio::io_context& io_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    std::thread thread_;
};

}  // namespace

// The state of one socket. TcpSocket owns one; a pending connect holds another reference, so
// its completion may run after the TcpSocket is gone without touching freed memory.
class SocketCore {
public:
    SocketCore(asio::io_context& io, AddressFamily family) : socket_(io), family_(family) {}

    AddressFamily family() const { return family_; }
    bool Connected() const { return connected_.load(); }
    bool ShutDown() const { return shutDown_.load(); }
    void SetSendTimeout(int milliseconds) { sendTimeoutMs_.store(milliseconds); }
    int SendTimeout() const { return sendTimeoutMs_.load(); }
    void MarkDisconnected() { connected_.store(false); }
    std::mutex& SendMutex() { return sendMutex_; }

    void Open() {
        asio::error_code error;
        socket_.open(family_ == AddressFamily::IPv6 ? asio::ip::tcp::v6() : asio::ip::tcp::v4(),
                     error);
        if (!error) {
            // Send and Receive wait with poll themselves, so the descriptor never blocks.
            socket_.non_blocking(true, error);
        }
        if (error) {
            throw IOError("cannot create a TCP socket: " + error.message());
        }
    }

    template <class Handler>
    void StartConnect(const asio::ip::tcp::endpoint& endpoint, Handler handler) {
        std::lock_guard lock(mutex_);
        if (closed_) {
            throw IOError("connect on a closed socket");
        }
        if (connecting_ || connected_.load()) {
            throw IOError("the socket is already connecting or connected");
        }
        connecting_ = true;
        // Asio never runs the handler inside this call, so holding the lock here is safe.
        socket_.async_connect(endpoint, std::move(handler));
    }

    void ConnectFinished(const asio::error_code& error) {
        std::lock_guard lock(mutex_);
        connecting_ = false;
        if (!error && !closed_ && !shutDown_.load()) {
            connected_.store(true);
        }
    }

    // Takes the descriptor for one Send or Receive; the close waits for the last such user.
    int Acquire() {
        std::lock_guard lock(mutex_);
        if (closed_) {
            throw IOError("the socket is closed");
        }
        if (!connected_.load()) {
            throw IOError("the socket is not connected");
        }
        ++users_;
        return socket_.native_handle();
    }

    void Release() {
        std::lock_guard lock(mutex_);
        if (--users_ == 0 && closePending_) {
            closePending_ = false;
            CloseLocked();
        }
    }

    void Shutdown() {
        std::lock_guard lock(mutex_);
        ShutdownLocked();
    }

    void Close() {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return;
        }
        closed_ = true;
        ShutdownLocked();
        if (users_ > 0) {
            // A Send or Receive still uses the descriptor; the shutdown above ends it, and the
            // last one out closes. Closing under it could hand its number to another file.
            closePending_ = true;
        } else {
            CloseLocked();
        }
    }

private:
    void ShutdownLocked() {
        shutDown_.store(true);
        connected_.store(false);
        if (socket_.is_open()) {
            // ENOTCONN for a socket that never connected: nothing to end.
            ::shutdown(socket_.native_handle(), SHUT_RDWR);
        }
    }

    void CloseLocked() {
        asio::error_code ignored;
        socket_.close(ignored);  // also cancels a pending connect
    }

    std::mutex mutex_;  // guards socket_ and the flags below that are not atomic
    asio::ip::tcp::socket socket_;
    const AddressFamily family_;
    bool connecting_ = false;
    bool closed_ = false;
    bool closePending_ = false;
    int users_ = 0;
    std::atomic<bool> connected_{false};
    std::atomic<bool> shutDown_{false};
    std::atomic<int> sendTimeoutMs_{1000};
    std::mutex sendMutex_;  // one Send at a time, so two sends never interleave their bytes
};

namespace {

class DescriptorUse {
public:
    explicit DescriptorUse(SocketCore& core) : core_(core), fd_(core.Acquire()) {}
    ~DescriptorUse() { core_.Release(); }
    DescriptorUse(const DescriptorUse&) = delete;
    DescriptorUse& operator=(const DescriptorUse&) = delete;
    int fd() const { return fd_; }

private:
    SocketCore& core_;
    int fd_;
};

AddressFamily FamilyOf(const asio::ip::address& address) {
    return address.is_v6() ? AddressFamily::IPv6 : AddressFamily::IPv4;
}

IpAddress ToIpAddress(const asio::ip::address& address) {
    return IpAddress{FamilyOf(address), address.to_string()};
}

}  // namespace

bool IpAddress::Parse(std::string_view text, IpAddress& out) {
    asio::error_code error;
    const auto address = asio::ip::make_address(std::string(text), error);
    if (error) {
        return false;
    }
    out = ToIpAddress(address);
    return true;
}

std::vector<IpAddress> ResolveHost(const std::string& host) {
    asio::io_context io;
    asio::ip::tcp::resolver resolver(io);
    asio::error_code error;
    const auto results = resolver.resolve(host, "", error);
    if (error) {
        throw IOError("cannot resolve host '" + host + "': " + error.message());
    }
    std::vector<IpAddress> addresses;
    for (const auto& entry : results) {
        addresses.push_back(ToIpAddress(entry.endpoint().address()));
    }
    if (addresses.empty()) {
        throw IOError("host '" + host + "' has no address");
    }
    return addresses;
}

std::shared_ptr<TcpSocket> TcpSocket::Create(AddressFamily family) {
    auto core = std::make_shared<SocketCore>(Worker::Instance().Context(), family);
    core->Open();
    return std::shared_ptr<TcpSocket>(new TcpSocket(std::move(core)));
}

TcpSocket::TcpSocket(std::shared_ptr<SocketCore> core) : core_(std::move(core)) {}

TcpSocket::~TcpSocket() {
    core_->Close();
}

AddressFamily TcpSocket::family() const {
    return core_->family();
}

void TcpSocket::SetSendTimeout(int milliseconds) {
    core_->SetSendTimeout(milliseconds);
}

void TcpSocket::StartConnect(const IpAddress& address, uint16_t port, Completion completion) {
    asio::error_code error;
    const auto ip = asio::ip::make_address(address.text, error);
    if (error) {
        throw IOError("not a numeric address: '" + address.text + "'");
    }
    const auto core = core_;
    if (FamilyOf(ip) != core->family()) {
        throw IOError("the address " + address.text + " is not of the socket's family");
    }
    core->StartConnect(asio::ip::tcp::endpoint(ip, port), [core,
                                                           completion = std::move(completion)](
                                                              const asio::error_code& result) {
        core->ConnectFinished(result);
        if (!completion) {
            return;
        }
        try {
            completion();
        } catch (const std::exception& failure) {
            Console::Error(std::string("TcpSocket: connect completion failed: ") + failure.what());
        } catch (...) {
            Console::Error("TcpSocket: connect completion failed");
        }
    });
}

bool TcpSocket::Connected() const {
    return core_->Connected();
}

size_t TcpSocket::Receive(uint8_t* buffer, size_t size) {
    if (size == 0) {
        throw ArgumentError("Receive needs room for at least one byte");
    }
    // A copy of the state, so that a Close from the destructor cannot free it under us.
    const auto core = core_;
    const DescriptorUse use(*core);
    for (;;) {
        const ssize_t count = ::recv(use.fd(), buffer, size, 0);
        if (count > 0) {
            return static_cast<size_t>(count);
        }
        if (count == 0) {
            core->MarkDisconnected();
            if (core->ShutDown()) {
                throw IOError("receive ended: the socket was shut down");
            }
            return 0;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd waiting{use.fd(), POLLIN, 0};
            if (::poll(&waiting, 1, -1) >= 0 || errno == EINTR) {
                continue;
            }
        }
        const std::string reason = ErrnoText("receive failed");
        core->MarkDisconnected();
        throw IOError(reason);
    }
}

void TcpSocket::Send(const uint8_t* data, size_t length) {
    const auto core = core_;
    const std::lock_guard sending(core->SendMutex());
    const DescriptorUse use(*core);
    const int timeoutMs = core->SendTimeout();
    // The time-out counts from the first wait: a send that the socket takes at once reads no
    // clock.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    size_t sent = 0;
    while (sent < length) {
        const ssize_t count = ::send(use.fd(), data + sent, length - sent, MSG_NOSIGNAL);
        if (count >= 0) {
            sent += static_cast<size_t>(count);
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            int waitMs = -1;
            if (timeoutMs > 0) {
                const auto now = std::chrono::steady_clock::now();
                if (!deadline) {
                    deadline = now + std::chrono::milliseconds(timeoutMs);
                }
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now);
                waitMs =
                    static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
            }
            pollfd waiting{use.fd(), POLLOUT, 0};
            const int ready = ::poll(&waiting, 1, waitMs);
            if (ready > 0 || (ready < 0 && errno == EINTR)) {
                continue;
            }
            if (ready == 0) {
                // Part of the bytes may be on the wire: the stream is no longer usable.
                core->MarkDisconnected();
                throw IOError("send timed out after " + std::to_string(timeoutMs) + " ms");
            }
        }
        const std::string reason = ErrnoText("send failed");
        core->MarkDisconnected();
        throw IOError(reason);
    }
}

void TcpSocket::Shutdown() {
    core_->Shutdown();
}

void TcpSocket::Close() {
    core_->Close();
}

}  // namespace platform
