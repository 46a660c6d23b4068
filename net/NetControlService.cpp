// The per-frame service of a connection (main thread): the reset tick, the pong time-out, the
// drain and dispatch of received messages within the frame's budget, the ping, focus and
// pause, and destruction.

#include <algorithm>
#include <memory>
#include <optional>

#include "events/EventMgr.h"
#include "events/EventNameDefine.h"
#include "events/GameStateMgr.h"
#include "foundation/Debuger.h"
#include "foundation/Failure.h"
#include "foundation/Format.h"
#include "net/NetControl.h"
#include "net/NetMsgEventManager.h"
#include "net/NetTrace.h"
#include "net/NetWorkUtils.h"
#include "platform/engine/Application.h"
#include "platform/engine/Time.h"
#include "platform/os/Clock.h"
#include "platform/os/Console.h"
#include "platform/os/Prefetch.h"
#include "protocol/catalog/Login.h"

using clientcore::FailureText;
using clientcore::FormatText;
using clientcore::Object;

using net_detail::FrameTime;
using net_detail::Trace;

namespace {

int64_t Now() {
    return platform::Time::LocalNow().ticks;
}

// The connection's own messages, all of the login category.
constexpr auto kLoginCategory = static_cast<uint8_t>(MsgPing::Category);
static_assert(MsgPong::Category == MsgPing::Category &&
              MsgConfirmEncrypt::Category == MsgPing::Category);
constexpr int32_t kEncryptMethodKeyTable = 2;
constexpr int64_t kTicksPerSecond = 10'000'000;

}  // namespace

void NetControl::Update() {
    if (isDisable) {
        return;
    }
    try {
        UpdateEx();
        PingFunc();
    } catch (...) {
        Trace(FormatText("Update {0}", {FailureText(std::current_exception())}));
    }
}

void NetControl::UpdateEx() {
    updateCounter += platform::Time::FrameDuration();
    const float now = FrameTime();
    if (now - lastConnectTime >= 1.0f) {
        lastConnectTime = now;
        if (needConnect) {
            ClearConnect();
            EventMgr::Instance().SendEvent(
                {Object(static_cast<int32_t>(EventNameDefine::EVENT_SOCKET_CLOSE))});
            needConnect = false;
            LastTime = Now();
            fGetPongTime = now;
        }
    }
    const double t0 = platform::Time::RealSeconds();
    if (bSocketWork) {
        if (IsConnect() && now - fGetPongTime > 60.0f &&
            GameStateMgr::getState() != GameState::Loading) {
            platform::Console::Info("time out close socket!!!");
            Trace(FormatText("time out close socket!!! {0},{1}", {now, fGetPongTime}));
            CheckClearConnect(mSocketIdx);
        }
    } else {
        fPingTimeSave = now;
    }
    Drain(now, t0);
}

namespace {

// How many packets ahead of the one dispatched the drain starts loading.
constexpr size_t kPrefetchAhead = 8;

// Starts loading a queued packet's object and its shared count, which the receive thread wrote
// last, while the packets before it are dispatched.
void PrefetchPacket(const MsgPacket* packet) {
    const auto* at = reinterpret_cast<const char*>(packet);
    platform::PrefetchToWrite(at - 16);
    platform::PrefetchToWrite(at + 48);
}

}  // namespace

void NetControl::GiveBackDrained() {
    MsgPacketPool::GiveBack(std::span(drainDone_).first(drainDoneCount_));
    drainDoneCount_ = 0;
}

bool NetControl::NextDrainRun() {
    GiveBackDrained();
    if (drainedBytes_ == 0 && queuedRuns_.load(std::memory_order_acquire) == 0) {
        return false;
    }
    platform::MutexLock lock(objLock);
    SettleDrained();
    if (msgList.empty()) {
        return false;
    }
    SpareRun(std::exchange(drainRun_, msgList.pop_front()));
    queuedRuns_.store(msgList.size(), std::memory_order_relaxed);
    drainNext_ = 0;
    queuedFrames_ -= static_cast<int64_t>(drainRun_.size());
    drainHeld_ = static_cast<int64_t>(drainRun_.size());
    for (size_t i = 0; i < std::min(drainRun_.size(), kPrefetchAhead); ++i) {
        PrefetchPacket(drainRun_[i].get());
    }
    return true;
}

void NetControl::SettleDrained() {
    queuedBytes_ -= drainedBytes_;
    drainedBytes_ = 0;
    drainHeld_ = static_cast<int64_t>(drainRun_.size() - drainNext_);
    QueueDrained();
}

