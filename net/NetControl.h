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
// Threads: the main thread connects, sends, clears and runs Update; the platform worker thread
// runs the connect completion, which starts the receive thread; the receive thread owns the
// receive buffer and the splitter and fills the queue. The locks and what they guard are
// annotated below (platform/os/ThreadSafety.h); stateLock_ is never held while an event is
// posted, a socket is dropped or a thread is joined. The clear stops the receive thread
// (shutting its socket down, then joining it) before it touches the buffer and the queue.
//
// Flow control: at either bound of the queue (maxQueuedFrames, maxQueuedBytes) the receive
// thread stops reading, so the kernel's window holds the server back, until the main thread
// has drained the queue to half of both bounds and the frame it holds fits (or the queue is
// empty); after the key message it splits nothing more until the main thread has handled it. No
// frame is dropped and the order is kept; the clear wakes a receive thread that waits.

#include <array>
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
#include "platform/os/ThreadSafety.h"

class NetControl {
public:
    // The script hook: (script id, connection kind) of a received message in the script set.
    using GetDataHook = std::function<void(int32_t, int32_t)>;

    // Bounds of the received queue; a setting of each connection (maxQueuedFrames,
    // maxQueuedBytes below), read by its receive thread at every split, so a bound changed while
    // the thread waits holds from its next split. The byte bound counts frames by their length
    // (header included), not by the capacity of the packets that hold them. While the queue is
    // not empty neither count exceeds its bound; an empty queue takes one frame whatever the
    // bounds are. A game never reaches the defaults in normal play.
    static constexpr int32_t kDefaultMaxQueuedFrames = 4096;
    static constexpr int64_t kDefaultMaxQueuedBytes = int64_t{8} << 20;

    explicit NetControl(NetServerType type);
    // Clears the connection and waits for its threads.
    ~NetControl();
    NetControl(const NetControl&) = delete;
    NetControl& operator=(const NetControl&) = delete;

    // Remembers (address, portNumber) as `ip` and `port` and connects there; any failure
    // becomes a console error and a pending reset.
    void StartConnect(const std::string& address, int32_t portNumber) EXCLUDES(objLock, stateLock_);
    // Connects without catching: a direct caller receives the failures.
    void StartConnectEx(const std::string& address, int32_t portNumber)
        EXCLUDES(objLock, stateLock_);
    // StartConnect with the remembered address.
    void ReConnect() EXCLUDES(objLock, stateLock_);
    // Writes the first `length` bytes to the socket, blocking up to the send time-out.
    // Failures are traced, never raised.
    void SendMessage(std::span<const uint8_t> bytes, int32_t length) EXCLUDES(stateLock_);
    // A reset request for generation `_socketIdx`; outdated generations are ignored.
    void CheckClearConnect(int32_t _socketIdx);
    // Tears the connection down: stops the receive thread, empties the queue, drops the
    // socket, forgets the key.
    void ClearConnect() EXCLUDES(objLock, stateLock_);
    bool isNetWorking() const { return bSocketWork.load(); }
    int32_t GetSocketIdx() const { return mSocketIdx.load(); }
    // "<ip>:<port>" of the last connect attempt of either connection; empty before any.
    std::string GetSocketIPAndPort() const;

    // Per-frame service (main thread).
    void Update() EXCLUDES(objLock, stateLock_);
    void OnApplicationFocus(bool focus);
    void OnApplicationPause(bool pause);
    void OnStart() {}
    void OnDestroy() EXCLUDES(objLock, stateLock_);
    // Posts one timing record per entry of dicNetMsgInfo and zeroes the table (TestLogInfo.h).
    void TestLogCalcTotalUse();

    // The connection kind.
    NetServerType ServerType() const { return serverType; }
    // The number of received packets waiting to be dispatched (main thread: those the drain has
    // taken out of the queue and not dispatched yet count too).
    int32_t QueuedCount() EXCLUDES(objLock);
    // The bytes of those packets' frames, as the byte bound counts them (main thread).
    int64_t QueuedBytes() EXCLUDES(objLock);
    // The number of times the receive threads of this connection have asked the queue for room:
    // about one per receive and one per wake-up after a bound.
    int64_t ReceiveWaits() EXCLUDES(objLock);

