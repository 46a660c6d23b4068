// Network transport benchmarks (figures in docs/network.md):
// - allocations per message on warm pools for build + send, and for receive + dispatch;
// - frames per second through receive -> split -> decipher -> queue -> dispatch on loopback,
//   for 64-byte and 1-KiB long frames, next to a raw read of the same bytes;
// - the cost of CRCMsg + EncryptMsg per KiB.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "net/KeyFile.h"
#include "net/MsgPacket.h"
#include "net/NetManager.h"
#include "net/NetMsgEventManager.h"
#include "net/NetWorkUtils.h"
#include "platform/Console.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/TcpSocket.h"
#include "tests/support/AllocationCounter.h"
#include "tools/testpeer/FrameCodec.h"
#include "tools/testpeer/PeerCipher.h"

namespace {

constexpr int32_t kKeyId = 7;
constexpr uint8_t kCategory = 9;

// A loopback server with one client: it either reads and discards everything, or writes a
// given batch of bytes each time it is asked to.
class LoopbackServer {
public:
    LoopbackServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(listener_, 4);
        socklen_t length = sizeof(address);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackServer() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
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
    uint16_t port() const { return port_; }
    // Writes `bytes` to the client once, on the server's thread.
    void Send(const std::vector<uint8_t>* bytes) {
        std::lock_guard lock(mutex_);
        pending_.push_back(bytes);
        wake_.notify_all();
    }
    void SetSink() { sink_ = true; }

private:
    void Serve() {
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
                wake_.wait(lock, [&] { return stop_ || !pending_.empty(); });
                if (stop_) {
                    return;
                }
                bytes = pending_.front();
                pending_.erase(pending_.begin());
            }
            size_t done = 0;
            while (done < bytes->size()) {
                const ssize_t n = ::write(client_, bytes->data() + done, bytes->size() - done);
                if (n <= 0) {
                    return;
                }
                done += static_cast<size_t>(n);
            }
        }
    }

    int listener_ = -1;
    int client_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> sink_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<const std::vector<uint8_t>*> pending_;
    bool stop_ = false;
};

// An engine with a NetManager whose game connection is connected to `server`.
struct Client {
    explicit Client(LoopbackServer& server) {
        platform::Console::SetSink([](const platform::ConsoleLine&) {});  // keep the output clean
        KeyFile::SetPath(NET_BENCH_KEY_FILE);
        auto& object = platform::GameObject::Create("Net");
        net = &static_cast<NetManager&>(object.AddComponent("NetManager"));
        net->local.StartConnect("127.0.0.1", server.port());
        while (!net->local.isNetWorking()) {
            std::this_thread::yield();
        }
        engine.Step(0.0);
    }
    platform::Engine engine;
    NetManager* net = nullptr;
};

