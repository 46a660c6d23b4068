#pragma once
// `NetControl`: one TCP connection of the client, to the game server (NetServerType::Local)
// or to the battle server (NetServerType::Fight). It connects (with address resolution), runs
// a receive thread that splits the byte stream into frames and queues them, sends
// synchronously, takes reset requests that name a socket generation, and clears itself. Once
// per frame its owner runs Update (the reset tick, the pong time-out, the drain and dispatch
// of received messages, the ping; NetControlService.cpp).
//
// A connection never raises errors to its callers; it reports through three events on
// EventMgr (EVENT_UPDATE_MSG, EVENT_CONNECT_SOCKET_RESULT, EVENT_SOCKET_CLOSE), trace lines
// (Debuger::PrintLog) and console lines.
//
// Threads:
// - main thread: construction, connecting, sends, reset requests, the clear, Update;
// - platform worker thread: the connect completion (ConnectedCallback), which starts the
//   receive thread and posts the connect events;
// - receive thread: owns the receive buffer, takes packets from pSendPacketMgr, reads the key,
//   appends to the queue.
// Flow control: the queue of received frames holds at most maxQueuedFrames frames and
// maxQueuedBytes bytes. At either bound the receive thread stops reading the socket, so the
// kernel's window holds the server back, until the main thread has drained the queue to half of
// both bounds; no frame is dropped and the order is kept. After the key message
// (MsgConfirmEncrypt) the receive thread likewise splits nothing more until the main thread has
// handled it, so every frame behind it is deciphered with the key it sets. The clear ends a
// receive thread that waits like this at once.
//
// What they share is guarded: the queue by objLock; the socket and the receive thread's handle
// by stateLock_ (never held while an event is posted or a thread is joined); mSocketIdx,
// bSocketWork, m_bEncrypt and the byte counters are atomics; the key is replaced as a whole
// (CSymmetricEncrypt); the receive pool has its own lock. The clear stops the receive thread
// (shutting its socket down, then joining it) before it touches the buffer and the queue.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Guarded.h"
#include "foundation/RingQueue.h"
#include "net/CSymmetricEncrypt.h"
#include "net/FrameSplitter.h"
#include "net/MsgDef.h"
#include "net/MsgPacket.h"
#include "net/MsgPacketPool.h"
#include "net/NetMsgInfo.h"
#include "net/NetServerType.h"
#include "platform/os/TcpSocket.h"

class NetControl {
public:
    // The script hook: (script id, connection kind) of a received message in the script set.
    using GetDataHook = std::function<void(int32_t, int32_t)>;

    explicit NetControl(NetServerType type);
    // Clears the connection and waits for its threads.
    ~NetControl();
    NetControl(const NetControl&) = delete;
    NetControl& operator=(const NetControl&) = delete;

private:
    NetServerType serverType;

public:
    CSymmetricEncrypt pCSE;
    // Packets of received frames (receive thread).
    MsgSendPacketMgr pSendPacketMgr;
    // Packets built and sent on this connection.
    MsgPacketMgr pPacketMgr;

private:
    std::shared_ptr<platform::TcpSocket> socket;
    std::atomic<int32_t> mSocketIdx{1};

public:
    // The connect succeeded and the receive thread was started.
    std::atomic<bool> bSocketWork{false};

private:
    std::vector<uint8_t> bufferbytes;
    int32_t bufferIndex = 0;
    std::thread threadReceive;
    // Never started; stopped on destruction if one is present.
    std::thread threadPing;

public:
    // The received packet being handled (main thread).
    std::shared_ptr<MsgPacket> msgGet;

private:
    std::mutex objLock;
    RingQueue<std::shared_ptr<MsgPacket>> msgList;
    // Under objLock: the bytes of the queued frames; the receive thread waits for room (or for
    // the key message to be handled); a key message is queued and not yet handled.
    int64_t queuedBytes_ = 0;
    bool receiveWaiting_ = false;
    bool receiveNeedsLowMark_ = false;
    bool keyPending_ = false;
    std::condition_variable queueRoom_;
    float fPingTimeSave = 0;
    float fGetPongTime = 0;
    std::string ip;
    int32_t port = 0;

public:
    // Sends use the long header, the body XOR and the check word. Set by the downloaded logic;
    // cleared by every connect attempt and every clear.
    std::atomic<bool> m_bEncrypt{false};
    float m_fPingTime = 0;
    std::atomic<int32_t> m_nGetDataAll{0};
    std::atomic<int32_t> m_nGetDataInMinute{0};
    std::atomic<int32_t> m_nSendDataAll{0};
    std::atomic<int32_t> m_nSendDataInMinute{0};

private:
    float mPingMsgSendTime = 0;

public:
    // Disabled: the per-frame service and the ping do nothing.
    bool isDisable = false;

