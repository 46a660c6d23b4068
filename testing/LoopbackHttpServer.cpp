/*
 * Accepts HTTP connections on a loopback port and answers one request on each from a handler the
 * caller supplies. The accept thread gives each connection to a worker thread, which parses the
 * request, records it, waits at the gate and only then calls the handler and sends its answer. One
 * mutex guards the stop flag, the gate, the recorded requests and additions to the worker list,
 * and a condition variable wakes workers held at the gate. Two free functions help callers: one
 * builds a handler that reads files from a folder, the other shortens recorded paths.
 */
#include "testing/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <stdexcept>
#include <string_view>

#include "platform/os/Files.h"
#include "testing/TestSupport.h"

namespace launcher_test {
namespace {

// Reads until the head is complete and the body has the declared length (or the peer stops).
bool ReadRequest(int fd, HttpExchange& out) {
    std::string data;
    char buffer[4096];
    size_t head_end = std::string::npos;
    size_t length = 0;
    for (;;) {
        // The 4 is the blank line "\r\n\r\n" that ends the head: with head_end 50 and a declared
        // length of 10, reading stops once 64 bytes are in.
        if (head_end != std::string::npos && data.size() >= head_end + 4 + length) {
            break;
        }
        pollfd p{fd, POLLIN, 0};
        // The 5 seconds bound each wait for more bytes, not the whole request.
        if (::poll(&p, 1, 5000) <= 0) {
            return false;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return false;
        }
        data.append(buffer, static_cast<size_t>(n));
        if (head_end == std::string::npos) {
            head_end = data.find("\r\n\r\n");
            if (head_end == std::string::npos) {
                continue;
            }
            size_t line_start = 0;
            size_t line_end = data.find("\r\n");
            const std::string request_line = data.substr(0, line_end);
            const size_t sp1 = request_line.find(' ');
            const size_t sp2 = request_line.find(' ', sp1 + 1);
            out.method = request_line.substr(0, sp1);
            // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the path is the 2 characters
            // from index 4.
            out.path = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
            line_start = line_end + 2;
            while (line_start < head_end) {
                line_end = data.find("\r\n", line_start);
                const std::string line = data.substr(line_start, line_end - line_start);
                line_start = line_end + 2;
                const size_t colon = line.find(':');
                if (colon == std::string::npos) {
                    continue;
                }
                std::string name = line.substr(0, colon);
                for (char& c : name) {
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                }
                std::string value = line.substr(colon + 1);
                value.erase(0, value.find_first_not_of(' '));
                out.headers[name] = value;
            }
            if (const auto found = out.headers.find("content-length"); found != out.headers.end()) {
                length = std::stoul(found->second);
            }
        }
    }
    // Without a Content-Length header the length stays 0 and the body is empty; bytes past the
    // declared length are dropped.
    out.body = data.substr(head_end + 4, length);
    return true;
}

void SendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a client that has hung up into an error return instead of a SIGPIPE
        // that would end the process. A send may take only part of the bytes, hence the loop.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        sent += static_cast<size_t>(n);
    }
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(Handler handler, const std::string& host, uint16_t port)
    : handler_(std::move(handler)), host_(host) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1 ||
        (ntohl(address.sin_addr.s_addr) >> 24) != 127) {
        throw std::runtime_error("test HTTP server: " + host + " is no loopback address");
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    socklen_t size = sizeof address;
    // getsockname writes the bound address back, so port 0 becomes the port the system chose.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (listener_ >= 0) {
            ::close(listener_);
        }
        throw std::runtime_error("test HTTP server: cannot listen on " + host + ":" +
                                 std::to_string(port));
    }
    port_ = ntohs(address.sin_port);
    // Started last, when the listener and port are set, so a constructor that throws leaves no
    // thread behind.
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    gate_changed_.notify_all();
    // The acceptor is joined before the workers because it appends to workers_, which the loop
    // below walks without the lock.
    acceptor_.join();
    for (auto& worker : workers_) {
        worker.join();
    }
    ::close(listener_);
}

std::string LoopbackHttpServer::base() const {
    return "http://" + host_ + ":" + std::to_string(port_);
}

void LoopbackHttpServer::AcceptLoop() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stop_) {
                return;
            }
        }
        pollfd p{listener_, POLLIN, 0};
        // The short timeout lets the loop see stop_ even when no client connects.
        if (::poll(&p, 1, 10) <= 0) {
            continue;
        }
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::lock_guard lock(mutex_);
        workers_.emplace_back([this, fd] { Serve(fd); });
    }
}

void LoopbackHttpServer::Serve(int fd) {
    HttpExchange exchange;
    if (ReadRequest(fd, exchange)) {
        HttpAnswer answer;
        {
            std::unique_lock lock(mutex_);
            // Recorded before the wait, so a test can see the request while the gate is shut.
            // Stopping also releases the wait, and the held request is then still answered.
            requests_.push_back(exchange);
            gate_changed_.wait(lock, [this] { return gate_open_ || stop_; });
        }
        // The lock is released by now, so the handler may call Requests(), and handlers of several
        // connections may run at once.
        if (handler_) {
            answer = handler_(exchange);
        }
        std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " Test\r\n";
        if (answer.withLength) {
            head += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
        }
        SendAll(fd, head + "Connection: close\r\n\r\n" + answer.body);
    }
    ::close(fd);
}

std::vector<HttpExchange> LoopbackHttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> LoopbackHttpServer::Paths() const {
    std::vector<std::string> paths;
    for (const auto& r : Requests()) {
        paths.push_back(r.path);
    }
    return paths;
}

bool LoopbackHttpServer::WaitForRequests(size_t count, int millis) const {
    return testing_support::WaitFor(
        [&] {
            std::lock_guard lock(mutex_);
            return requests_.size() >= count;
        },
        std::chrono::milliseconds(millis));
}

void LoopbackHttpServer::SetGateOpen(bool open) {
    {
        std::lock_guard lock(mutex_);
        gate_open_ = open;
    }
    gate_changed_.notify_all();
}

LoopbackHttpServer::Handler ServeFolder(const std::string& folder) {
    return [folder](const HttpExchange& e) {
        std::string path;
        for (size_t i = 0; i < e.path.size(); ++i) {
            // "%20" becomes character 32, a space; the i += 2 and the loop's own step pass all
            // three characters. A cut-off "%2" at the end is copied as it is.
            if (e.path[i] == '%' && i + 2 < e.path.size()) {
                path += static_cast<char>(std::stoi(e.path.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                path += e.path[i];
            }
        }
        const std::string file = folder + path;
        // Tested after decoding, so "%2e%2e" counts as ".." too. The added slashes let a ".." at
        // the very end match: "/a/.." is searched as "//a/../".
        if (("/" + path + "/").find("/../") != std::string::npos || !platform::File::Exists(file)) {
            return HttpAnswer{404, ""};
        }
        const auto bytes = platform::File::ReadBytes(file);
        return HttpAnswer{200, std::string(bytes.begin(), bytes.end())};
    };
}

std::vector<std::string> LookupTails(const std::vector<std::string>& paths) {
    constexpr std::string_view kPrefix = "/AssetBundles/Linux/";
    std::vector<std::string> tails;
    tails.reserve(paths.size());
    for (const auto& p : paths) {
        // Cuts by length without comparing the prefix; a path shorter than its 20 characters makes
        // substr throw.
        tails.push_back(p.substr(kPrefix.size()));
    }
    return tails;
}

}  // namespace launcher_test
