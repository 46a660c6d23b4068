#pragma once
// The payload of the script event bus: an ordered list of typed value slots with a write
// cursor. Setters append at the cursor and return the packet, so calls chain
// (`SetInt(3).SetString(name)`); getters read by position and give the kind's default outside
// the slot list. Packets are pooled: clearing resets the written slots and keeps them, so a
// warm packet fills and clears without allocating.
//
// A packet has no lock: one thread fills and reads it at a time.
//
// Packets may hold packets, to any depth and even in a cycle (a packet holding itself, directly
// or through others). The text form stays finite: a packet met again while its own text is being
// written reads "(cycle)", and a packet nested more than kMaxTextDepth levels deep reads "...".
// Releasing a packet releases the packets it was the last holder of one after another, not
// nested in one another, so a long chain cannot exhaust the stack.

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/Object.h"
#include "foundation/Text.h"
#include "platform/engine/GameObjectRef.h"

class DataPacket;
using DataPacketRef = std::shared_ptr<DataPacket>;

// One value slot. It does not record which kind was written: unwritten fields hold defaults.
class PacketTypeData {
public:
    PacketTypeData() = default;

    // Back to the defaults; the text's buffer is kept. Inline: the pool clears every send.
    void Clear() {
        boolData = false;
        charData = 0;
        shortData = 0;
        intData = 0;
        uintData = 0;
        longData = 0;
        floatData = 0;
        if (hasString || !stringData.empty()) {
            stringData.clear();
            hasString = false;
        }
        goData = platform::GameObjectRef();  // an empty handle: no count to release
        packetData.reset();
        if (objectData.HasValue()) {
            objectData = clientcore::Object();
        }
        indexData = 0;
    }

    void SetChar(char16_t d) { charData = d; }
    void SetShort(int16_t d) { shortData = d; }
    void SetInt(int32_t d) { intData = d; }
    void SetUInt(uint32_t d) { uintData = d; }
    void SetLong(int64_t d) { longData = d; }
    void SetFloat(float d) { floatData = d; }
    void SetString(const clientcore::Text& d);
    void SetBool(bool d) { boolData = d; }
    void SetGameObject(platform::GameObjectRef g) { goData = std::move(g); }
    void SetDataPacket(DataPacketRef d) { packetData = std::move(d); }
    void SetDataPacketIndex(int32_t d) { indexData = d; }
    void SetObject(clientcore::Object d) { objectData = std::move(d); }

    char16_t GetChar() const { return charData; }
    int16_t GetShort() const { return shortData; }
    int32_t GetInt() const { return intData; }
    uint32_t GetUInt() const { return uintData; }
    int64_t GetLong() const { return longData; }
    float GetFloat() const { return floatData; }
    clientcore::Text GetString() const {
        return hasString ? clientcore::Text(stringData) : clientcore::Text();
    }
    bool GetBool() const { return boolData; }
    platform::GameObjectRef GetGameObject() const { return goData; }
    DataPacketRef GetDataPacket() const { return packetData; }
    clientcore::Object GetObject() const { return objectData; }
    int32_t GetDataPacketIndex() const { return indexData; }

    // The first field holding a value gives the text; "null" when none does.
    std::string ToString() const;

private:
    friend class DataPacket;  // takes nested packets out on release

    bool boolData = false;
    char16_t charData = 0;
    int16_t shortData = 0;
    int32_t intData = 0;
    uint32_t uintData = 0;
    int64_t longData = 0;
    float floatData = 0;
    // The text and whether one is present; the buffer is kept across clears for reuse.
    std::string stringData;
    bool hasString = false;
    platform::GameObjectRef goData;
    DataPacketRef packetData;
    clientcore::Object objectData;
    int32_t indexData = 0;
};

class DataPacket {
public:
    // Packets written in full along one nesting path of a text; deeper ones read "...".
    static constexpr int32_t kMaxTextDepth = 64;

    DataPacket() = default;
    DataPacket(const DataPacket&) = default;
    DataPacket(DataPacket&&) = default;
    DataPacket& operator=(const DataPacket&) = default;
    DataPacket& operator=(DataPacket&&) = default;
    ~DataPacket();

    // The number of slots: the most values the packet has held at once.
    int32_t Count() const { return static_cast<int32_t>(mEventData.size()); }
    // The write cursor: values written since the packet was made or last cleared.
    int32_t nNonius() const { return nNonius_; }

    // Resets the slots written since the last clear; the slots stay for reuse.
    void Clear() {
        for (int32_t i = 0; i < nNonius_; ++i) {
            mEventData[static_cast<size_t>(i)].Clear();
        }
        nNonius_ = 0;
    }

