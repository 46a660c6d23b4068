#pragma once
// TCP client sockets over IPv4 and IPv6: asynchronous connect completing on a platform worker
// thread, blocking receive, send with a time-out, shutdown and close; host-name resolution and
// numeric address parsing. Failures are raised as platform::IOError with the reason.
//
// Connected() is the socket's connected state: true once a connect succeeded, false again after
// a send or receive failed, after the end of the stream, after Shutdown or Close.
//
// Threads: every operation may be called from any thread. The usual split is a connect
// completion on the worker thread, one thread blocked in Receive and another that sends, asks
// Connected() and finally calls Shutdown or Close; one Send runs at a time. The descriptor is
// closed only once no Send or Receive is using it any more, so its number is never reused
// under a running call.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class AddressFamily { IPv4, IPv6 };

struct IpAddress {
    AddressFamily family = AddressFamily::IPv4;
    // The numeric form ("127.0.0.1", "::1").
    std::string text;

    // A numeric IPv4 or IPv6 address; false for anything else.
    static bool Parse(std::string_view text, IpAddress& out);
};

// The addresses of a host name in the resolver's order; IOError when it fails or gives none.
std::vector<IpAddress> ResolveHost(const std::string& host);

// The state of one socket, shared with a pending connect (TcpSocket.cpp).
class SocketCore;

class TcpSocket {
public:
    using Completion = std::function<void()>;

    // A stream socket of the family; IOError when the system refuses one.
    static std::shared_ptr<TcpSocket> Create(AddressFamily family);
    ~TcpSocket();  // gives the descriptor back, also when a connect is still pending
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    AddressFamily family() const;
    // How long one Send may wait for the peer to take its bytes; 1000 ms until set, no limit
    // for 0 or less.
    void SetSendTimeout(int milliseconds);

    // Starts connecting and returns at once. `completion` runs once, on the process-wide
    // platform worker thread, when the attempt ends: connected, refused, failed or cancelled by
    // Close or by the socket's destruction. It may run after the socket is gone, so it must not
    // rely on the socket still existing. IOError when the attempt is refused at once: a text
    // that is not a numeric address, an address of the other family, a socket already
    // connecting, connected or closed.
    void StartConnect(const IpAddress& address, uint16_t port, Completion completion);

    bool Connected() const;

    // Blocks until bytes arrive; returns their count, 0 at the end of the stream. IOError when
    // the receive fails (also when Shutdown or Close ends a blocked receive) or the socket is
    // not connected; ArgumentError for a size of 0.
    size_t Receive(uint8_t* buffer, size_t size);
    // Blocks until every byte is written or the send time-out runs out; IOError on failure,
    // also when the socket is not connected. After a time-out part of the bytes may have gone
    // out, so the socket then reports itself not connected.
    void Send(const uint8_t* data, size_t length);

    // Shuts both directions down; a receive or send blocked in another thread returns with
    // IOError. Never fails (a socket that never connected has nothing to shut down).
    void Shutdown();
    // Shuts down and gives the descriptor back; a pending connect is cancelled. Idempotent.
    void Close();

private:
    explicit TcpSocket(std::shared_ptr<SocketCore> core);
    std::shared_ptr<SocketCore> core_;
};

}  // namespace platform
