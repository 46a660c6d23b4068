#pragma once
// A small HTTP/1.1 server on a loopback address for tests: it records every request and answers
// each with what the test's handler returns. A closed gate holds the answers (the requests are
// recorded at once) until it opens, so a test can keep a fetch in flight while it acts.
// Each connection is served on a thread of its own; the server stops, and joins them, when
// it goes. Bounded: it serves only while it lives and only loopback clients reach it.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace launcher_test {

struct HttpExchange {
    std::string method;
    std::string path;                            // the request target as sent
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
};

struct HttpAnswer {
    int status = 200;
    std::string body;
    // Without it the answer ends where the connection closes, so the client learns its size
    // only from the bytes.
    bool withLength = true;
};

class LoopbackHttpServer {
public:
    using Handler = std::function<HttpAnswer(const HttpExchange&)>;

    // Listens on `host` (a numeric loopback IPv4 address) and `port` (0: any free port).
    explicit LoopbackHttpServer(Handler handler, const std::string& host = "127.0.0.1",
                                uint16_t port = 0);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // "http://<host>:<port>"
    std::string base() const;

    std::vector<HttpExchange> Requests() const;
    // Paths of the requests so far, in arrival order.
    std::vector<std::string> Paths() const;
    // Waits (polling briefly) until `count` requests have arrived; false after `millis`.
    bool WaitForRequests(size_t count, int millis) const;

    void SetGateOpen(bool open);

private:
    void AcceptLoop();
    void Serve(int fd);

    Handler handler_;
    std::string host_;
    int listener_ = -1;
    uint16_t port_ = 0;
    bool stop_ = false;
    bool gate_open_ = true;
    mutable std::mutex mutex_;
    std::condition_variable gate_changed_;
    std::vector<HttpExchange> requests_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

// A handler that serves the files below `folder` at their percent-decoded paths; a missing
// file, and a path with a ".." component, is a 404.
LoopbackHttpServer::Handler ServeFolder(const std::string& folder);

// Request paths of bundle lookups without their leading "/AssetBundles/Linux/".
std::vector<std::string> LookupTails(const std::vector<std::string>& paths);

}  // namespace launcher_test