    // Posts one timing record per entry of dicNetMsgInfo and zeroes the table (TestLogInfo.h).
    void TestLogCalcTotalUse();

private:
    float threadCounter = 0;
    float updateCounter = 0;
    std::map<int32_t, NetMsgInfo> dicNetMsgInfo;
    std::string MsgRunningExceedInfo =
        "NetMsg running exceed: msgid={0}, cost={1}, lua={2}, cs={3}";
    float MaxTimePerFrame = 0.02f;

public:
    float netUpdateTime = 0;

private:
    float lastLogNetMsgTime = 0;

public:
    // The key set-up is done.
    bool m_success = false;

private:
    static inline Guarded<std::string> mCurrConnectIp;
    static inline Guarded<std::string> mCurrConnectPort;

public:
    int64_t LastTime;
    int64_t TimeOutCnt = 300;
    float m_fReConnectTimeOut = 10;
    float m_fLastReConnectTime = -10;
    bool m_InBackground = false;

private:
    bool needConnect = false;
    float lastConnectTime = -1;

public:
    // Shared by both connections; set by the downloaded logic.
    static inline GetDataHook GetData;

    // Remembers (address, portNumber) as `ip` and `port` and connects there; any failure
    // becomes a console error and a pending reset.
    void StartConnect(const std::string& address, int32_t portNumber);
    // Connects without catching: a direct caller receives the failures.
    void StartConnectEx(const std::string& address, int32_t portNumber);
    // StartConnect with the remembered address.
    void ReConnect();
    // Writes the first `length` bytes to the socket, blocking up to the send time-out.
    // Failures are traced, never raised.
    void SendMessage(std::span<const uint8_t> bytes, int32_t length);
    // A reset request for generation `_socketIdx`; outdated generations are ignored.
    void CheckClearConnect(int32_t _socketIdx);
    // Tears the connection down: stops the receive thread, empties the queue, drops the
    // socket, forgets the key.
    void ClearConnect();
    bool isNetWorking() const { return bSocketWork.load(); }
    int32_t GetSocketIdx() const { return mSocketIdx.load(); }
    // "<ip>:<port>" of the last connect attempt of either connection; empty before any.
    std::string GetSocketIPAndPort() const;

    // Per-frame service (main thread).
    void Update();
    void OnApplicationFocus(bool focus);
    void OnApplicationPause(bool pause);
    void OnStart() {}
    void OnDestroy();

    // Bounds of the received queue (see above); a setting of each connection, read by its
    // receive thread at every split. A game never reaches the defaults in normal play.
    static constexpr int32_t kDefaultMaxQueuedFrames = 4096;
    static constexpr int64_t kDefaultMaxQueuedBytes = int64_t{8} << 20;
    std::atomic<int32_t> maxQueuedFrames{kDefaultMaxQueuedFrames};
    std::atomic<int64_t> maxQueuedBytes{kDefaultMaxQueuedBytes};

    // The connection kind.
    NetServerType ServerType() const { return serverType; }
    // The number of received packets waiting in the queue.
    int32_t QueuedCount();

private:
    // Lets a connect completion reach this connection only while it exists.
    struct CallbackGate {
        std::mutex mutex;
        NetControl* owner = nullptr;
    };

    void ConnectedCallback();
    void DoConnectedCallback();
    void ReceiveSocket();
    // What the next split may hand over, once the queue has room and no key message waits to be
    // handled; none when the thread is told to stop. `full`: the last split stopped at the
    // budget, so the thread waits for the lower mark (receive thread).
    std::optional<FrameSplitter::Budget> WaitForRoom(bool full);
    // Appends the frames of the last split to the queue; `keyMessage`: the last of them is the
    // key message (receive thread).
    void QueueSplit(bool keyMessage = false);
    // The main thread took frames out of the queue, or handled the key message: wakes a receive
    // thread that waits for the queue. Called with objLock held.
    void QueueDrained();
    // Whether the waiting receive thread may split on. Called with objLock held.
    bool RoomForReceive() const;
    bool IsConnect() const;
    std::shared_ptr<platform::TcpSocket> CurrentSocket() const;
    void StopReceiveThread();

    void UpdateEx();
    void SendPingMsg();
    void PingFunc();
    void Drain(float frameTime, double t0);
    void KeyArrival(MsgPacket& packet);

    std::shared_ptr<CallbackGate> gate_;
    mutable std::mutex stateLock_;
    // The socket the receive thread is blocked on, so that the clear can shut it down.
    std::shared_ptr<platform::TcpSocket> receivingSocket_;
    std::atomic<bool> stopReceive_{false};
    // The frames split from one receive, queued together under one lock (receive thread).
    std::vector<std::shared_ptr<MsgPacket>> split_;
    // Cuts the receive buffer into frames and queues them (receive thread; net/FrameSplitter.h).
    FrameSplitter splitter_;
};
