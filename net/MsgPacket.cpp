/*
 * Builds, sends and reads frames in one growable byte buffer whose single cursor, nBufIndex,
 * serves both writing and reading. Going out, PushBegin lays down a header with blank length and
 * check word, the pushes append the body in little-endian order, and SendMessage completes the
 * frame and hands it to the connection. Coming in, CopyData takes a whole frame and leaves the
 * cursor at the category, and BeginReadData moves it on to the body for the pops. Writes grow the
 * buffer; a read past its end gives a zero or missing value and still moves the cursor.
 */
#include "net/MsgPacket.h"
#include "net/MsgPacketPool.h"

#include <bit>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/Debuger.h"
#include "foundation/Format.h"
#include "net/MsgDef.h"
#include "net/MsgName.h"
#include "net/NetControl.h"
#include "net/NetManager.h"
#include "net/NetServerType.h"
#include "net/Utf8.h"
#include "platform/os/Console.h"
#include "platform/os/Errors.h"

using clientcore::FormatText;
using clientcore::Text;

namespace {

// Wrapping cursor arithmetic: a cursor driven past the 32-bit range turns negative, as the
// wire rules expect, instead of overflowing.
int32_t Advance(int32_t cursor, int64_t by) {
    // Unsigned addition wraps by definition: 2147483647 advanced by 4 gives -2147483645, which the
    // next ReadPosition rejects.
    return static_cast<int32_t>(static_cast<uint32_t>(cursor) + static_cast<uint32_t>(by));
}

// utf8::IsValid, with the leading ASCII bytes (each a character of its own, always well-formed)
// passed 32, then eight at a time; the rest, from a character's start, is checked by the rule
// itself.
bool IsValidUtf8(std::string_view text) {
    constexpr uint64_t kHighBits = 0x8080808080808080;
    size_t i = 0;
    for (uint64_t words[4]; i + sizeof words <= text.size(); i += sizeof words) {
        std::memcpy(words, text.data() + i, sizeof words);
        if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) != 0) {
            break;
        }
    }
    // A break leaves i at the start of the block that failed, so each loop narrows the last one's
    // result. With the first non-ASCII byte at 45 of a 100-byte text, the loops stop at 32, 40 and
    // 45.
    for (uint64_t word = 0; i + 8 <= text.size(); i += 8) {
        std::memcpy(&word, text.data() + i, 8);
        if ((word & kHighBits) != 0) {
            break;
        }
    }
    while (i < text.size() && static_cast<uint8_t>(text[i]) < 0x80) {
        ++i;
    }
    // Everything before i is ASCII, so i starts a character and the tail can be judged on its own.
    return i == text.size() || utf8::IsValid(text.substr(i));
}

}  // namespace

MsgPacket::MsgPacket(int32_t type, int32_t size) : netType(type) {
    // Tested before the cast to size_t, which would turn -1 into a huge size.
    if (size < 0) {
        throw platform::ArgumentError("MsgPacket: negative size " + std::to_string(size));
    }
    bufferbytes.assign(static_cast<size_t>(size), 0);
}

// Gives the copy its own buffer, with the same cursor and header form. poolIndex_ and freedMark_
// are not taken from the source, so the copy does not inherit its place in a pool.
MsgPacket::MsgPacket(const MsgPacket& other, int /*copy*/)
    : bEncryptHead(other.bEncryptHead),
      msgCate(other.msgCate),
      msgID(other.msgID),
      IsUsed(other.IsUsed.load()),
      netType(other.netType),
      bufferbytes(other.bufferbytes),
      nBufIndex(other.nBufIndex),
      copiedLength_(other.copiedLength_),
      headerForm_(other.headerForm_) {}

