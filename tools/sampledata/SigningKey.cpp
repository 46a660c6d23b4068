/*
 * Wraps libsodium's detached signatures around a key pair whose secret has one owner at a time.
 * Generate starts the library before making a pair, and moving or destroying a key wipes the
 * secret left behind.
 */
#include "tools/sampledata/SigningKey.h"

#include <sodium.h>

#include <stdexcept>

namespace sampledata {

static_assert(crypto_sign_PUBLICKEYBYTES == platform::CodeSignature::kPublicKeyBytes);
static_assert(crypto_sign_SECRETKEYBYTES == 64);
static_assert(crypto_sign_BYTES == platform::CodeSignature::kSignatureBytes);

SigningKey SigningKey::Generate() {
    // A repeated start returns 1, so only negative results are failures.
    if (sodium_init() < 0) {
        throw std::runtime_error("the signature library cannot start");
    }
    SigningKey key;
    crypto_sign_keypair(key.public_.data(), key.secret_.data());
    return key;
}

SigningKey::~SigningKey() {
    sodium_memzero(secret_.data(), secret_.size());
}

// The source is wiped after the copy and must not sign again.
SigningKey::SigningKey(SigningKey&& other) noexcept
    : public_(other.public_), secret_(other.secret_) {
    sodium_memzero(other.secret_.data(), other.secret_.size());
}

std::vector<uint8_t> SigningKey::Sign(std::span<const uint8_t> content) const {
    std::vector<uint8_t> signature(crypto_sign_BYTES);
    crypto_sign_detached(signature.data(), nullptr, content.data(), content.size(), secret_.data());
    return signature;
}

}  // namespace sampledata
