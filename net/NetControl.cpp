// The connection itself: connecting, the connect completion, the receive thread (which hands
// the bytes to its FrameSplitter), the send, reset requests and the clear.

#include "net/NetControl.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "events/EventMgr.h"
#include "events/EventNameDefine.h"
#include "foundation/Debuger.h"
#include "foundation/Failure.h"
#include "foundation/Format.h"
#include "net/NetManager.h"
#include "net/NetSocket.h"
#include "net/NetTrace.h"
#include "platform/engine/Time.h"
#include "platform/os/Console.h"
#include "platform/os/Errors.h"

using clientcore::FailureText;
using clientcore::FormatText;
using clientcore::Object;

using net_detail::FrameTime;
using net_detail::Trace;

namespace {

void PostConnectResult(bool connected, NetServerType type) {
    EventMgr::Instance().SendEvent(
        {Object(static_cast<int32_t>(EventNameDefine::EVENT_CONNECT_SOCKET_RESULT)),
         Object(connected), Object(type)});
}

}  // namespace

NetControl::NetControl(NetServerType type)
    : pSendPacketMgr(type),
      pPacketMgr(type),
      LastTime(platform::Time::LocalNow().ticks),
      serverType(type),
      gate_(std::make_shared<CallbackGate>()),
      bufferbytes(MsgDef::MAX, 0),
      splitter_(pCSE, pSendPacketMgr, [this](std::shared_ptr<MsgPacket> packet) {
          const int32_t bytes = packet->CopiedLength();
          try {
              split_.push_back(std::move(packet));  // taken only once there is room for it
          } catch (...) {
              packet->Clear();  // no room for it: back to the pool, and the thread ends
              throw;
          }
          splitBytes_ += bytes;
      }) {
    gate_->owner = this;
    split_.reserve(kRunReserve);
    platform::MutexLock lock(objLock);
    spareRuns_.reserve(kMostSpareRuns);
    msgList.reserve(kMostQueuedRuns);  // so that queueing a run never grows the ring
}

NetControl::~NetControl() {
    {
        // A completion still to come finds no connection; one running now finishes first.
        platform::MutexLock lock(gate_->mutex);
        gate_->owner = nullptr;
    }
    try {
        ClearConnect();
    } catch (...) {
        // The clear failed early; the threads are still stopped below.
    }
    StopReceiveThread();
    if (threadPing.joinable()) {
        threadPing.join();
    }
}

std::shared_ptr<platform::TcpSocket> NetControl::CurrentSocket() const {
    platform::MutexLock lock(stateLock_);
    return socket;
}

bool NetControl::IsConnect() const {
    const auto s = CurrentSocket();
    return s && s->Connected();
}

std::string NetControl::GetSocketIPAndPort() const {
    const std::string currentIp = mCurrConnectIp.Get();
    const std::string currentPort = mCurrConnectPort.Get();
    if (currentIp.empty() && currentPort.empty()) {
        return {};
    }
    return currentIp + ":" + currentPort;
}

void NetControl::StartConnect(const std::string& address, int32_t portNumber) {
    ip = address;
    port = portNumber;
    try {
        StartConnectEx(address, portNumber);
    } catch (...) {
        platform::Console::Error("StartConnect:" + FailureText(std::current_exception()));
        needConnect = true;
    }
}