// Reading the cursor also makes room for a write: at the last byte the buffer doubles, so 2048
// bytes become 4096 at cursor 2047. One call doubles at most once, an empty buffer never grows and
// a negative cursor comes back unchanged, so a writer must still compare the result with Length().
// Growth can move the bytes; take pointers into bufferbytes only after this call.
int32_t MsgPacket::BufIndex() {
    const auto capacity = static_cast<int64_t>(bufferbytes.size());
    if (nBufIndex < capacity - 1 || capacity == 0) {
        return nBufIndex;
    }
    // Doubling 2^30 bytes gives 2^31, one more than an int32_t cursor can hold.
    if (capacity * 2 > INT32_MAX) {
        throw platform::IndexError("MsgPacket: the buffer cannot grow beyond 2 GiB");
    }
    bufferbytes.resize(static_cast<size_t>(capacity * 2), 0);
    return nBufIndex;
}

NetControl& MsgPacket::Control() const {
    if (NetManager::Instance == nullptr) {
        throw platform::NullObjectError("MsgPacket: there is no NetManager");
    }
    return NetManager::Instance->GetControl(static_cast<NetServerType>(netType));
}

// The form PushBegin recorded wins over the connection's present flag, so a flag that changes
// between building and sending cannot make the length land at the wrong offset. Only a packet
// without a recorded form (-1) follows the flag.
bool MsgPacket::LongHeader(const NetControl& control) const {
    return headerForm_ >= 0 ? headerForm_ == 1 : control.m_bEncrypt.load();
}

// In a 2048-byte buffer, four bytes at cursor 2043 take the direct path (2047 < 2048). At 2044
// they go byte by byte, and the last one, at 2047, doubles the buffer first.
inline void MsgPacket::PushRaw(uint64_t value, int width) {
    // When every byte's cursor stays below capacity - 1, reading the cursor grows nothing:
    // the bytes go in at once, as the byte-by-byte push would put them.
    if (nBufIndex >= 0 && static_cast<int64_t>(nBufIndex) + width < Length()) {
        uint8_t* at = bufferbytes.data() + nBufIndex;
        if constexpr (std::endian::native == std::endian::little) {
            // The value's low `width` bytes are its little-endian encoding.
            switch (width) {
                case 1:
                    *at = static_cast<uint8_t>(value);
                    break;
                case 2:
                    std::memcpy(at, &value, 2);
                    break;
                case 4:
                    std::memcpy(at, &value, 4);
                    break;
                case 8:
                    std::memcpy(at, &value, 8);
                    break;
                default:
                    for (int i = 0; i < width; ++i) {
                        at[i] = static_cast<uint8_t>(value >> (8 * i));
                    }
                    break;
            }
        } else {
            for (int i = 0; i < width; ++i) {
                at[i] = static_cast<uint8_t>(value >> (8 * i));
            }
        }
        nBufIndex += width;
        return;
    }
    PushRawByByte(value, width);
}

void MsgPacket::PushRawByByte(uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        const int32_t at = BufIndex();
        // Catches what BufIndex() does not mend: a negative cursor, an empty buffer, or a cursor
        // still beyond the end after one doubling.
        if (at < 0 || at >= Length()) {
            throw platform::IndexError("MsgPacket: position " + std::to_string(at) +
                                       " lies outside the buffer of " + std::to_string(Length()) +
                                       " bytes");
        }
        bufferbytes[static_cast<size_t>(at)] = static_cast<uint8_t>(value >> (8 * i));
        nBufIndex = at + 1;
    }
}

void MsgPacket::PushBegin(uint8_t cate, int16_t id) {
    BufIndex(0);
    const NetControl& control = Control();
    // Read once, so that the recorded form and the bytes written below agree.
    const bool isLong = control.m_bEncrypt.load();
    headerForm_ = isLong ? 1 : 0;
    if (isLong) {
        PushByte(MsgDef::c_msg_new_header_flag1);
        PushByte(MsgDef::c_msg_new_header_flag2);
        // Bytes 2 to 5 hold the check word. CRCMsg runs over them too, so they must stay 0 until
        // it writes the result.
        PushInt(0);
        // The length at offset 6, repeated at offset 11 after the category (8) and the id (9 and
        // 10). UpdateLen fills in both.
        PushShort(0);
        PushByte(cate);
        PushShort(id);
        PushShort(0);
        PushByte(0);
    } else {
        PushByte(MsgDef::c_msg_header_flag);
        PushByte(cate);
        PushShort(id);
        PushShort(0);
    }
}

