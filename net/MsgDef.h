#pragma once
// `MsgDef`: the wire constants of a frame. The operations use the values directly.

#include <cstdint>

enum MsgDef : int32_t {
    c_msg_header_flag = 47,       // first byte of the short header (0x2F)
    c_msg_new_header_flag1 = 27,  // first byte of the long header (0x1B)
    c_msg_new_header_flag2 = 20,  // second byte of the long header (0x14)
    s_new_msg_head_len = 14,      // length of the long header
    MAX = 65535,                  // size of a connection's receive buffer
    Default = 2048,               // capacity of the packets taken for sending, and of a MsgBuffer
};

// Length of the short header. The long one is s_new_msg_head_len.
inline constexpr int32_t kShortHeaderLength = 6;
// A frame's length field is read back as a signed 16-bit value, so no frame may be longer.
inline constexpr int32_t kMaxFrameLength = 32767;
