/*
 * Runs a TCP server on one thread that drives an asio io_context, and lets other threads steer it.
 * Start binds the port, queues the first accept and the lifetime timer, then launches the thread;
 * the send and switch methods post their work to it, so clients and flags need no lock. Bytes read
 * from a socket pass through the client's splitter in Process to Record, which may queue a pong.
 * Outgoing bytes pass through Queue, Write and FinishChunk, one chunk at a time. Recorded frames
 * and counters are shared under the mutex, and the Wait methods poll the counters.
 */
#include "tools/testpeer/TestPeer.h"

#include <algorithm>
#include <array>
#include <asio/io_context.hpp>
#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <concepts>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/os/Errors.h"
#include "protocol/catalog/Login.h"

namespace testpeer {
namespace {

// The connection's own messages, all of the login category.
constexpr auto kLoginCategory = static_cast<uint8_t>(MsgPing::Category);
static_assert(MsgPong::Category == MsgPing::Category &&
              MsgConfirmEncrypt::Category == MsgPing::Category);
constexpr int32_t kEncryptMethodKeyTable = 2;

const char* FormName(HeaderForm form) {
    return form == HeaderForm::Long ? "long" : "short";
}

// One write of the queue: the bytes, written whole or one byte at a time, then maybe the close.
struct Chunk {
    std::vector<uint8_t> bytes;
    bool drip = false;
    bool closeAfter = false;
};

// One connection and its state, touched by the peer's thread only. It is held by shared_ptr, and
// the handlers of pending reads and writes keep a copy, so the object is still there when they
// run, even after the connection has ended.
struct Client {
    explicit Client(int number, asio::ip::tcp::socket s)
        : id(number), socket(std::move(s)), dripTimer(socket.get_executor()) {}

    int id;
    asio::ip::tcp::socket socket;
    asio::steady_timer dripTimer;
    PeerCipher cipher;
    FrameSplitter splitter;
    std::array<uint8_t, 4096> readBuffer{};
    std::deque<Chunk> queue;
    size_t written = 0;  // of the front chunk
    // Set from the start of a write until its handler runs, and through the pause of a dripped
    // chunk, so that only one write is pending and chunks never mix.
    bool writing = false;
    // Keeps a second read from starting on the same buffer when SetSilent(false) comes while one
    // is still pending.
    bool reading = false;
    bool ended = false;
};

}  // namespace

struct TestPeer::Impl {
    explicit Impl(const PeerOptions& o) : options(o), acceptor(io), lifetimeTimer(io) {}

    // Refers to TestPeer::options_, which is declared before impl_ and so outlives it.
    const PeerOptions& options;
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor;
    asio::steady_timer lifetimeTimer;
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<uint16_t> port{0};

    // Peer thread only.
    std::map<int, std::shared_ptr<Client>> clients;
    int nextClient = 0;
    bool silent = false;
    bool refuse = false;
    bool answerPings = true;
    // Set once by Shutdown and never cleared, so a peer cannot be started again after it stopped.
    bool stopping = false;

    // Shared with the callers' threads.
    mutable std::mutex mutex;
    std::vector<ReceivedFrame> frames;
    PeerCounters counters;

    void Log(const char* line) const {
        if (options.log) {
            options.log(line);
        }
    }
    // Builds the line only when there is a sink to take it: most runs have none.
    template <std::invocable BuildLine>
    void Log(BuildLine buildLine) const {
        if (options.log) {
            options.log(buildLine());
        }
    }

    // `change` runs under the mutex and must not lock it again, for instance through Count or
    // Counters.
    template <class F>
    void Count(F change) {
        std::lock_guard lock(mutex);
        change(counters);
    }

    void Post(std::function<void()> work) { asio::post(io, std::move(work)); }

