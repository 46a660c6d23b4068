#pragma once
// `MsgBuffer`: a 2048-byte packet for the game connection, the field type of catalog messages
// that carry a raw forwarded message. It belongs to the message object that holds it.

#include "net/MsgDef.h"
#include "net/MsgPacket.h"

class MsgBuffer : public MsgPacket {
public:
    MsgBuffer() : MsgPacket(0, MsgDef::Default) {}
};