void BM_BuildAndSend(benchmark::State& state) {
    LoopbackServer sink;
    sink.SetSink();
    Client client(sink);
    client.net->local.m_bEncrypt = state.range(0) != 0;
    client.net->local.pCSE.createKey(kKeyId);
    const int32_t id = NetWorkUtils::LuaMakeId(kCategory, 1);
    auto build = [&] {
        NetWorkUtils::CreateLocalMsg(id);
        NetWorkUtils::Push_int32(123456);
        NetWorkUtils::Push_int64(-5);
        NetWorkUtils::Push_int16(7);
        NetWorkUtils::Push_uint16(8);
        NetWorkUtils::SendMsg();
    };
    for (int i = 0; i < 100; ++i) {
        build();  // warm the pool
    }
    const uint64_t before = testing_support::AllocationCounter::ThisThread();
    for (auto _ : state) {
        build();
    }
    state.counters["allocs/msg"] = benchmark::Counter(
        static_cast<double>(testing_support::AllocationCounter::ThisThread() - before) /
        static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildAndSend)->Arg(0)->Arg(1)->ArgName("long");

// A batch of enciphered long frames of `frameBytes` each.
std::vector<uint8_t> Batch(size_t frameBytes, int frames) {
    testpeer::PeerCipher cipher;
    cipher.CreateKey(kKeyId);
    std::vector<uint8_t> body(frameBytes - testpeer::kLongHeaderSize, 0x5A);
    std::vector<uint8_t> batch;
    for (int i = 0; i < frames; ++i) {
        const auto frame = testpeer::EncodeFrame(
            testpeer::Frame{kCategory, 2, body, testpeer::HeaderForm::Long}, cipher);
        batch.insert(batch.end(), frame.begin(), frame.end());
    }
    return batch;
}

constexpr int kBatchFrames = 256;

void BM_ReceiveAndDispatch(benchmark::State& state) {
    const auto frameBytes = static_cast<size_t>(state.range(0));
    const std::vector<uint8_t> batch = Batch(frameBytes, kBatchFrames);
    LoopbackServer source;
    Client client(source);
    client.net->local.pCSE.createKey(kKeyId);
    int64_t handled = 0;
    NetMsgEventManager::Instance().RegistEvent(
        kCategory, "NetBench",
        NetMsgEventManager::NetMsgEventHandler(NetMsgEventManager::NetMsgEventHandler::Item(
            [&handled](NetServerType, const std::shared_ptr<MsgPacket>& packet) {
                benchmark::DoNotOptimize(packet->PopInt());
                ++handled;
            })));
    auto round = [&] {
        const int64_t target = handled + kBatchFrames;
        source.Send(&batch);
        while (handled < target) {
            // The connection's per-frame service alone: the engine's own frame work is not
            // the transport's. No game time passes: no ping, no pong time-out.
            client.net->local.Update();
        }
    };
    for (int i = 0; i < 4; ++i) {
        round();  // warm the receive pool and the queue
    }
    const uint64_t before = testing_support::AllocationCounter::AllThreads();
    for (auto _ : state) {
        round();
    }
    state.counters["allocs/msg"] = benchmark::Counter(
        static_cast<double>(testing_support::AllocationCounter::AllThreads() - before) /
        static_cast<double>(state.iterations() * kBatchFrames));
    state.counters["frames/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kBatchFrames), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(batch.size()));
}
BENCHMARK(BM_ReceiveAndDispatch)->Arg(64)->Arg(1024)->ArgName("frame")->UseRealTime();

void BM_RawRead(benchmark::State& state) {
    const auto frameBytes = static_cast<size_t>(state.range(0));
    const std::vector<uint8_t> batch = Batch(frameBytes, kBatchFrames);
    LoopbackServer source;
    platform::IpAddress address;
    platform::IpAddress::TryParse("127.0.0.1", address);
    auto socket = platform::TcpSocket::Create(platform::AddressFamily::IPv4);
    std::atomic<bool> done{false};
    socket->BeginConnect(address, source.port(), [&] { done = true; });
    while (!done) {
        std::this_thread::yield();
    }
    std::vector<uint8_t> buffer(65535);
    auto round = [&] {
        source.Send(&batch);
        size_t got = 0;
        while (got < batch.size()) {
            got += socket->Receive(buffer.data(), buffer.size());
        }
    };
    round();
    for (auto _ : state) {
        round();
    }
    state.counters["frames/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kBatchFrames), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(batch.size()));
    socket->Shutdown();
}
BENCHMARK(BM_RawRead)->Arg(64)->Arg(1024)->ArgName("frame")->UseRealTime();

void BM_CrcAndEncryptPerKiB(benchmark::State& state) {
    LoopbackServer sink;
    sink.SetSink();
    Client client(sink);
    client.net->local.m_bEncrypt = true;
    client.net->local.pCSE.createKey(kKeyId);
    MsgPacket packet(0, 2048);
    packet.PushBegin(kCategory, 3);
    for (int i = 0; i < 1024; ++i) {
        packet.PushByte(static_cast<uint8_t>(i));
    }
    packet.UpdateLen();
    for (auto _ : state) {
        packet.EncryptMsg();
        packet.CRCMsg();
        benchmark::DoNotOptimize(packet.Bytes().data());
    }
    state.SetBytesProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_CrcAndEncryptPerKiB);

}  // namespace

BENCHMARK_MAIN();