    // Runs `work` on the peer's thread with the client, when it still exists.
    void WithClient(int number, std::function<void(Client&)> work) {
        Post([this, number, work = std::move(work)] {
            // kLatestClient is resolved here, when the work runs, so it means the newest client at
            // that time, not at the call. Before the first accept it gives 0 - 1 = -1, which is
            // not in the map.
            const int wanted = number == kLatestClient ? nextClient - 1 : number;
            const auto found = clients.find(wanted);
            if (found == clients.end() || found->second->ended) {
                Log([wanted] {
                    return "testpeer: client " + std::to_string(wanted) + " is gone; nothing sent";
                });
                return;
            }
            work(*found->second);
        });
    }

    void Accept() {
        acceptor.async_accept([this](const asio::error_code& error, asio::ip::tcp::socket socket) {
            // Returning without a new Accept ends the loop; closing the acceptor in Shutdown
            // brings control here with an error.
            if (error || stopping) {
                return;
            }
            if (refuse) {
                Count([](PeerCounters& c) { ++c.clientsRefused; });
                asio::error_code ignored;
                socket.close(ignored);
                Log("testpeer: refused a connection");
            } else {
                Admit(std::move(socket));
            }
            Accept();
        });
    }

    void Admit(asio::ip::tcp::socket socket) {
        asio::error_code ignored;
        socket.set_option(asio::ip::tcp::no_delay(true), ignored);  // drips go out byte by byte
        auto client = std::make_shared<Client>(nextClient++, std::move(socket));
        // Must come before anything is queued, because Write looks the client up with clients.at.
        // Entries stay in the map after the connection ends, marked by `ended`.
        clients.emplace(client->id, client);
        Count([](PeerCounters& c) { ++c.clientsAccepted; });
        Log([&client] { return "testpeer: client " + std::to_string(client->id) + " connected"; });
        if (options.keyIdOnAccept) {
            ConfirmEncrypt(*client, kEncryptMethodKeyTable, *options.keyIdOnAccept,
                           HeaderForm::Long);
        }
        Read(client);
    }

    // Starts one read, whose handler starts the next. While silent no new read is started, so
    // unread bytes pile up in the socket's buffers; SetSilent(false) gets the chain going again.
    void Read(const std::shared_ptr<Client>& client) {
        if (client->ended || client->reading || silent || stopping) {
            return;
        }
        client->reading = true;
        client->socket.async_read_some(
            asio::buffer(client->readBuffer),
            [this, client](const asio::error_code& error, size_t count) {
                client->reading = false;
                if (error) {
                    End(*client, error == asio::error::eof ? "closed by the client"
                                                           : "ended: " + error.message());
                    return;
                }
                Count([count](PeerCounters& c) { c.bytesReceived += count; });
                client->splitter.Append(std::span(client->readBuffer.data(), count));
                // A read already pending when silence began still lands here; its bytes stay in
                // the splitter until SetSilent(false) calls Process.
                if (!silent) {
                    Process(*client);
                }
                Read(client);
            });
    }

    // Takes every complete frame out of the splitter, as one read may hold several or just a piece
    // of one. Junk is counted before the return, so bytes dropped ahead of an unfinished frame
    // count too.
    void Process(Client& client) {
        for (;;) {
            size_t junk = 0;
            auto split = client.splitter.Next(client.cipher, junk);
            if (junk > 0) {
                Count([junk](PeerCounters& c) { c.junkBytes += junk; });
                Log([&client, junk] {
                    return "testpeer: client " + std::to_string(client.id) + ": dropped " +
                           std::to_string(junk) + " junk bytes";
                });
            }
            if (!split) {
                return;
            }
            Record(client, *split);
        }
    }