void NetControl::StartConnectEx(const std::string& address, int32_t portNumber) {
    const float now = FrameTime();
    if (now - m_fLastReConnectTime < m_fReConnectTimeOut) {
        Trace(FormatText("StartConnect m_fLastReConnectTime:{0}", {m_fLastReConnectTime}));
        return;
    }
    if (CurrentSocket()) {
        // A connection that still has a socket (working, or still connecting) ends it first, as
        // the clear does: its receive thread stops, its queue, buffer and key go, and its
        // descriptor is given back, so the new socket starts from a clean connection.
        ClearConnect();
    }
    mCurrConnectIp = address;
    mCurrConnectPort = std::to_string(portNumber);
    platform::Console::Info(FormatText("使用Socket发送登录数据：IP:{0}|Port:{1} {2}",
                                       {address, portNumber, serverType}));
    m_success = false;
    m_bEncrypt = false;

    platform::IpAddress target;
    if (NetManager::IsDomain(address)) {
        const std::vector<platform::IpAddress> found = platform::ResolveHost(address);
        if (found.empty()) {
            throw platform::IOError("the host name " + address + " has no address");
        }
        target = found.front();
    } else if (!platform::IpAddress::Parse(address, target)) {
        throw platform::ArgumentError("the address '" + address + "' is not a valid IP address");
    }
    platform::Console::Info("_IPAddress==>" + target.text);
    if (portNumber < 0 || portNumber > 65535) {
        throw platform::ArgumentError("the port " + std::to_string(portNumber) +
                                      " lies outside 0 to 65535");
    }

    const std::shared_ptr<platform::TcpSocket> created = platform::TcpSocket::Create(target.family);
    std::shared_ptr<platform::TcpSocket> replaced;
    {
        platform::MutexLock lock(stateLock_);
        replaced = std::move(socket);
        socket = created;
    }
    replaced.reset();  // dropped outside the lock: its pending completion may run now
    platform::Console::Info(target.family == platform::AddressFamily::IPv6
                                ? "GetCheckSock InterNetworkV6  ==>" + address
                                : "GetCheckSock InterNetwork ==>" + address);
    created->SetSendTimeout(1000);
    platform::Console::Info("创建了stream socket， tcp协议。");
    created->StartConnect(target, static_cast<uint16_t>(portNumber), [gate = gate_] {
        platform::MutexLock lock(gate->mutex);
        if (gate->owner != nullptr) {
            gate->owner->ConnectedCallback();
        }
    });
    platform::Console::Info("建立异步连接并进行监听。");
    fGetPongTime = now;
}

void NetControl::ReConnect() {
    StartConnect(ip, port);
}

void NetControl::ConnectedCallback() {
    try {
        mSocketIdx.fetch_add(1);
        platform::Console::Info("监听到连接，进入回调！");
        bool done = true;
        try {
            DoConnectedCallback();
        } catch (...) {
            Trace(FormatText("ConnectedCallback failed ex:{0}",
                             {FailureText(std::current_exception())}));
            done = false;
        }
        const auto s = CurrentSocket();
        if (done && s) {
            const bool connected = s->Connected();
            Trace(FormatText("ConnectedCallback result:{0}", {connected}));
            PostConnectResult(connected, serverType);
        } else {
            Trace("ConnectedCallback result is false!!!");
            PostConnectResult(false, serverType);
        }
        const auto now = CurrentSocket();
        if (!now || !now->Connected() || !bSocketWork) {
            Trace("连接失败了，在连一下！");
        }
    } catch (...) {
        // Nothing may escape onto the platform's worker thread.
    }
}

void NetControl::DoConnectedCallback() {
    {
        platform::MutexLock lock(stateLock_);
        if (!socket) {
            throw platform::NullObjectError("the connection has no socket");
        }
        if (!socket->Connected()) {
            return;
        }
        bSocketWork = true;
        if (!threadReceive.joinable()) {
            stopReceive_ = false;
            threadReceive = std::thread(&NetControl::ReceiveSocket, this);
        }
    }
    if (!m_bEncrypt) {
        EventMgr::Instance().SendEvent(
            {Object(static_cast<int32_t>(EventNameDefine::EVENT_UPDATE_MSG))});
        platform::Console::Info("非加密，发送Enter消息。");
    }
}

void NetControl::ReceiveSocket() {
    try {
        // `pending`: complete frames still wait in the buffer, because the last split stopped
        // at the queue's bound or after the key message. They are split before anything more is
        // read, and they are split whatever became of the socket meanwhile: only a read needs a
        // connected socket, so every frame read before the end of the stream or a failure is
        // queued. `heldFrame`: the length of the first of them when the split stopped at the
        // bound (0 otherwise), so that the thread waits until the queue has room for it.
        bool pending = false;
        int32_t heldFrame = 0;
        std::shared_ptr<platform::TcpSocket> s;
        {
            platform::MutexLock lock(stateLock_);
            s = socket;
            receivingSocket_ = s;
        }
        // The stop flag is tested after publishing the socket, so a clear either sees it or stops
        // us here. The socket is the thread's for its whole life: a clear or a new connect stops
        // the thread before the connection lets its socket go.
        while (!stopReceive_) {
            if (!pending) {
                if (!s || !s->Connected()) {
                    break;
                }
                size_t received = 0;
                try {
                    // The last byte of the buffer is never read into: a split that took every
                    // complete frame leaves less than 32767 bytes, so a full buffer cannot arise.
                    received = s->Receive(bufferbytes.data() + bufferIndex,
                                          static_cast<size_t>(MsgDef::MAX - 1 - bufferIndex));
                } catch (const platform::IOError&) {
                    continue;  // the socket now reports itself not connected
                }
                if (received == 0) {
                    break;  // the end of the stream; the socket reports itself not connected
                }
                const auto n = static_cast<int32_t>(received);
                bufferIndex += n;
                m_nGetDataAll += n;
                m_nGetDataInMinute += n;
            }
            const std::optional<FrameSplitter::Budget> budget = WaitForRoom(heldFrame);
            if (!budget) {
                break;
            }
            // Split the complete frames the queue has room for, then move what is left to the
            // front once. The frames of one split join the queue together, under one lock.
            const FrameSplitter::Result split = splitter_.Split(bufferbytes, bufferIndex, *budget);
            bufferIndex = split.held;
            pending = split.stop != FrameSplitter::Stop::Drained;
            heldFrame = split.next;
            QueueSplit(split.stop == FrameSplitter::Stop::KeyMessage);
        }
    } catch (...) {
        // Any other failure ends the thread; the clear resets the connection. What was split
        // before the failure is queued, as it would have been frame by frame (a queueing that
        // failed left the split and the counts as they were, so this is its only queueing).
        try {
            QueueSplit();
        } catch (...) {
            for (const auto& packet : split_) {
                packet->Clear();  // back to the pool
            }
            split_.clear();
            splitBytes_ = 0;
        }
    }
    platform::MutexLock lock(stateLock_);
    receivingSocket_.reset();
}

