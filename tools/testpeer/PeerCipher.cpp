/*
 * Holds one connection's key, which CreateKey replaces and XorBody applies, and computes check
 * words over bytes that are already enciphered, without reading key_.
 */
#include "tools/testpeer/PeerCipher.h"

#include <algorithm>
#include <array>

#include "platform/os/Errors.h"
#include "tools/testpeer/FrameCodec.h"

namespace testpeer {

// cse_ is declared before key_ in the class and must stay so, as key_ is initialized from it.
PeerCipher::PeerCipher() : cse_(std::make_unique<CSymmetricEncrypt>()), key_(cse_->CurrentKey()) {}

bool PeerCipher::CreateKey(int32_t keyId) {
    const auto before = cse_->CurrentKey();
    try {
        cse_->createKey(keyId);
    } catch (const platform::NotFoundError&) {
        return false;
    }
    // A refused entry leaves the holder's key as it was, the same value.
    const auto after = cse_->CurrentKey();
    if (after == before || after->length == 0) {
        return false;
    }
    key_ = after;
    return true;
}

void PeerCipher::XorBody(std::span<uint8_t> body) const {
    CSymmetricEncrypt::XorBody(*key_, body);
}

// The frame must hold at least the 14 header bytes: a 20-byte frame gives bodyLength 6, read from
// offset 14. The zeroed header is a copy, so the caller's bytes stay as they are.
uint32_t PeerCipher::CheckWord(std::span<const uint8_t> frame) const {
    std::array<uint8_t, kLongHeaderSize> header{};
    std::copy_n(frame.begin(), kLongHeaderSize, header.begin());
    std::fill_n(header.begin() + 2, 4, uint8_t{0});
    const auto bodyLength = static_cast<int32_t>(frame.size() - kLongHeaderSize);
    const uint16_t headerCrc = cse_->CalcCRC16(header, static_cast<int32_t>(kLongHeaderSize), 0);
    const uint16_t bodyCrc =
        cse_->CalcCRC16(frame, bodyLength, static_cast<int32_t>(kLongHeaderSize));
    return cse_->MergeCRC16(headerCrc, bodyCrc);
}

}  // namespace testpeer
