#pragma once
// The key and check word of one client connection on the peer's side. Both come from the
// client's own key holder `CSymmetricEncrypt` and the same key file, so the peer and the client
// agree by construction and the peer checks exactly what the client computes.

#include <cstdint>
#include <memory>
#include <span>

#include "net/CSymmetricEncrypt.h"

namespace testpeer {

class PeerCipher {
public:
    PeerCipher();
    PeerCipher(const PeerCipher&) = delete;
    PeerCipher& operator=(const PeerCipher&) = delete;

    // Takes entry `keyId` of the key table as the key, as the client does on MsgConfirmEncrypt
    // with EncryptID 2. False, and the key unchanged, when the table has no such entry or
    // refuses it.
    bool CreateKey(int32_t keyId);
    bool HasKey() const { return key_->length != 0; }

    // XORs a long frame's body with the key, the key starting over at the body's first byte.
    void XorBody(std::span<uint8_t> body) const;

    // The check word of a long frame as it is on the wire: CRC of the 14 header bytes with the
    // check word's four bytes taken as zero, CRC of the body as sent, merged.
    uint32_t CheckWord(std::span<const uint8_t> frame) const;

private:
    std::unique_ptr<CSymmetricEncrypt> cse_;
    CSymmetricEncrypt::KeyPtr key_;
};

}  // namespace testpeer