std::optional<FrameSplitter::Budget> NetControl::WaitForRoom(int32_t heldFrame) {
    platform::UniqueLock lock(objLock);
    // Once at a bound, reading resumes only at the lower mark: the reader then takes in a batch
    // at a time instead of waking for every frame that the main thread takes out.
    receiveNeedsLowMark_ = heldFrame != 0 || QueuedFrames() >= maxQueuedFrames.load() ||
                           queuedBytes_ >= maxQueuedBytes.load();
    heldFrameBytes_ = heldFrame;
    ++receiveWaits_;
    receiveWaiting_ = true;
    // The predicate's loop written out, so the analysis sees RoomForReceive under the lock.
    while (!stopReceive_ && !RoomForReceive()) {
        queueRoom_.wait(lock.native());
    }
    receiveWaiting_ = false;
    if (stopReceive_) {
        return std::nullopt;
    }
    // The bounds as they are now: one changed while the reader waited holds from this split.
    FrameSplitter::Budget budget;
    budget.frames = int64_t{maxQueuedFrames.load()} - QueuedFrames();
    budget.bytes = maxQueuedBytes.load() - queuedBytes_;
    if (QueuedFrames() == 0) {
        // An empty queue takes at least one frame, whatever the bounds are set to.
        budget.frames = std::max<int64_t>(budget.frames, 1);
        budget.takeFirst = true;
    }
    budget.stopAfterKeyMessage = true;
    return budget;
}

bool NetControl::RoomForReceive() const {
    if (keyPending_) {
        return false;
    }
    // An empty queue has room whatever the bounds are set to (one below 2 has no lower mark).
    if (QueuedFrames() == 0) {
        return true;
    }
    const int32_t maxFrames = maxQueuedFrames.load();
    const int64_t maxBytes = maxQueuedBytes.load();
    if (receiveNeedsLowMark_ && (QueuedFrames() > maxFrames / 2 || queuedBytes_ > maxBytes / 2)) {
        return false;
    }
    // The frame the last split stopped before must fit as well, or the next split would take
    // nothing and the reader would only come straight back here. A frame larger than the room
    // the lower mark leaves waits longer, for the queue to empty at the latest.
    return heldFrameBytes_ == 0 ||
           (QueuedFrames() < maxFrames && queuedBytes_ + heldFrameBytes_ <= maxBytes);
}

void NetControl::QueueDrained() {
    if (receiveWaiting_ && RoomForReceive()) {
        queueRoom_.notify_one();
    }
}

void NetControl::QueueSplit(bool keyMessage) {
    if (split_.empty()) {
        return;
    }
    const auto frames = static_cast<int64_t>(split_.size());
    {
        platform::MutexLock lock(objLock);
        // The one step that may fail (room for the frames) comes first and either happens whole
        // or not at all; the counts follow it, so they never count frames that did not join.
        if (msgList.size() >= kMostQueuedRuns) {
            Run& last = msgList.back();
            last.insert(last.end(), std::make_move_iterator(split_.begin()),
                        std::make_move_iterator(split_.end()));
        } else {
            msgList.push_back(std::move(split_));
            queuedRuns_.store(msgList.size(), std::memory_order_release);
        }
        queuedFrames_ += frames;
        queuedBytes_ += splitBytes_;
        keyPending_ = keyPending_ || keyMessage;
        split_.clear();  // moved from: empty, or valid but unspecified
        splitBytes_ = 0;
        if (split_.capacity() < kRunReserve && !spareRuns_.empty()) {
            split_ = std::move(spareRuns_.back());
            spareRuns_.pop_back();
        }
    }
    split_.reserve(kRunReserve);
}

