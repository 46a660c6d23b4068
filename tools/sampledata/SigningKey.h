#pragma once
// An Ed25519 key pair (libsodium) for signing code files. The secret half lives only in this
// object's memory, is wiped when it goes and is never written anywhere: the tool signs in the
// same run in which it makes the pair, and hands out the public half only.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/content/CodeLoaderSignature.h"

namespace sampledata {

class SigningKey {
public:
    // A fresh random pair.
    static SigningKey Generate();
    ~SigningKey();
    SigningKey(SigningKey&& other) noexcept;
    SigningKey& operator=(SigningKey&&) = delete;
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    const platform::CodeSignature::PublicKey& publicKey() const { return public_; }
    // The detached 64-byte signature of `content`.
    std::vector<uint8_t> Sign(std::span<const uint8_t> content) const;

private:
    SigningKey() = default;
    platform::CodeSignature::PublicKey public_{};
    std::array<uint8_t, 64> secret_{};
};

}  // namespace sampledata
