#pragma once
// `NetWorkUtils`: how the downloaded logic's scripts build, send and read protocol messages
// without per-message classes. It owns the script id (category << 16 | id), the two id sets
// that route received messages (ToLuaMsgIds: to the script hook; IgnoreCSIds: not to the
// category handlers), the readers of the received message handed to the script hook, the
// writers of the message being built, and the deep copy of a packet. Main thread only.
//
// A pooled packet is valid only while it is built or handled, so:
// - the readers read `msgGet` only while the script hook runs; afterwards (the packet is back
//   in its pool, maybe being filled again) they yield the kind's zero, or no text, and touch
//   nothing;
// - the writers and SendMsg work on `msgSend` only between CreateMsg/CreateLocalMsg and
//   SendMsg; a writer after the send raises NullObjectError as before any CreateMsg, and a
//   second SendMsg sends nothing.

#include <cstdint>
#include <memory>
#include <set>
#include <type_traits>

#include "foundation/Singleton.h"
#include "foundation/Text.h"
#include "net/MsgBuffer.h"
#include "net/MsgPacket.h"
#include "platform/os/Errors.h"

class NetWorkUtils : public Singleton<NetWorkUtils> {
public:
    NetWorkUtils() = default;

    // The received message being handed to the script hook; never cleared.
    static inline std::shared_ptr<MsgPacket> msgGet;
    // The message being built; never cleared.
    static inline std::shared_ptr<MsgPacket> msgSend;

    static int32_t LuaMakeId(int32_t cate, int32_t mid);
    static void AddLuaMsgId(int32_t id);
    static void RemoveLuaMsgId(int32_t id);
    static bool CheckNeedToLua(int32_t id);
    static void AddIgnoreCSMsgId(int32_t id);
    static void RemoveIgnoreCSMsgId(int32_t id);
    static bool CheckNeedIgnoreCS(int32_t id);

    static uint8_t Pop_int8();
    static int16_t Pop_int16();
    static uint16_t Pop_uint16();
    static int32_t Pop_int32();
    static int64_t Pop_int64();
    static clientcore::Text Pop_string();
    static void Push_int8(uint8_t data);
    static void Push_int16(int16_t data);
    static void Push_uint16(uint16_t data);
    static void Push_int32(int32_t data);
    static void Push_int64(int64_t data);
    static void Push_string(const clientcore::Text& data);

    // Starts a message with script id `msgId` on the live connection (the battle connection
    // while it works, else the game connection). NullObjectError without a NetManager.
    static void CreateMsg(int32_t msgId);
    // The same on the game connection in every case.
    static void CreateLocalMsg(int32_t msgId);
    // Sends `msgSend` once.
    static void SendMsg();

    // A copy of a packet that owns its bytes and belongs to no pool; none for none. A
    // MsgBuffer cannot be copied (ArgumentError).
    template <class T>
    requires std::is_base_of_v<MsgPacket, T>
    static std::shared_ptr<T> DeepCopyByBin(const std::shared_ptr<T>& obj) {
        if (!obj) {
            return nullptr;
        }
        if (std::is_base_of_v<MsgBuffer, T> || dynamic_cast<const MsgBuffer*>(obj.get())) {
            throw platform::ArgumentError("DeepCopyByBin: a MsgBuffer cannot be copied");
        }
        return std::static_pointer_cast<T>(CopyPacket(*obj));
    }

    // Makes `packet` the message that the readers read, for the lifetime of the scope (the
    // script hook's call). Scopes nest (a hook may run the connection's service again): when an
    // inner one ends, the outer one's message is msgGet again and is read on where it was left.
    class HookScope {
    public:
        explicit HookScope(const std::shared_ptr<MsgPacket>& packet);
        ~HookScope();
        HookScope(const HookScope&) = delete;
        HookScope& operator=(const HookScope&) = delete;

    private:
        // The enclosing scope's message, or none outside a hook.
        std::shared_ptr<MsgPacket> outer_;
        MsgPacket* outerReading_;
    };

private:
    static std::shared_ptr<MsgPacket> CopyPacket(const MsgPacket& packet);
    // The message the readers may read, or nullptr.
    static MsgPacket* Reading();
    // The message the writers may write; NullObjectError when there is none.
    static MsgPacket& Writing();
    static void Start(class NetControl& control, int32_t msgId);

    static inline std::set<int32_t> ToLuaMsgIds;
    static inline std::set<int32_t> IgnoreCSIds;
    static inline MsgPacket* reading_ = nullptr;
    static inline bool sendOpen_ = false;
};