    // Fields the downloaded logic reads and writes by name.
    CSymmetricEncrypt pCSE;
    // Packets of received frames (receive thread).
    MsgSendPacketMgr pSendPacketMgr;
    // Packets built and sent on this connection.
    MsgPacketMgr pPacketMgr;
    // The connect succeeded and the receive thread was started.
    std::atomic<bool> bSocketWork{false};
    // Sends use the long header, the body XOR and the check word. Set by the downloaded logic;
    // cleared by every connect attempt and every clear.
    std::atomic<bool> m_bEncrypt{false};
    // The key set-up is done.
    bool m_success = false;
    // Disabled: the per-frame service and the ping do nothing.
    bool isDisable = false;
    // The received packet being handled (main thread).
    std::shared_ptr<MsgPacket> msgGet;
    float m_fPingTime = 0;
    std::atomic<int32_t> m_nGetDataAll{0};
    std::atomic<int32_t> m_nGetDataInMinute{0};
    std::atomic<int32_t> m_nSendDataAll{0};
    std::atomic<int32_t> m_nSendDataInMinute{0};
    float netUpdateTime = 0;
    int64_t LastTime;
    int64_t TimeOutCnt = 300;
    float m_fReConnectTimeOut = 10;
    float m_fLastReConnectTime = -10;
    bool m_InBackground = false;
    std::atomic<int32_t> maxQueuedFrames{kDefaultMaxQueuedFrames};
    std::atomic<int64_t> maxQueuedBytes{kDefaultMaxQueuedBytes};
    // Shared by both connections; set by the downloaded logic.
    static inline GetDataHook GetData;

private:
    // Received frames split together, in order (the queue's unit).
    using Run = std::vector<std::shared_ptr<MsgPacket>>;

    // Lets a connect completion reach this connection only while it exists.
    struct CallbackGate {
        platform::Mutex mutex;
        NetControl* owner GUARDED_BY(mutex) = nullptr;
    };

    // Connect completion (platform worker thread).
    void ConnectedCallback() EXCLUDES(stateLock_);
    void DoConnectedCallback() EXCLUDES(stateLock_);
    // The receive thread's body.
    void ReceiveSocket() EXCLUDES(objLock, stateLock_);
    // What the next split may hand over, once the queue has room and no key message waits to be
    // handled; none when the thread is told to stop. `heldFrame`: the length of the frame that
    // the last split stopped before at the budget, 0 if it did not stop there; the thread then
    // waits for the lower mark and for room for that frame (receive thread).
    std::optional<FrameSplitter::Budget> WaitForRoom(int32_t heldFrame) EXCLUDES(objLock);
    // Appends the frames of the last split to the queue; `keyMessage`: the last of them is the
    // key message (receive thread).
    void QueueSplit(bool keyMessage = false) EXCLUDES(objLock);
    // The main thread took frames out of the queue, or handled the key message: wakes a receive
    // thread that waits for the queue.
    void QueueDrained() REQUIRES(objLock);
    // Whether the waiting receive thread may split on.
    bool RoomForReceive() const REQUIRES(objLock);
    bool IsConnect() const EXCLUDES(stateLock_);
    std::shared_ptr<platform::TcpSocket> CurrentSocket() const EXCLUDES(stateLock_);
    void StopReceiveThread() EXCLUDES(objLock, stateLock_);

    // Per-frame service (NetControlService.cpp).
    void UpdateEx() EXCLUDES(objLock, stateLock_);
    void SendPingMsg() EXCLUDES(stateLock_);
    void PingFunc() EXCLUDES(stateLock_);
    void Drain(float frameTime, double t0) EXCLUDES(objLock);
    // Takes the next run out of the queue for the drain; false when none is queued.
    bool NextDrainRun() EXCLUDES(objLock);
    // Keeps an emptied run's storage for the receive thread.
    void SpareRun(Run run) REQUIRES(objLock);
    // Settles the queue's counts with what the drain has dispatched since the last time.
    void SettleDrained() REQUIRES(objLock);
    // Gives the dispatched packets back to their pool.
    void GiveBackDrained();
    // The frames queued and held by the drain, as the bounds count them.
    int64_t QueuedFrames() const REQUIRES(objLock) { return queuedFrames_ + drainHeld_; }
    void KeyArrival(MsgPacket& packet);

    NetServerType serverType;
    // Advanced once per connect completion and by every reset request it names.
    std::atomic<int32_t> mSocketIdx{1};
    std::string ip;
    int32_t port = 0;
    static inline clientcore::Guarded<std::string> mCurrConnectIp;
    static inline clientcore::Guarded<std::string> mCurrConnectPort;
    std::shared_ptr<CallbackGate> gate_;