void NetControl::SpareRun(Run run) {
    if (spareRuns_.size() < kMostSpareRuns) {
        run.clear();
        spareRuns_.push_back(std::move(run));
    }
}

void NetControl::SendMessage(std::span<const uint8_t> bytes, int32_t length) {
    const auto s = CurrentSocket();
    if (!s) {
        Trace("SendMessage failed!! socket is null");
        return;
    }
    if (!s->Connected()) {
        Trace("SendMessage failed!!  no socket.Connected");
        return;
    }
    try {
        if (length < 0 || static_cast<size_t>(length) > bytes.size()) {
            throw platform::ArgumentError("SendMessage: the length lies outside the bytes");
        }
        s->Send(bytes.data(), static_cast<size_t>(length));
        m_nSendDataAll += length;
        m_nSendDataInMinute += length;
    } catch (...) {
        const std::string failure = FailureText(std::current_exception());
        platform::Console::Error(failure);
        Trace(FormatText("SendMessage failed!! {0}", {failure}));
    }
}

void NetControl::CheckClearConnect(int32_t _socketIdx) {
    Trace(FormatText("CheckClearConnect =======> {0}, {1}", {_socketIdx, mSocketIdx.load()}));
    int32_t expected = _socketIdx;
    const auto next = static_cast<int32_t>(static_cast<uint32_t>(_socketIdx) + 1);
    if (mSocketIdx.compare_exchange_strong(expected, next)) {
        needConnect = true;
    }
}

void NetControl::StopReceiveThread() {
    std::thread thread;
    std::shared_ptr<platform::TcpSocket> blocked;
    stopReceive_ = true;
    {
        // Under the queue's lock: a receive thread waiting for room either has not tested the
        // flag yet or is waiting, and is woken.
        platform::MutexLock lock(objLock);
        queueRoom_.notify_all();
    }
    {
        platform::MutexLock lock(stateLock_);
        thread = std::move(threadReceive);
        blocked = receivingSocket_;
    }
    if (blocked) {
        try {
            blocked->Shutdown();  // ends a receive blocked on it
        } catch (...) {
            // Already shut down or never connected: the receive has ended or will end.
        }
    }
    if (thread.joinable()) {
        thread.join();
    }
}

void NetControl::ClearConnect() {
    m_bEncrypt = false;
    std::shared_ptr<platform::TcpSocket> dropped;
    {
        platform::MutexLock lock(stateLock_);
        if (!socket) {
            return;
        }
        // Taken out at once, so a completion that comes now finds no socket and starts nothing.
        dropped = std::move(socket);
        bSocketWork = false;
    }
    StopReceiveThread();
    GiveBackDrained();
    {
        platform::MutexLock lock(objLock);
        for (; drainNext_ < drainRun_.size(); ++drainNext_) {
            drainRun_[drainNext_]->Clear();
        }
        SpareRun(std::exchange(drainRun_, {}));
        drainNext_ = 0;
        drainedBytes_ = 0;
        drainHeld_ = 0;
        while (!msgList.empty()) {
            Run run = msgList.pop_front();
            for (const auto& packet : run) {
                packet->Clear();
            }
            SpareRun(std::move(run));
        }
        queuedRuns_ = 0;
        queuedFrames_ = 0;
        queuedBytes_ = 0;
        keyPending_ = false;
    }
    bufferIndex = 0;
    try {
        NetSocket::SafeClose(dropped);
    } catch (...) {
        // The clear ends early and is tried again: the socket stays.
        platform::MutexLock lock(stateLock_);
        if (!socket) {
            socket = dropped;
        }
        throw;
    }
    pCSE.m_nKeyLen = 0;
    Trace("ClearConnect=========。");
    platform::Console::Info(FormatText("ClearConnect=========。{0}", {serverType}));
}

int64_t NetControl::ReceiveWaits() {
    platform::MutexLock lock(objLock);
    return receiveWaits_;
}

int64_t NetControl::QueuedBytes() {
    platform::MutexLock lock(objLock);
    return queuedBytes_ - drainedBytes_;
}

int32_t NetControl::QueuedCount() {
    platform::MutexLock lock(objLock);
    return static_cast<int32_t>(queuedFrames_ +
                                static_cast<int64_t>(drainRun_.size() - drainNext_));
}
