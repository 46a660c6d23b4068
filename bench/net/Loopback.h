#pragma once
// Loopback pieces of the network benchmarks: a server with one client that either discards
// what it reads or writes given batches, a client engine whose game connection is connected to
// it (also as one piece with a discarding server), and a plain socket for the raw baselines.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "net/NetManager.h"
#include "platform/engine/Engine.h"

namespace bench {

inline constexpr int32_t kKeyId = 7;
inline constexpr uint8_t kCategory = 9;

class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    uint16_t port() const { return port_; }
    // Reads and discards everything the client writes. Call before the client connects.
    void SetSink() { sink_ = true; }
    // Writes `bytes` to the client once, on the server's thread.
    void Send(const std::vector<uint8_t>* bytes);
    // Writes `stream` to the client over and over, `writeBytes` per write, until the server or
    // the client goes: a stream of whole frames stays one whole-frame stream when repeated.
    // Takes the place of Send.
    void Stream(const std::vector<uint8_t>& stream, size_t writeBytes);

private:
    void Serve();
    void WriteStream();

    int listener_ = -1;
    int client_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> sink_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<const std::vector<uint8_t>*> pending_;
    bool stop_ = false;
    // The stream, followed by its first writeBytes again, so that every write is one range.
    std::vector<uint8_t> stream_;
    size_t streamBytes_ = 0;
    size_t writeBytes_ = 0;
    std::atomic<bool> stopping_{false};
};

// An engine with a NetManager whose game connection is connected to `server`, console quiet.
struct BenchClient {
    explicit BenchClient(LoopbackServer& server);
    platform::Engine engine;
    NetManager* net = nullptr;
};

// A client engine connected to a server of its own that discards what it reads, its game
// connection with the long header switched by `encrypt` and, when `keyed`, the key kKeyId set.
struct SinkClient {
    SinkClient(bool encrypt, bool keyed);
    NetControl& connection() { return client.net->local; }
    LoopbackServer sink;
    BenchClient client;
};

// A plain blocking TCP socket connected to the server, for the raw baselines.
class RawSocket {
public:
    explicit RawSocket(const LoopbackServer& server);
    ~RawSocket();
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// A batch of `frames` enciphered long frames of `frameBytes` each, as the peer would send them.
std::vector<uint8_t> EncipheredBatch(size_t frameBytes, int frames);

// Receives exactly `bytes` from a blocking socket into `buffer`, `buffer.size()` at most per
// read, the reads' surplus carried in `surplus` to the next call. False when the socket failed.
bool ReceiveExactly(int fd, std::vector<uint8_t>& buffer, size_t bytes, size_t& surplus);

}  // namespace bench
