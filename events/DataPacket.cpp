#include "events/DataPacket.h"

void PacketTypeData::Clear() {
    boolData = false;
    charData = 0;
    shortData = 0;
    intData = 0;
    uintData = 0;
    longData = 0;
    floatData = 0;
    stringData.clear();
    hasString = false;
    goData = platform::GameObjectRef();
    packetData.reset();
    objectData = Object();
    indexData = 0;
}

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

void DataPacket::Clear() {
    for (int32_t i = 0; i < nNonius_; ++i) {
        mEventData[static_cast<size_t>(i)].Clear();
    }
    nNonius_ = 0;
}

PacketTypeData& DataPacket::GetPacketTypeData() {
    while (mEventData.size() <= static_cast<size_t>(nNonius_)) {
        mEventData.emplace_back();
    }
    return mEventData[static_cast<size_t>(nNonius_)];
}

std::string DataPacket::ToString() const {
    if (nNonius_ == 0) {
        return "Data is null";
    }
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