void MsgPacket::PushByte(uint8_t val) {
    PushRaw(val, 1);
}
void MsgPacket::PushShort(int16_t val) {
    PushRaw(static_cast<uint16_t>(val), 2);
}
void MsgPacket::PushUShort(uint16_t val) {
    PushRaw(val, 2);
}
void MsgPacket::PushInt(int32_t val) {
    PushRaw(static_cast<uint32_t>(val), 4);
}
void MsgPacket::PushInt64(int64_t val) {
    PushRaw(static_cast<uint64_t>(val), 8);
}
void MsgPacket::PushFloat(float val) {
    PushRaw(std::bit_cast<uint32_t>(val), 4);
}

void MsgPacket::PushString(const Text& val) {
    if (!val) {
        throw platform::ArgumentError("PushString: the text is missing");
    }
    // Malformed text is replaced before the prefix is written, because the prefix counts the bytes
    // that follow, not characters.
    const std::string sanitized = IsValidUtf8(*val) ? std::string() : utf8::Decode(*val);
    const std::string& bytes = sanitized.empty() ? *val : sanitized;
    PushUShort(static_cast<uint16_t>(bytes.size()));
    // The single-byte push's own condition, for the last byte: nothing grows, so one copy.
    if (nBufIndex >= 0 &&
        static_cast<int64_t>(nBufIndex) + static_cast<int64_t>(bytes.size()) < Length()) {
        std::memcpy(bufferbytes.data() + static_cast<size_t>(nBufIndex), bytes.data(),
                    bytes.size());
        nBufIndex = Advance(nBufIndex, static_cast<int64_t>(bytes.size()));
        return;
    }
    for (const char c : bytes) {
        PushRaw(static_cast<uint8_t>(c), 1);
    }
}

// Patches two header bytes in little-endian order without moving the cursor or growing the buffer.
void MsgPacket::WriteAt(int32_t offset, uint16_t value) {
    if (offset < 0 || offset + 2 > Length()) {
        throw platform::IndexError("MsgPacket: the header lies outside the buffer");
    }
    bufferbytes[static_cast<size_t>(offset)] = static_cast<uint8_t>(value);
    bufferbytes[static_cast<size_t>(offset) + 1] = static_cast<uint8_t>(value >> 8);
}

// The cursor is the frame's length, header included, so it must stand at the end of the body when
// this runs.
void MsgPacket::UpdateLen() {
    const int32_t length = BufIndex();
    const auto low = static_cast<uint16_t>(length);
    if (LongHeader(Control())) {
        WriteAt(6, low);
        WriteAt(11, low);
    } else {
        WriteAt(4, low);
    }
}

void MsgPacket::SendMessage() {
    NetControl& control = Control();
    // Whatever happens below, the packet goes back to the connection's send pool.
    struct BackToPool {
        NetControl& control;
        MsgPacket& packet;
        // Runs on the refusal, on normal return and on an exception alike, after the connection's
        // SendMessage has returned. The caller must not use the packet after sending it.
        ~BackToPool() { control.pPacketMgr.PopMsgPacket(packet); }
    } back{control, *this};

    const int32_t length = BufIndex();
    // The length field is read back as signed 16-bit: 40000 would arrive as -25536 and frame
    // nothing.
    if (length > kMaxFrameLength) {
        const bool isLong = LongHeader(control);
        const size_t at = isLong ? 8 : 1;
        const int32_t cate = bufferbytes[at];
        const int32_t id = static_cast<int16_t>(bufferbytes[at + 1] | bufferbytes[at + 2] << 8);
        platform::Console::Error(FormatText(
            "SendMessage refused: the frame {0}:{1} of {2} bytes is longer than 32767 bytes",
            {cate, id, length}));
        return;
    }
    UpdateLen();
    // The order matters: the check word covers the filled-in lengths and the enciphered body, so
    // it is computed last. Without a key the body stays plain, but the check word is still
    // written.
    if (LongHeader(control)) {
        EncryptMsg();
        CRCMsg();
    }
    control.SendMessage(std::span<const uint8_t>(bufferbytes.data(), static_cast<size_t>(length)),
                        length);
}