    void Record(Client& client, const SplitFrame& split) {
        const Frame& frame = split.frame;
        ReceivedFrame received{client.id, frame.form, frame.category,
                               frame.id,  frame.body, split.checkWordOk};
        if (options.onFrame) {
            options.onFrame(received);
        }
        {
            // The frame is stored and counted under one lock: a caller that sees framesReceived
            // reach 3 finds at least 3 frames in Frames(), unless onFrame takes them.
            std::lock_guard lock(mutex);
            if (!options.onFrame) {
                frames.push_back(std::move(received));
            }
            ++counters.framesReceived;
            if (!split.checkWordOk) {
                ++counters.checkWordMismatches;
            }
        }
        Log([&client, &frame] {
            return "testpeer: client " + std::to_string(client.id) + ": " + FormName(frame.form) +
                   " frame " + std::to_string(frame.category) + "/" + std::to_string(frame.id) +
                   ", " + std::to_string(frame.body.size()) + " body bytes";
        });
        if (!split.checkWordOk) {
            Log([&client, &split] {
                return "testpeer: client " + std::to_string(client.id) +
                       ": check word mismatch: got " + std::to_string(split.checkWord) +
                       ", expected " + std::to_string(split.expectedCheckWord);
            });
        }
        if (frame.category == kLoginCategory && frame.id == MsgPing::Id && answerPings) {
            // Counted before the pong is queued, so whoever receives it also finds it counted.
            Count([](PeerCounters& c) { ++c.pongsSent; });
            Queue(client,
                  {EncodeFrame(Frame{kLoginCategory, MsgPong::Id, {}, frame.form}, client.cipher)});
        }
    }

    // The body is 8 bytes, little-endian: encryptId 2 and keyId 5 give 02 00 00 00 05 00 00 00. An
    // encryptId other than 2 is sent all the same but leaves the key alone.
    void ConfirmEncrypt(Client& client, int32_t encryptId, int32_t keyId, HeaderForm form) {
        std::vector<uint8_t> body;
        AppendInt32(body, encryptId);
        AppendInt32(body, keyId);
        // The message itself still goes out under the old key, as the client reads it before
        // it takes the new one.
        Queue(client, {EncodeFrame(Frame{kLoginCategory, MsgConfirmEncrypt::Id, body, form},
                                   client.cipher)});
        if (encryptId != kEncryptMethodKeyTable) {
            return;
        }
        if (client.cipher.CreateKey(keyId)) {
            Log([&client, keyId] {
                return "testpeer: client " + std::to_string(client.id) + ": key " +
                       std::to_string(keyId) + " set";
            });
        } else {
            Count([](PeerCounters& c) { ++c.keyFailures; });
            Log([&client, keyId] {
                return "testpeer: client " + std::to_string(client.id) + ": key " +
                       std::to_string(keyId) + " is not in the key table";
            });
        }
    }

    void Queue(Client& client, Chunk chunk) {
        client.queue.push_back(std::move(chunk));
        Write(client);
    }

    // Starts writing the front chunk, or what is left of it, and does nothing while a write is
    // pending: that write's handler calls Write again and so gets to chunks queued meanwhile.
    void Write(Client& client) {
        if (client.writing || client.ended || client.queue.empty()) {
            return;
        }
        Chunk& front = client.queue.front();
        const size_t left = front.bytes.size() - client.written;
        // Reached after the last byte of a chunk, and at once for an empty one such as CloseClient
        // queues.
        if (left == 0) {
            FinishChunk(client);
            return;
        }
        const size_t now = front.drip ? 1 : left;
        client.writing = true;
        auto self = clients.at(client.id);
        asio::async_write(
            client.socket, asio::buffer(front.bytes.data() + client.written, now),
            [this, self](const asio::error_code& error, size_t count) {
                self->writing = false;
                if (self->ended) {
                    return;  // its queue is gone with the connection
                }
                if (error) {
                    End(*self, "write failed: " + error.message());
                    return;
                }
                self->written += count;
                // A dripped chunk pauses between bytes but not after the last: 20 bytes take 20
                // writes and 19 pauses.
                if (self->written < self->queue.front().bytes.size() && self->queue.front().drip) {
                    self->writing = true;
                    self->dripTimer.expires_after(options.dripPause);
                    self->dripTimer.async_wait([this, self](const asio::error_code& waited) {
                        self->writing = false;
                        if (!waited) {
                            Write(*self);
                        }
                    });
                    return;
                }
                Write(*self);
            });
    }

    // Drops the finished chunk and resets the offset for the next. With closeAfter the connection
    // ends here, and chunks queued behind it are discarded.
    void FinishChunk(Client& client) {
        const bool close = client.queue.front().closeAfter;
        client.queue.pop_front();
        client.written = 0;
        if (close) {
            End(client, "closed by the peer");
            return;
        }
        Write(client);
    }

