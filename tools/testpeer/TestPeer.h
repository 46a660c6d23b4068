#pragma once
// The test peer: a small TCP server on a loopback address that speaks the client's framing.
// Tests start it in-process; the `testpeer` executable runs one for the demo.
//
// It answers MsgPing (1, 50) with MsgPong (1, 51) in the header form of the ping, can send
// MsgConfirmEncrypt (1, 112) and from then on deciphers and enciphers that client's long frames
// with the key, checks the check word of every long frame it receives, records every frame,
// and can be told to misbehave. Each accepted connection is a client, numbered from 0 in
// accept order; every client has its own key.
//
// Threads: the sockets are served by one thread of the peer's own. Every public operation may
// be called from any thread; the send helpers queue their bytes and return at once, and the
// queued work runs in call order. The peer stops by itself when its lifetime is over, and on
// Stop or destruction, which join its thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/testpeer/FrameCodec.h"

namespace testpeer {

struct ReceivedFrame {
    int client = 0;
    HeaderForm form = HeaderForm::Long;
    uint8_t category = 0;
    int16_t id = 0;
    std::vector<uint8_t> body;  // deciphered
    bool checkWordOk = true;    // long frames; short frames carry none
};

struct PeerOptions {
    std::string host = "127.0.0.1";  // a numeric loopback address, IPv4 or IPv6
    uint16_t port = 0;               // 0: any free port; see TestPeer::port()
    std::chrono::milliseconds lifetime = std::chrono::seconds(60);
    // Sends MsgConfirmEncrypt {EncryptID 2, KeyID} to every client as soon as it is accepted.
    std::optional<int32_t> keyIdOnAccept;
    // Pause between the single-byte writes of a dripped frame.
    std::chrono::milliseconds dripPause = std::chrono::milliseconds(1);
    // One line per event (accepts, frames, mismatches, ends); none when empty. Called on the
    // peer's thread.
    std::function<void(const std::string&)> log;
    // Every received frame, on the peer's thread, in place of keeping it: Frames() then stays
    // empty, so a long run does not hold every frame in memory. The counters still count.
    std::function<void(const ReceivedFrame&)> onFrame;
};

struct PeerCounters {
    int clientsAccepted = 0;
    int clientsRefused = 0;  // closed at once while refusing
    int clientsEnded = 0;    // connections that ended, whichever side closed
    size_t bytesReceived = 0;
    size_t framesReceived = 0;
    size_t junkBytes = 0;
    size_t checkWordMismatches = 0;
    size_t pongsSent = 0;
    size_t keyFailures = 0;  // MsgConfirmEncrypt sent with a key id the table refuses
};

class TestPeer {
public:
    static constexpr int kLatestClient = -1;

    explicit TestPeer(PeerOptions options = {});
    ~TestPeer();
    TestPeer(const TestPeer&) = delete;
    TestPeer& operator=(const TestPeer&) = delete;

    // Binds, listens and starts serving. platform::ArgumentError for a host that is not a
    // numeric loopback address, platform::IOError when the address cannot be bound.
    void Start();
    // Closes every connection and the listener and joins the thread. Idempotent.
    void Stop();
    // True from Start until Stop or the end of the lifetime.
    bool Running() const;

    uint16_t port() const;
    const std::string& host() const { return options_.host; }

    // Poll in small steps until the condition holds; false after `timeout`.
    bool WaitForClients(int count, std::chrono::milliseconds timeout);
    bool WaitForFrames(size_t count, std::chrono::milliseconds timeout);
    bool WaitUntil(const std::function<bool(const PeerCounters&)>& condition,
                   std::chrono::milliseconds timeout);

    std::vector<ReceivedFrame> Frames() const;
    PeerCounters Counters() const;

    // Sends to one client (by number, or the latest accepted); dropped, with a log line, when
    // it has ended or is not accepted yet. A client's connect can complete before the peer has
    // taken the connection: wait with WaitForClients before sending to it.
    void SendFrame(const Frame& frame, int client = kLatestClient);
    // MsgConfirmEncrypt, sent plain; with EncryptID 2 the client's key is then taken from entry
    // `keyId` of the key table, and later long frames of that client are ciphered with it. A
    // key id the table refuses leaves the client without a key and counts a key failure.
    void SendConfirmEncrypt(int32_t encryptId, int32_t keyId, HeaderForm form = HeaderForm::Long,
                            int client = kLatestClient);
    void SendRaw(std::vector<uint8_t> bytes, int client = kLatestClient);

    // Misbehaviour.
    // `count` bytes that start no frame (0x1B followed by anything but 0x14 included).
    void SendJunk(size_t count, int client = kLatestClient);
    // A frame whose length field lies (0, negative, shorter than the header); the body bytes
    // follow the header as usual.
    void SendWithLength(const Frame& frame, int16_t lengthField, int client = kLatestClient);
    // A frame written one byte per write, with options.dripPause between the writes.
    void SendDripped(const Frame& frame, int client = kLatestClient);
    // The first `bytesBeforeClose` bytes of a frame, then the connection is closed.
    void SendAndCloseMidFrame(const Frame& frame, size_t bytesBeforeClose,
                              int client = kLatestClient);
    // Closes the connection once what is queued before has been written.
    void CloseClient(int client = kLatestClient);
    // Silent: stop answering and stop reading (the client's sends then back up). Applies to
    // every client; reading resumes, with what was held back, when switched off.
    void SetSilent(bool silent);
    // Refusing: every new connection is closed at once.
    void SetRefuse(bool refuse);
    // Pings are answered unless switched off (or silent).
    void SetAnswerPings(bool answer);

private:
    struct Impl;
    PeerOptions options_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace testpeer
