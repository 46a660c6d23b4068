/*
 * Sets up both ends of a loopback TCP connection for the network benchmarks. LoopbackServer
 * accepts one client on its own thread and then follows one of three paths: discard input, write
 * queued batches, or repeat a stream. The benchmark thread passes it work under mutex_ and signals
 * wake_. BenchClient and RawSocket are the two kinds of client, while EncipheredBatch and
 * ReceiveExactly prepare and count the bytes that travel.
 */
#include "bench/net/Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "net/KeyFile.h"
#include "platform/engine/GameObject.h"
#include "platform/os/Console.h"
#include "tools/testpeer/FrameCodec.h"
#include "tools/testpeer/PeerCipher.h"

namespace bench {
namespace {

// A benchmark cannot measure anything over a socket that failed to set up: stop loudly.
void Require(bool ok, const char* what) {
    if (!ok) {
        throw std::system_error(errno, std::generic_category(), what);
    }
}

// The server switched to discarding before the client connects.
LoopbackServer& AsSink(LoopbackServer& server) {
    // Serve reads this flag once, right after accept, so it must be set before a client can
    // connect.
    server.SetSink();
    return server;
}

}  // namespace

LoopbackServer::LoopbackServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    Require(listener_ >= 0, "socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Require(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0, "bind");
    Require(::listen(listener_, 4) == 0, "listen");
    // The port was left at 0 in bind, so the system picked a free one; getsockname tells which.
    socklen_t length = sizeof(address);
    Require(::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0,
            "getsockname");
    port_ = ntohs(address.sin_port);
    // Started last, since Serve uses the listener at once.
    thread_ = std::thread([this] { Serve(); });
}

LoopbackServer::~LoopbackServer() {
    // Two flags end the thread: WriteStream polls this one without the lock, while the wait in
    // Serve checks stop_ under it.
    stopping_ = true;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    // The thread may be asleep on the condition or blocked in accept, read or write; the notify
    // covers the first and the shutdowns the others. The descriptors are closed only after the
    // join, so the thread never uses a closed or reused number.
    wake_.notify_all();
    ::shutdown(listener_, SHUT_RDWR);
    if (client_ >= 0) {
        ::shutdown(client_, SHUT_RDWR);
    }
    thread_.join();
    ::close(listener_);
    if (client_ >= 0) {
        ::close(client_);
    }
}

void LoopbackServer::Send(const std::vector<uint8_t>* bytes) {
    std::lock_guard lock(mutex_);
    // Only the pointer is queued, so the caller must keep the vector alive and unchanged until it
    // has been written.
    pending_.push_back(bytes);
    wake_.notify_all();
}

void LoopbackServer::Stream(const std::vector<uint8_t>& stream, size_t writeBytes) {
    std::lock_guard lock(mutex_);
    // Capped at the stream's length because the repeated head is copied from the stream itself.
    writeBytes_ = std::min(writeBytes, stream.size());
    streamBytes_ = stream.size();
    stream_ = stream;
    stream_.insert(stream_.end(), stream.begin(),
                   stream.begin() + static_cast<std::ptrdiff_t>(writeBytes_));
    wake_.notify_all();
}

void LoopbackServer::WriteStream() {
    size_t at = 0;
    while (!stopping_.load(std::memory_order_relaxed)) {
        // `at` stays below streamBytes_, so the range never passes the copied head: with a 10-byte
        // stream and 4-byte writes the last start is 9 and the last byte read is 12, of 14 stored.
        // A short write just moves `at` by what was taken.
        const ssize_t n = ::send(client_, stream_.data() + at, writeBytes_, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        at = (at + static_cast<size_t>(n)) % streamBytes_;
    }
}

void LoopbackServer::Serve() {
    client_ = ::accept(listener_, nullptr, nullptr);
    if (client_ < 0) {
        return;
    }
    if (sink_) {
        uint8_t buffer[65536];
        while (::read(client_, buffer, sizeof(buffer)) > 0) {
        }
        return;
    }
    for (;;) {
        const std::vector<uint8_t>* bytes = nullptr;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || !pending_.empty() || streamBytes_ > 0; });
            if (stop_) {
                return;
            }
            if (streamBytes_ > 0) {
                // Streaming runs until the end, so the lock is released first; the destructor
                // needs it to set stop_.
                lock.unlock();
                WriteStream();
                return;
            }
            bytes = pending_.front();
            pending_.erase(pending_.begin());
        }
        size_t done = 0;
        // A write may take only part of the batch, so it goes on from where the last one stopped.
        while (done < bytes->size()) {
            const ssize_t n = ::write(client_, bytes->data() + done, bytes->size() - done);
            if (n <= 0) {
                return;
            }
            done += static_cast<size_t>(n);
        }
    }
}

BenchClient::BenchClient(LoopbackServer& server) {
    platform::Console::SetSink([](const platform::ConsoleLine&) {});  // keep the output clean
    KeyFile::SetPath(NET_BENCH_KEY_FILE);
    auto& object = platform::GameObject::Create("Net");
    net = &static_cast<NetManager&>(object.NewComponent("NetManager"));
    net->local.StartConnect("127.0.0.1", server.port());
    // The connection comes up asynchronously; the constructor returns only once it is working, so
    // callers can send at once.
    while (!net->local.isNetWorking()) {
        std::this_thread::yield();
    }
    engine.Step(0.0);
}

// AsSink runs while `client` is being initialised, which relies on `sink` being declared before it
// in the struct.
SinkClient::SinkClient(bool encrypt, bool keyed) : client(AsSink(sink)) {
    connection().m_bEncrypt = encrypt;
    if (keyed) {
        connection().pCSE.createKey(kKeyId);
    }
}

RawSocket::RawSocket(const LoopbackServer& server) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(server.port());
    Require(fd_ >= 0, "socket");
    Require(::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0, "connect");
}

RawSocket::~RawSocket() {
    ::close(fd_);
}

std::vector<uint8_t> EncipheredBatch(size_t frameBytes, int frames) {
    testpeer::PeerCipher cipher;
    cipher.CreateKey(kKeyId);
    // frameBytes counts the header too and must not be smaller than it, as the unsigned
    // subtraction would wrap.
    std::vector<uint8_t> body(frameBytes - testpeer::kLongHeaderSize, 0x5A);
    std::vector<uint8_t> batch;
    for (int i = 0; i < frames; ++i) {
        // One cipher object encodes all the frames, in the order in which they are sent.
        const auto frame = testpeer::EncodeFrame(
            testpeer::Frame{kCategory, 2, body, testpeer::HeaderForm::Long}, cipher);
        batch.insert(batch.end(), frame.begin(), frame.end());
    }
    return batch;
}

bool ReceiveExactly(int fd, std::vector<uint8_t>& buffer, size_t bytes, size_t& surplus) {
    // Only counts carry over, as each read overwrites the buffer from its start. Asked for 100
    // bytes with a surplus of 30, it starts at 30; a read of 90 makes 120 and leaves a surplus of
    // 20. A surplus of 100 or more needs no read.
    size_t got = std::min(surplus, bytes);
    surplus -= got;
    while (got < bytes) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) {
            return false;
        }
        got += static_cast<size_t>(n);
    }
    surplus += got - bytes;
    return true;
}

}  // namespace bench