void MsgPacket::EncryptMsg() {
    const NetControl& control = Control();
    // One key is held for both the length test and the XOR.
    const CSymmetricEncrypt::KeyPtr key = control.pCSE.CurrentKey();
    if (key->length == 0) {
        Debuger::Log("EncryptMsg with no Key");
        return;
    }
    const int32_t n = std::min(BufIndex(), Length());
    if (n <= MsgDef::s_new_msg_head_len) {
        return;
    }
    // The 14 header bytes stay plain, since the receiver needs the length from them before it can
    // decipher. The same XorBody call deciphers in FrameSplitter, so a second pass here would undo
    // the first.
    CSymmetricEncrypt::XorBody(*key,
                               std::span<uint8_t>(bufferbytes)
                                   .subspan(MsgDef::s_new_msg_head_len,
                                            static_cast<size_t>(n) - MsgDef::s_new_msg_head_len));
}

void MsgPacket::CRCMsg() {
    const NetControl& control = Control();
    const int32_t n = BufIndex();
    // CalcCRC16 takes the count before the offset: the header is 14 bytes from 0, the body n - 14
    // bytes from 14.
    const uint16_t header = control.pCSE.CalcCRC16(bufferbytes, MsgDef::s_new_msg_head_len, 0);
    const uint16_t body = control.pCSE.CalcCRC16(bufferbytes, n - MsgDef::s_new_msg_head_len,
                                                 MsgDef::s_new_msg_head_len);
    const uint32_t word = control.pCSE.MergeCRC16(header, body);
    for (int i = 0; i < 4; ++i) {
        bufferbytes[2 + static_cast<size_t>(i)] = static_cast<uint8_t>(word >> (8 * i));
    }
}

// A length of 0 or less copies nothing but still sets the header form and cursor. The packet does
// not grow here; a frame larger than its capacity throws.
void MsgPacket::CopyData(std::span<const uint8_t> bytes, int32_t length, bool encryptHead) {
    bEncryptHead = encryptHead;
    if (length > 0) {
        if (length > Length() || static_cast<size_t>(length) > bytes.size()) {
            throw platform::IndexError("CopyData: the frame is larger than the packet");
        }
        std::memcpy(bufferbytes.data(), bytes.data(), static_cast<size_t>(length));
    }
    copiedLength_ = length > 0 ? length : 0;
    // The category byte's offset, so a PopByte and a PopShort from here yield category and id.
    // BeginReadData must follow before the body is read.
    nBufIndex = encryptHead ? 8 : 1;
}

void MsgPacket::BeginReadData() {
    nBufIndex = bEncryptHead ? MsgDef::s_new_msg_head_len : kShortHeaderLength;
}

// Rejects only a negative cursor. A position past the end is allowed, and the pops answer it with
// a default value.
int32_t MsgPacket::ReadPosition(const char* reader) const {
    if (nBufIndex >= 0) {
        return nBufIndex;
    }
    const std::string message = std::string(reader) + ": the read position " +
                                std::to_string(nBufIndex) + " lies outside the packet";
    Debuger::LogErrorFormat("{0}, msg:{1}, len:{2}, idx:{3}", message,
                            MsgName::Instance().getName(static_cast<Msg>(msgCate), msgID), Length(),
                            nBufIndex);
    throw platform::IndexError(message);
}

namespace {

// The caller must have checked that all the bytes lie inside the buffer.
uint64_t ReadLittleEndian(const std::vector<uint8_t>& buffer, int32_t at, int width) {
    uint64_t value = 0;
    for (int i = 0; i < width; ++i) {
        value |= static_cast<uint64_t>(buffer[static_cast<size_t>(at) + static_cast<size_t>(i)])
                 << (8 * i);
    }
    return value;
}

}  // namespace

