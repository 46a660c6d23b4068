/*
 * Holds one optional public key for the process behind a mutex, converts keys to and from
 * hexadecimal text, and checks detached signatures with libsodium. Verify does not read the stored
 * key: the caller fetches it with TrustedKey and passes it in.
 */
#include "platform/content/CodeLoaderSignature.h"

#include <sodium.h>

#include <mutex>

#include "platform/os/Errors.h"

namespace platform {
namespace {

std::mutex& KeyMutex() {
    static std::mutex m;
    return m;
}

std::optional<CodeSignature::PublicKey>& KeySlot() {
    static std::optional<CodeSignature::PublicKey> key;
    return key;
}

void InitSodium() {
    // sodium_init returns 1 when the library is already running, so only a negative result is a
    // failure. The outcome is kept: after a failure each later call throws as well.
    static const bool ready = sodium_init() >= 0;
    if (!ready) {
        throw InvalidOperationError("the signature library cannot start");
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

void CodeSignature::SetTrustedKey(std::optional<PublicKey> key) {
    std::lock_guard lock(KeyMutex());
    KeySlot() = key;
}

std::optional<CodeSignature::PublicKey> CodeSignature::TrustedKey() {
    std::lock_guard lock(KeyMutex());
    return KeySlot();
}

bool CodeSignature::ParseKey(std::string_view text, PublicKey& key) {
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return false;
    }
    text = text.substr(first, last - first + 1);
    if (text.size() != 2 * kPublicKeyBytes) {
        return false;
    }
    // Filled apart from `key`, so the caller's key stays unchanged when a later digit turns out to
    // be bad.
    PublicKey parsed{};
    for (size_t i = 0; i < kPublicKeyBytes; ++i) {
        const int high = HexDigit(text[2 * i]);
        const int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        // For "3f", high is 3 and low is 15: 48 | 15 gives 63.
        parsed[i] = static_cast<uint8_t>(high << 4 | low);
    }
    key = parsed;
    return true;
}

std::string CodeSignature::KeyText(const PublicKey& key) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t b : key) {
        text += kHex[b >> 4];
        text += kHex[b & 0x0F];
    }
    return text;
}

bool CodeSignature::Verify(std::span<const uint8_t> content, std::span<const uint8_t> signature,
                           const PublicKey& key) {
    InitSodium();
    // libsodium takes no signature length and reads 64 bytes from the pointer, so a shorter span
    // must be turned away first.
    if (signature.size() != kSignatureBytes) {
        return false;
    }
    return crypto_sign_verify_detached(signature.data(), content.data(), content.size(),
                                       key.data()) == 0;
}

}  // namespace platform