    // The socket and the receive thread (main, completion and receive threads).
    mutable platform::Mutex stateLock_;
    std::shared_ptr<platform::TcpSocket> socket GUARDED_BY(stateLock_);
    std::thread threadReceive GUARDED_BY(stateLock_);
    // The socket the receive thread is blocked on, so that the clear can shut it down.
    std::shared_ptr<platform::TcpSocket> receivingSocket_ GUARDED_BY(stateLock_);
    std::atomic<bool> stopReceive_{false};
    // Never started; stopped on destruction if one is present.
    std::thread threadPing;

    // The queue of received frames (receive and main threads), in the runs the receive thread
    // split together: a run joins the queue and leaves it whole, so neither thread holds the
    // lock for more than a few steps. The receive thread waits on queueRoom_ for room, or for
    // the key message to be handled.
    platform::Mutex objLock;
    clientcore::RingQueue<Run> msgList GUARDED_BY(objLock);
    // The frames of the queued runs, and the frame bytes of those and of the drain's frames not
    // yet settled.
    int64_t queuedFrames_ GUARDED_BY(objLock) = 0;
    int64_t queuedBytes_ GUARDED_BY(objLock) = 0;
    // The number of queued runs, also readable without the lock: a drain that finds none and
    // has nothing to settle takes no lock.
    // On a cache line of its own: the main thread reads it at every service.
    alignas(64) std::atomic<size_t> queuedRuns_{0};
    // At most this many runs wait: a split that finds as many joins the last one, so the runs
    // in use (those queued, the drain's and the receive thread's) and their storage stay few.
    static constexpr size_t kMostQueuedRuns = 16;
    // Emptied runs, kept for their storage: the receive thread takes one for each split. A new
    // run has room for a whole buffer of 64-byte frames.
    std::vector<Run> spareRuns_ GUARDED_BY(objLock);
    static constexpr size_t kMostSpareRuns = kMostQueuedRuns + 2;
    static constexpr size_t kRunReserve = 1024;
    bool receiveWaiting_ GUARDED_BY(objLock) = false;
    bool receiveNeedsLowMark_ GUARDED_BY(objLock) = false;
    // The length of the frame the waiting receive thread holds at the front of its buffer, which
    // the queue had no room for; 0 if none.
    int64_t heldFrameBytes_ GUARDED_BY(objLock) = 0;
    // The times the receive thread has asked for room (ReceiveWaits()).
    int64_t receiveWaits_ GUARDED_BY(objLock) = 0;
    // A key message is queued and not yet handled.
    bool keyPending_ GUARDED_BY(objLock) = false;
    // Frames of the drain's run not yet settled: they still count against the bounds (their
    // bytes stay in queuedBytes_ until then).
    int64_t drainHeld_ GUARDED_BY(objLock) = 0;
    std::condition_variable queueRoom_;

    // Main thread only: the run the drain took out of the queue, dispatched in order from
    // drainNext_, and the bytes of the frames it has dispatched since the counts were last
    // settled (a frame always has bytes, so none means nothing to settle). A drain that ends early
    // (the frame's budget, a failure) leaves the rest for the next one. The packets it has
    // dispatched wait, emptied, in drainDone_ and go back to the receive pool kDrainDone at a time,
    // so the receive thread does not take a packet the main thread is still letting go of.
    Run drainRun_;
    size_t drainNext_ = 0;
    int drainDepth_ = 0;  // drains in progress: more than one while a hook or handler runs one
    int64_t drainedBytes_ = 0;
    static constexpr size_t kDrainDone = 32;
    std::array<std::shared_ptr<MsgPacket>, kDrainDone> drainDone_;
    size_t drainDoneCount_ = 0;

    // Receive thread only: the buffer, the frames split from one receive (queued together
    // under one lock), and the splitter that cuts the buffer into frames (net/FrameSplitter.h).
    std::vector<uint8_t> bufferbytes;
    int32_t bufferIndex = 0;
    std::vector<std::shared_ptr<MsgPacket>> split_;
    int64_t splitBytes_ = 0;  // the frame bytes of split_
    FrameSplitter splitter_;

    // Main thread only: timers, the pending reset and the per-message timings.
    float fPingTimeSave = 0;
    float fGetPongTime = 0;
    float mPingMsgSendTime = 0;
    float threadCounter = 0;
    float updateCounter = 0;
    float lastLogNetMsgTime = 0;
    bool needConnect = false;
    float lastConnectTime = -1;
    std::map<int32_t, NetMsgInfo> dicNetMsgInfo;
    std::string MsgRunningExceedInfo =
        "NetMsg running exceed: msgid={0}, cost={1}, lua={2}, cs={3}";
    float MaxTimePerFrame = 0.02f;
};