uint8_t MsgPacket::PopByte() {
    const int32_t at = ReadPosition("PopByte");
    const uint8_t value = at < Length() ? bufferbytes[static_cast<size_t>(at)] : 0;
    nBufIndex = Advance(at, 1);
    return value;
}

// A value that does not fit whole reads as 0, never as a partial number: PopInt at 2046 of 2048
// bytes gives 0 and moves to 2050. The bound is the buffer's capacity, not the copied frame's
// length, and the sum is 64-bit so that it cannot overflow near the top of the range.
#define CLIENTCORE_POP(Name, Type, Width)                                                   \
    Type MsgPacket::Name() {                                                                \
        const int32_t at = ReadPosition(#Name);                                             \
        Type value{};                                                                       \
        if (static_cast<int64_t>(at) + (Width) <= Length()) {                               \
            value = std::bit_cast<Type>(static_cast<std::make_unsigned_t<decltype(value)>>( \
                ReadLittleEndian(bufferbytes, at, (Width))));                               \
        }                                                                                   \
        nBufIndex = Advance(at, Width);                                                     \
        return value;                                                                       \
    }

CLIENTCORE_POP(PopShort, int16_t, 2)
CLIENTCORE_POP(PopUShort, uint16_t, 2)
CLIENTCORE_POP(PopInt, int32_t, 4)
CLIENTCORE_POP(PopInt64, int64_t, 8)
#undef CLIENTCORE_POP

float MsgPacket::PopFloat() {
    const int32_t at = ReadPosition("PopFloat");
    float value = 0.0f;
    if (static_cast<int64_t>(at) + 4 <= Length()) {
        value = std::bit_cast<float>(static_cast<uint32_t>(ReadLittleEndian(bufferbytes, at, 4)));
    }
    nBufIndex = Advance(at, 4);
    return value;
}

Text MsgPacket::PopString() {
    uint16_t count = 0;
    try {
        count = PopUShort();
    } catch (const std::exception& e) {
        Debuger::LogErrorFormat("{0}, msg:{1}, len:{2}, idx:{3}", e.what(),
                                MsgName::Instance().getName(static_cast<Msg>(msgCate), msgID),
                                Length(), nBufIndex);
        throw;
    }
    // Checked again because reading the prefix may have wrapped the cursor to a negative value.
    const int32_t at = ReadPosition("PopString");
    // Stays missing when the text would run past the buffer, unlike a count of 0 inside it, which
    // is decoded as an empty text. The cursor skips the count in both cases.
    Text value;
    if (static_cast<int64_t>(at) + count <= Length()) {
        value = utf8::Decode(
            std::span<const uint8_t>(bufferbytes).subspan(static_cast<size_t>(at), count));
    }
    nBufIndex = Advance(at, count);
    return value;
}

void MsgPacket::Clear() {
    // Must come before Free: once IsUsed is false, another thread may take the packet.
    Empty();
    Free();
}

void MsgPacket::Empty() {
    bEncryptHead = false;
    msgCate = 0;
    msgID = 0;
    // An empty buffer has to be skipped: BufIndex() never grows it, so the loop below would not
    // end.
    if (Length() > 0) {
        // The cursor is read before the first byte is zeroed, so even a cursor of 0 grows a
        // buffer of one byte: reading it doubles the buffer until it lies below capacity - 1.
        while (static_cast<int64_t>(nBufIndex) >= static_cast<int64_t>(Length()) - 1) {
            BufIndex();
        }
        // The loop has brought the cursor inside the buffer, even after reads that ran past the
        // end, so the fill stays in bounds. A negative cursor clears nothing and is just reset.
        if (nBufIndex > 0) {
            std::memset(bufferbytes.data(), 0, static_cast<size_t>(nBufIndex));
        }
    }
    nBufIndex = 0;
    headerForm_ = -1;
}

void MsgPacket::Free() {
    // Release order makes the clearing visible to a thread that reads the flag with acquire order
    // and then reuses the packet.
    IsUsed.store(false, std::memory_order_release);
    if (freedMark_) {
        MsgPacketPool::LowerFreedMark(*freedMark_, poolIndex_);
    }
}