void NetControl::Drain(float frameTime, double t0) {
    // However the drain ends, the queue's counts learn what it dispatched; a drain run from a
    // hook or a handler (a nested Update) gives msgGet back to the message in hand outside it.
    struct Settle {
        NetControl& c;
        std::shared_ptr<MsgPacket> outer;
        ~Settle() {
            c.GiveBackDrained();
            if (c.drainedBytes_ != 0) {
                platform::MutexLock lock(c.objLock);
                c.SettleDrained();
            }
            if (--c.drainDepth_ > 0) {
                c.msgGet = std::move(outer);
            }
        }
    } settle{*this, drainDepth_++ > 0 ? msgGet : nullptr};
    // Made at the first message: taking the installed clock takes a lock.
    std::optional<platform::RealTimeBudget> budget;
    for (;;) {
        if (drainNext_ == drainRun_.size() && !NextDrainRun()) {
            return;
        }
        std::shared_ptr<MsgPacket> packet = std::move(drainRun_[drainNext_++]);
        if (drainNext_ + kPrefetchAhead - 1 < drainRun_.size()) {
            PrefetchPacket(drainRun_[drainNext_ + kPrefetchAhead - 1].get());
        }
        if (drainNext_ < drainRun_.size()) {
            platform::PrefetchToWrite(drainRun_[drainNext_]->Bytes().data());
        }
        drainedBytes_ += packet->CopiedLength();
        msgGet = packet;
        try {
            packet->msgCate = packet->PopByte();
            packet->msgID = packet->PopShort();
            const uint8_t cate = packet->msgCate;
            const int16_t id = packet->msgID;
            if (cate == kLoginCategory && id == MsgPong::Id) {
                fGetPongTime = frameTime;
                m_fPingTime = (frameTime - fPingTimeSave) * 0.5f;
            } else if (cate == kLoginCategory && id == MsgConfirmEncrypt::Id) {
                // However the key set-up ends, the receive thread may then split the frames
                // behind the key message, with the key in force now.
                struct KeyHandled {
                    NetControl& c;
                    ~KeyHandled() {
                        platform::MutexLock lock(c.objLock);
                        c.keyPending_ = false;
                        c.QueueDrained();
                    }
                } handled{*this};
                KeyArrival(*packet);
            }
            packet->BeginReadData();
            const int32_t id32 = NetWorkUtils::LuaMakeId(cate, id);
            if (NetWorkUtils::CheckNeedToLua(id32)) {
                const NetWorkUtils::HookScope hook(packet);
                if (GetData) {
                    GetData(id32, static_cast<int32_t>(serverType));
                }
            }
            if (!NetWorkUtils::CheckNeedIgnoreCS(id32)) {
                packet->BeginReadData();
                NetMsgEventManager::Instance().SendEvent(serverType, cate, packet);
            }
        } catch (...) {
            // The frame's service ends here, but the packet still goes back to its pool.
            pPacketMgr.PopMsgPacket(packet);
            throw;
        }
        packet->Empty();
        drainDone_[drainDoneCount_++] = std::move(packet);
        if (drainDoneCount_ == kDrainDone) {
            GiveBackDrained();
        }
        // The budget is tested after each message, so a frame with a non-empty queue handles at
        // least one.
        if (!budget) {
            budget.emplace(platform::GetClock(), t0, static_cast<double>(MaxTimePerFrame));
        }
        if (budget->Spent()) {
            return;
        }
    }
}

void NetControl::KeyArrival(MsgPacket& packet) {
    packet.BeginReadData();
    const int32_t encryptId = packet.PopInt();
    const int32_t keyId = packet.PopInt();
    platform::Console::Info("MsgConfirmEncrypt:" + std::to_string(encryptId) + "," +
                            std::to_string(keyId));
    if (encryptId == kEncryptMethodKeyTable) {
        m_success = true;
        pCSE.createKey(keyId);
    } else {
        platform::Console::Info("no handle EncryptID:" + std::to_string(encryptId));
    }
}

void NetControl::SendPingMsg() {
    const auto s = CurrentSocket();
    if (isDisable || !s) {
        return;
    }
    try {
        if (!s->Connected()) {
            Trace(" SendPingMsg CheckClearConnect =======> ");
            CheckClearConnect(mSocketIdx);
        }
        if (!bSocketWork || (m_bEncrypt && pCSE.m_nKeyLen == 0)) {
            return;
        }
        const std::shared_ptr<MsgPacket> ping = pPacketMgr.GetMsgPacket(MsgDef::Default);
        ping->PushBegin(kLoginCategory, MsgPing::Id);
        ping->SendMessage();
    } catch (...) {
        platform::Console::Error("SendPingMsg Error : " + FailureText(std::current_exception()));
    }
}

void NetControl::PingFunc() {
    if (updateCounter > 5.0f) {
        SendPingMsg();
        threadCounter = 0;
        updateCounter = 0;
    }
}

void NetControl::OnApplicationPause(bool pause) {
    Trace(FormatText("OnApplicationPause {0}", {pause}));
    fGetPongTime = FrameTime();
    if (pause) {
        LastTime = Now();
        m_InBackground = true;
    }
}

void NetControl::OnApplicationFocus(bool focus) {
    fGetPongTime = FrameTime();
    Trace(FormatText("OnApplicationFocus {0}", {focus}));
    if (!focus) {
        return;
    }
    TimeOutCnt = platform::Application::InEditor() ? 86400 : 300;
    const int64_t elapsed = (Now() - LastTime) / kTicksPerSecond;
    if (elapsed > TimeOutCnt && m_InBackground) {
        Trace(FormatText("OnApplicationFocus timeout {0},{1}", {elapsed, TimeOutCnt}));
        CheckClearConnect(mSocketIdx);
    }
    LastTime = Now();
    m_InBackground = false;
}

void NetControl::OnDestroy() {
    ClearConnect();
    if (threadPing.joinable()) {
        threadPing.join();
    }
}
