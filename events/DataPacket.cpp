#include "events/DataPacket.h"

#include <algorithm>

using clientcore::Object;
using clientcore::Text;

namespace {

// The packets whose texts this thread is writing, outermost first. A fixed array: it bounds the
// depth and needs no allocation.
thread_local const DataPacket* tWriting[DataPacket::kMaxTextDepth];
thread_local int32_t tWritingCount = 0;

// Records a packet as being written for the lifetime of the scope.
class WritingScope {
public:
    explicit WritingScope(const DataPacket* packet) { tWriting[tWritingCount++] = packet; }
    ~WritingScope() { --tWritingCount; }
    WritingScope(const WritingScope&) = delete;
    WritingScope& operator=(const WritingScope&) = delete;
};

}  // namespace

void PacketTypeData::SetString(const Text& d) {
    hasString = d.has_value();
    if (d) {
        stringData.assign(*d);
    } else {
        stringData.clear();
    }
}

std::string PacketTypeData::ToString() const {
    if (boolData) {
        return "True";
    }
    if (charData != 0) {
        return Object(charData).ToString();
    }
    if (shortData != 0) {
        return std::to_string(shortData);
    }
    if (intData != 0) {
        return std::to_string(intData);
    }
    if (uintData != 0) {
        return std::to_string(uintData);
    }
    if (longData != 0) {
        return std::to_string(longData);
    }
    if (floatData != 0) {
        return Object(floatData).ToString();
    }
    if (hasString) {
        return stringData;
    }
    if (goData.Exists()) {
        return ToText(goData);
    }
    if (packetData) {
        return packetData->ToString();
    }
    if (objectData.HasValue()) {
        return objectData.ToString();
    }
    return "null";
}

DataPacket::~DataPacket() {
    // A nested packet whose last holder this is would otherwise be destroyed inside this
    // destructor, its own nested packets inside that, and so on down the chain. Instead the
    // packets are let go here one at a time, each emptied of its nested packets first.
    std::vector<DataPacketRef> pending;  // allocates only when a nested packet is found
    TakeNestedPackets(pending);
    while (!pending.empty()) {
        DataPacketRef packet = std::move(pending.back());
        pending.pop_back();
        // A packet still held elsewhere keeps its contents; it is not released here.
        if (packet.use_count() == 1) {
            packet->TakeNestedPackets(pending);
        }
    }
}

void DataPacket::TakeNestedPackets(std::vector<DataPacketRef>& into) {
    for (PacketTypeData& slot : mEventData) {
        if (slot.packetData) {
            into.push_back(std::move(slot.packetData));
        }
    }
}

PacketTypeData& DataPacket::AddSlots() {
    while (mEventData.size() <= static_cast<size_t>(nNonius_)) {
        mEventData.emplace_back();
    }
    return mEventData[static_cast<size_t>(nNonius_)];
}

std::string DataPacket::ToString() const {
    if (nNonius_ == 0) {
        return "Data is null";
    }
    const DataPacket** const writingEnd = tWriting + tWritingCount;
    if (std::find(tWriting, writingEnd, this) != writingEnd) {
        return "(cycle)";
    }
    if (tWritingCount == kMaxTextDepth) {
        return "...";
    }
    const WritingScope writing(this);
    std::string out;
    for (int32_t i = 0; i < nNonius_; ++i) {
        if (i > 0) {
            out += ' ';
        }
        out += std::to_string(i);
        out += ':';
        out += mEventData[static_cast<size_t>(i)].ToString();
    }
    return out;
}

std::string ToText(const DataPacketRef& packet) {
    return packet ? packet->ToString() : "null";
}
