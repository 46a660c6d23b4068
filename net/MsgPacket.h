#pragma once
// `MsgPacket`: one protocol message in memory, a byte buffer that grows by doubling with one
// cursor, the kind of the connection the message belongs to and the header fields of a
// received message. Every frame is built here and every field encoded and decoded here.
//
// Frame: a long header (14 bytes: 0x1B 0x14, check word, length, category, id, length, 0) while
// the connection's switch m_bEncrypt is on, else a short one (6 bytes: 0x2F, category, id,
// length), then the fields; numbers little-endian; a text is an unsigned 16-bit byte count and
// its UTF-8 bytes.
//
// The header form is recorded at PushBegin and used at the send, so a switch that changes
// while a message is built cannot mismatch its header, length, XOR and check word. A frame
// longer than 32767 bytes (its length field is read back as a signed 16-bit value) is refused
// at the send with a console error and not written; the packet still goes back to its pool.
//
// Readers never stop on a short message: beyond the capacity they yield 0 (no text for a
// string) and still advance the cursor.
//
// Threads: a packet is used by one thread at a time. A received packet is filled on the
// receive thread and handed over through the connection's locked queue; IsUsed is atomic
// because the receive pool's scan reads it while the main thread clears packets, and Clear
// sets it last, so a packet is lent again only after its clearing is complete.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "foundation/Text.h"

class NetControl;
class NetWorkUtils;

class MsgPacket {
public:
    // A zeroed buffer of `size` bytes for connection kind `type`, in use. ArgumentError for a
    // negative size.
    MsgPacket(int32_t type, int32_t size);
    virtual ~MsgPacket() = default;
    MsgPacket(const MsgPacket&) = delete;
    MsgPacket& operator=(const MsgPacket&) = delete;

    // The received frame has the long header; set by CopyData.
    bool bEncryptHead = false;
    // Category and id of a received message; set by the per-frame service.
    uint8_t msgCate = 0;
    int16_t msgID = 0;
    // Handed out by its pool. A packet is made in use.
    std::atomic<bool> IsUsed{true};

    // The capacity (not the length of the message it holds).
    int32_t Length() const { return static_cast<int32_t>(bufferbytes.size()); }

    // Starts a message: cursor 0, then the header of the form the connection's switch selects
    // now. NullObjectError when there is no NetManager.
    void PushBegin(uint8_t msgCate, int16_t msgID);
    void PushByte(uint8_t val);
    void PushShort(int16_t val);
    void PushUShort(uint16_t val);
    void PushInt(int32_t val);
    void PushInt64(int64_t val);
    void PushFloat(float val);
    // ArgumentError for no text, before anything is written. Ill-formed UTF-8 goes out as
    // U+FFFD.
    void PushString(const clientcore::Text& val);

    // Writes the frame length into the header.
    void UpdateLen();
    // Finishes the message, writes it to its connection and gives the packet back to that
    // connection's send pool. The packet must not be touched afterwards.
    void SendMessage();
    // XORs the body with the connection's key; no key, no change.
    void EncryptMsg();
    // Computes the check word over the header and the body as sent and stores it.
    void CRCMsg();

    // Loads a received frame and puts the cursor on its category byte. IndexError when the
    // packet is smaller than `length`.
    void CopyData(std::span<const uint8_t> bytes, int32_t length, bool bEncryptHead);
    // The number of bytes the last CopyData loaded: a received packet's frame length, which the
    // received queue's byte bound counts (the capacity may be larger).
    int32_t CopiedLength() const { return copiedLength_; }
    // Cursor to the first byte of the body.
    void BeginReadData();

    uint8_t PopByte();
    int16_t PopShort();
    uint16_t PopUShort();
    int32_t PopInt();
    int64_t PopInt64();
    float PopFloat();
    clientcore::Text PopString();

    // Empties the packet (header fields, the bytes below the cursor, the cursor) and frees it
    // for its pool.
    void Clear();
    // Clear's first step alone: empties the packet and keeps it lent, for a holder that gives
    // many packets back at once (MsgPacketPool::GiveBack).
    void Empty();

    // The whole buffer, for inspection.
    std::span<const uint8_t> Bytes() const { return bufferbytes; }
    // The connection kind the packet was made for.
    int32_t NetType() const { return netType; }

protected:
    // An independent copy: own buffer, same bytes, cursor, header fields and flags; no pool.
    MsgPacket(const MsgPacket& other, int /*copy*/);

private:
    friend class NetWorkUtils;
    friend class MsgPacketPool;

    // Reading the cursor grows the buffer (doubling) once it reaches capacity - 1.
    int32_t BufIndex();
    void BufIndex(int32_t value) { nBufIndex = value; }
    // The low `width` bytes of `value`, little-endian, at the cursor. Defined in MsgPacket.cpp,
    // whose pushes are its only callers, as inline so that they take it in.
    inline void PushRaw(uint64_t value, int width);
    // The same byte by byte, each through the cursor read (which may grow the buffer).
    void PushRawByByte(uint64_t value, int width);
    // The cursor for a read of `width` bytes; an IndexError (logged) for a negative cursor.
    int32_t ReadPosition(const char* reader) const;
    NetControl& Control() const;
    bool LongHeader(const NetControl& control) const;
    void WriteAt(int32_t offset, uint16_t value);
    // Clear's second step: the packet is free; the scan's mark is lowered to it.
    void Free();

    int32_t netType;
    std::vector<uint8_t> bufferbytes;
    int32_t nBufIndex = 0;
    int32_t copiedLength_ = 0;
    // The header form written by PushBegin: -1 none yet, 0 short, 1 long.
    int8_t headerForm_ = -1;
    // Set by the pool that made the packet: Clear lowers the pool's "freed" mark to the
    // packet's place in the list, so that the pool's scan can start there (MsgPacketPool.h).
    std::shared_ptr<std::atomic<int32_t>> freedMark_;
    int32_t poolIndex_ = 0;
};