    DataPacket& SetChar(char16_t data) { return Append<&PacketTypeData::SetChar>(data); }
    DataPacket& SetShort(int16_t data) { return Append<&PacketTypeData::SetShort>(data); }
    DataPacket& SetInt(int32_t data) { return Append<&PacketTypeData::SetInt>(data); }
    DataPacket& SetUInt(uint32_t data) { return Append<&PacketTypeData::SetUInt>(data); }
    DataPacket& SetFloat(float data) { return Append<&PacketTypeData::SetFloat>(data); }
    DataPacket& SetLong(int64_t data) { return Append<&PacketTypeData::SetLong>(data); }
    DataPacket& SetString(const clientcore::Text& data) {
        return Append<&PacketTypeData::SetString>(data);
    }
    DataPacket& SetBool(bool data) { return Append<&PacketTypeData::SetBool>(data); }
    DataPacket& SetGo(platform::GameObjectRef data) {
        return Append<&PacketTypeData::SetGameObject>(std::move(data));
    }
    DataPacket& SetPacket(DataPacketRef data) {
        return Append<&PacketTypeData::SetDataPacket>(std::move(data));
    }
    DataPacket& SetObject(clientcore::Object data) {
        return Append<&PacketTypeData::SetObject>(std::move(data));
    }
    DataPacket& SetPacketIndex(int32_t data) {
        return Append<&PacketTypeData::SetDataPacketIndex>(data);
    }

    char16_t GetChar(int16_t idx) const { return Read<&PacketTypeData::GetChar>(idx); }
    int16_t GetShort(int16_t idx) const { return Read<&PacketTypeData::GetShort>(idx); }
    int32_t GetInt(int16_t idx) const { return Read<&PacketTypeData::GetInt>(idx); }
    uint32_t GetUInt(int16_t idx) const { return Read<&PacketTypeData::GetUInt>(idx); }
    float GetFloat(int16_t idx) const { return Read<&PacketTypeData::GetFloat>(idx); }
    int64_t GetLong(int16_t idx) const { return Read<&PacketTypeData::GetLong>(idx); }
    clientcore::Text GetString(int16_t idx) const { return Read<&PacketTypeData::GetString>(idx); }
    bool GetBool(int16_t idx) const { return Read<&PacketTypeData::GetBool>(idx); }
    platform::GameObjectRef GetGo(int16_t idx) const {
        return Read<&PacketTypeData::GetGameObject>(idx);
    }
    DataPacketRef GetPacket(int16_t idx) const { return Read<&PacketTypeData::GetDataPacket>(idx); }
    clientcore::Object GetObject(int16_t idx) const {
        return Read<&PacketTypeData::GetObject>(idx);
    }
    int32_t GetPacketIndex(int16_t idx) const {
        return Read<&PacketTypeData::GetDataPacketIndex>(idx);
    }

    // "Data is null" when empty, else "0:<slot> 1:<slot> ...". A packet whose text is already
    // being written reads "(cycle)"; one nested beyond kMaxTextDepth reads "...".
    std::string ToString() const;

    // A packet that exists is true; a missing reference (a null DataPacketRef) is false.
    explicit operator bool() const { return true; }

    int32_t useCnt = 0;

private:
    // The slot at the cursor; a packet that has held this many values already has it.
    PacketTypeData& GetPacketTypeData() {
        if (static_cast<size_t>(nNonius_) < mEventData.size()) [[likely]] {
            return mEventData[static_cast<size_t>(nNonius_)];
        }
        return AddSlots();
    }
    // Adds slots up to the cursor's and gives that slot.
    PacketTypeData& AddSlots();
    // Moves the packets held by the slots to the end of `into`.
    void TakeNestedPackets(std::vector<DataPacketRef>& into);

    // Append: store the value in the slot at the cursor, then move the cursor on.
    template <auto SlotSetter, class T>
    DataPacket& Append(T&& value) {
        (GetPacketTypeData().*SlotSetter)(std::forward<T>(value));
        ++nNonius_;
        return *this;
    }
    // Read: the slot's field, or the kind's default outside the slot list.
    template <auto SlotGetter>
    std::invoke_result_t<decltype(SlotGetter), const PacketTypeData&> Read(int16_t idx) const {
        using Value = std::invoke_result_t<decltype(SlotGetter), const PacketTypeData&>;
        return idx >= 0 && idx < Count() ? (mEventData[static_cast<size_t>(idx)].*SlotGetter)()
                                         : Value{};
    }

    std::vector<PacketTypeData> mEventData;
    int32_t nNonius_ = 0;
};

// Text form of a packet reference for `Object` and the logger: "null" when missing.
std::string ToText(const DataPacketRef& packet);
