#pragma once
// Signatures of downloaded code: Ed25519 (libsodium), detached. The host sets the trusted
// public key; code whose signature does not verify against it is not loaded. The signing
// side lives in the tool that makes the data (tools/sampledata), never in the client.
//
// Key text: the 32-byte public key as 64 hexadecimal digits, blanks and line ends around it
// allowed. Thread-safe.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

class CodeSignature {
public:
    static constexpr size_t kPublicKeyBytes = 32;
    static constexpr size_t kSignatureBytes = 64;
    using PublicKey = std::array<uint8_t, kPublicKeyBytes>;

    // The trusted key; none until the host sets one.
    static void SetTrustedKey(std::optional<PublicKey> key);
    static std::optional<PublicKey> TrustedKey();

    // Parses a key text; false when it is not 64 hexadecimal digits.
    static bool ParseKey(std::string_view text, PublicKey& key);
    static std::string KeyText(const PublicKey& key);
    // Whether `signature` is a valid signature of `content` by the key's owner.
    static bool Verify(std::span<const uint8_t> content, std::span<const uint8_t> signature,
                       const PublicKey& key);
};

}  // namespace platform