    void End(Client& client, const std::string& why) {
        // End can be reached twice for one connection, as closing the socket fails a read still
        // pending; only the first call counts and logs.
        if (client.ended) {
            return;
        }
        client.ended = true;
        // Counted first, so that whoever saw the connection close also sees the count.
        Count([](PeerCounters& c) { ++c.clientsEnded; });
        asio::error_code ignored;
        client.dripTimer.cancel();
        client.socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        client.socket.close(ignored);
        client.queue.clear();
        Log([&client, &why] {
            return "testpeer: client " + std::to_string(client.id) + " " + why;
        });
    }

    // Closes the acceptor, the timer and every connection, which leaves io.run() without further
    // work once the cancelled handlers have run, so the thread ends by itself.
    void Shutdown(const std::string& why) {
        if (stopping) {
            return;
        }
        stopping = true;
        asio::error_code ignored;
        acceptor.close(ignored);
        lifetimeTimer.cancel();
        for (auto& [number, client] : clients) {
            End(*client, why);
        }
        running = false;
    }
};

TestPeer::TestPeer(PeerOptions options)
    : options_(std::move(options)), impl_(std::make_unique<Impl>(options_)) {}

TestPeer::~TestPeer() {
    Stop();
}

void TestPeer::Start() {
    asio::error_code error;
    const auto address = asio::ip::make_address(options_.host, error);
    if (error || !address.is_loopback()) {
        throw platform::ArgumentError("testpeer: not a numeric loopback address: '" +
                                      options_.host + "'");
    }
    if (impl_->thread.joinable() || impl_->stopping) {
        throw platform::InvalidOperationError("testpeer: already started");
    }
    const asio::ip::tcp::endpoint endpoint(address, options_.port);
    auto& acceptor = impl_->acceptor;
    acceptor.open(endpoint.protocol(), error);
    if (!error) {
        acceptor.set_option(asio::socket_base::reuse_address(true), error);
    }
    if (!error) {
        acceptor.bind(endpoint, error);
    }
    if (!error) {
        acceptor.listen(asio::socket_base::max_listen_connections, error);
    }
    if (error) {
        throw platform::IOError("testpeer: cannot listen on " + options_.host + " port " +
                                std::to_string(options_.port) + ": " + error.message());
    }
    // With options_.port 0 the system picks the port, so it is read back from the bound socket.
    impl_->port = acceptor.local_endpoint().port();
    impl_->running = true;
    // The accept and the timer must be queued before the thread starts, as io.run() returns at
    // once when it has no work.
    impl_->Accept();
    impl_->lifetimeTimer.expires_after(options_.lifetime);
    impl_->lifetimeTimer.async_wait([impl = impl_.get()](const asio::error_code& waited) {
        if (!waited) {
            impl->Shutdown("ended: the peer's lifetime is over");
            impl->Log("testpeer: lifetime over");
        }
    });
    impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

void TestPeer::Stop() {
    if (!impl_->thread.joinable()) {
        return;
    }
    // If the lifetime has run out and io.run() has already returned, this work never runs and the
    // join returns at once.
    impl_->Post([impl = impl_.get()] { impl->Shutdown("ended: the peer stopped"); });
    impl_->thread.join();
    impl_->running = false;
}

bool TestPeer::Running() const {
    return impl_->running;
}

uint16_t TestPeer::port() const {
    return impl_->port;
}

bool TestPeer::WaitUntil(const std::function<bool(const PeerCounters&)>& condition,
                         std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Tested before the clock, so a zero timeout still gets one look. The condition gets a
        // copy of the counters and runs outside the lock.
        if (condition(Counters())) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool TestPeer::WaitForClients(int count, std::chrono::milliseconds timeout) {
    return WaitUntil([count](const PeerCounters& c) { return c.clientsAccepted >= count; },
                     timeout);
}

bool TestPeer::WaitForFrames(size_t count, std::chrono::milliseconds timeout) {
    return WaitUntil([count](const PeerCounters& c) { return c.framesReceived >= count; }, timeout);
}

std::vector<ReceivedFrame> TestPeer::Frames() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->frames;
}

PeerCounters TestPeer::Counters() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->counters;
}

void TestPeer::SendFrame(const Frame& frame, int client) {
    // The frame is copied now but enciphered only on the peer's thread: a SendFrame after
    // SendConfirmEncrypt uses the new key, as posted work keeps its order.
    impl_->WithClient(client, [impl = impl_.get(), frame](Client& c) {
        impl->Queue(c, {EncodeFrame(frame, c.cipher)});
    });
}

void TestPeer::SendConfirmEncrypt(int32_t encryptId, int32_t keyId, HeaderForm form, int client) {
    impl_->WithClient(client, [impl = impl_.get(), encryptId, keyId, form](Client& c) {
        impl->ConfirmEncrypt(c, encryptId, keyId, form);
    });
}

void TestPeer::SendRaw(std::vector<uint8_t> bytes, int client) {
    impl_->WithClient(client, [impl = impl_.get(), bytes = std::move(bytes)](Client& c) {
        impl->Queue(c, {bytes});
    });
}

void TestPeer::SendJunk(size_t count, int client) {
    // No 0x2F and no 0x1B 0x14 anywhere, so every byte is dropped by the receiver.
    static constexpr uint8_t kPattern[] = {0x00, 0x1B, 0x41, 0xFF, 0x1B, 0x1B, 0x13, 0x7E};
    std::vector<uint8_t> bytes(count);
    // A count of 2, 5 or 6 ends on 0x1B, which a receiver working like FrameSplitter holds until
    // the next byte comes.
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = kPattern[i % sizeof kPattern];
    }
    SendRaw(std::move(bytes), client);
}

