/*
 * Lets scripts handle messages through static state: two id sets for routing, one message being
 * read and one being built. HookScope selects the packet that the Pop methods read; CreateMsg or
 * CreateLocalMsg must come before the Push methods, and SendMsg closes the message. The shared
 * pointers outlive their use, so reading_ and sendOpen_ decide whether a packet may still be
 * touched.
 */
#include "net/NetWorkUtils.h"

#include "net/MsgDef.h"
#include "net/NetControl.h"
#include "net/NetManager.h"

using clientcore::Text;

// Category 3 and id 5 give 3 * 65536 + 5 = 196613. The id must lie in 0 to 65535, since higher
// bits would run into the category; the unsigned shift avoids signed overflow.
int32_t NetWorkUtils::LuaMakeId(int32_t cate, int32_t mid) {
    return static_cast<int32_t>(static_cast<uint32_t>(cate) << 16 | static_cast<uint32_t>(mid));
}

// The sets do not count: adding an id twice needs only one removal.
void NetWorkUtils::AddLuaMsgId(int32_t id) {
    ToLuaMsgIds.insert(id);
}
void NetWorkUtils::RemoveLuaMsgId(int32_t id) {
    ToLuaMsgIds.erase(id);
}
bool NetWorkUtils::CheckNeedToLua(int32_t id) {
    return ToLuaMsgIds.contains(id);
}
void NetWorkUtils::AddIgnoreCSMsgId(int32_t id) {
    IgnoreCSIds.insert(id);
}
void NetWorkUtils::RemoveIgnoreCSMsgId(int32_t id) {
    IgnoreCSIds.erase(id);
}
bool NetWorkUtils::CheckNeedIgnoreCS(int32_t id) {
    return IgnoreCSIds.contains(id);
}

NetWorkUtils::HookScope::HookScope(const std::shared_ptr<MsgPacket>& packet)
    : outerReading_(reading_) {
    // Only a nested scope saves msgGet; the outermost has no message to return to. Scopes must end
    // in reverse order of their creation.
    if (outerReading_ != nullptr) {
        outer_ = msgGet;
    }
    msgGet = packet;
    reading_ = packet.get();
}

NetWorkUtils::HookScope::~HookScope() {
    // After the outermost scope msgGet keeps naming the last message; nothing reads it any more.
    if (outerReading_ != nullptr) {
        msgGet = std::move(outer_);
    }
    reading_ = outerReading_;
}

MsgPacket* NetWorkUtils::Reading() {
    if (!msgGet) {
        throw platform::NullObjectError("NetWorkUtils: no received message");
    }
    // Outside a hook reading_ is null while msgGet still names the last packet, so they differ and
    // the readers fall back to zero. An exception comes only when msgGet itself is empty.
    return reading_ == msgGet.get() ? reading_ : nullptr;
}

MsgPacket& NetWorkUtils::Writing() {
    if (!msgSend || !sendOpen_) {
        throw platform::NullObjectError("NetWorkUtils: no message is being built");
    }
    return *msgSend;
}

uint8_t NetWorkUtils::Pop_int8() {
    MsgPacket* p = Reading();
    return p ? p->PopByte() : 0;
}
int16_t NetWorkUtils::Pop_int16() {
    MsgPacket* p = Reading();
    return p ? p->PopShort() : int16_t{0};
}
uint16_t NetWorkUtils::Pop_uint16() {
    MsgPacket* p = Reading();
    return p ? p->PopUShort() : 0;
}
int32_t NetWorkUtils::Pop_int32() {
    MsgPacket* p = Reading();
    return p ? p->PopInt() : 0;
}
int64_t NetWorkUtils::Pop_int64() {
    MsgPacket* p = Reading();
    return p ? p->PopInt64() : 0;
}
Text NetWorkUtils::Pop_string() {
    MsgPacket* p = Reading();
    return p ? p->PopString() : Text();
}

void NetWorkUtils::Push_int8(uint8_t data) {
    Writing().PushByte(data);
}
void NetWorkUtils::Push_int16(int16_t data) {
    Writing().PushShort(data);
}
void NetWorkUtils::Push_uint16(uint16_t data) {
    Writing().PushUShort(data);
}
void NetWorkUtils::Push_int32(int32_t data) {
    Writing().PushInt(data);
}
void NetWorkUtils::Push_int64(int64_t data) {
    Writing().PushInt64(data);
}
void NetWorkUtils::Push_string(const Text& data) {
    Writing().PushString(data);
}

// Starting again before SendMsg abandons the unsent message, as msgSend then names the new packet.
void NetWorkUtils::Start(NetControl& control, int32_t msgId) {
    std::shared_ptr<MsgPacket> packet = control.pPacketMgr.GetMsgPacket(MsgDef::Default);
    msgSend = packet;
    sendOpen_ = true;
    // Splits the id again: 196613 gives category 3 and id 5. The category keeps 8 bits, and ids
    // from 32768 up become negative, 40000 being passed as -25536.
    packet->PushBegin(static_cast<uint8_t>(msgId >> 16), static_cast<int16_t>(msgId & 0xFFFF));
}

void NetWorkUtils::CreateMsg(int32_t msgId) {
    if (NetManager::Instance == nullptr) {
        throw platform::NullObjectError("CreateMsg: there is no NetManager");
    }
    Start(NetManager::Instance->GetLiveNetControl(), msgId);
}

void NetWorkUtils::CreateLocalMsg(int32_t msgId) {
    if (NetManager::Instance == nullptr) {
        throw platform::NullObjectError("CreateLocalMsg: there is no NetManager");
    }
    Start(NetManager::Instance->local, msgId);
}

void NetWorkUtils::SendMsg() {
    if (!msgSend || !sendOpen_) {
        return;  // nothing built since the last send: the packet is back in its pool
    }
    // Closed before the send, so a failing or re-entered send cannot send the same packet twice.
    sendOpen_ = false;
    msgSend->SendMessage();
}

std::shared_ptr<MsgPacket> NetWorkUtils::CopyPacket(const MsgPacket& packet) {
    // The plain shared_ptr deletes the copy with its last holder.
    return std::shared_ptr<MsgPacket>(new MsgPacket(packet, 0));
}