void TestPeer::SendWithLength(const Frame& frame, int16_t lengthField, int client) {
    // The check word is computed over the false length, so it still matches the header and only
    // the length is wrong.
    impl_->WithClient(client, [impl = impl_.get(), frame, lengthField](Client& c) {
        impl->Queue(c, {EncodeFrame(frame, c.cipher, lengthField)});
    });
}

void TestPeer::SendDripped(const Frame& frame, int client) {
    impl_->WithClient(client, [impl = impl_.get(), frame](Client& c) {
        impl->Queue(c, {EncodeFrame(frame, c.cipher), true});
    });
}

void TestPeer::SendAndCloseMidFrame(const Frame& frame, size_t bytesBeforeClose, int client) {
    impl_->WithClient(client, [impl = impl_.get(), frame, bytesBeforeClose](Client& c) {
        auto bytes = EncodeFrame(frame, c.cipher);
        // A bytesBeforeClose beyond the frame sends it whole and then closes; 0 closes without
        // sending any of it.
        bytes.resize(std::min(bytes.size(), bytesBeforeClose));
        impl->Queue(c, {std::move(bytes), false, true});
    });
}

void TestPeer::CloseClient(int client) {
    // An empty chunk that only closes, passed through the queue so that earlier chunks are written
    // first.
    impl_->WithClient(client, [impl = impl_.get()](Client& c) {
        impl->Queue(c, {{}, false, true});
    });
}

// Silence stops reading and pongs, but the send helpers still write.
void TestPeer::SetSilent(bool silent) {
    impl_->Post([impl = impl_.get(), silent] {
        impl->silent = silent;
        if (silent) {
            return;
        }
        // Frames held back are handled before reading resumes, which keeps them in order. Read
        // does nothing for a client whose earlier read is still pending.
        for (auto& [number, client] : impl->clients) {
            if (!client->ended) {
                impl->Process(*client);
                impl->Read(client);
            }
        }
    });
}

void TestPeer::SetRefuse(bool refuse) {
    impl_->Post([impl = impl_.get(), refuse] { impl->refuse = refuse; });
}

void TestPeer::SetAnswerPings(bool answer) {
    impl_->Post([impl = impl_.get(), answer] { impl->answerPings = answer; });
}

}  // namespace testpeer
