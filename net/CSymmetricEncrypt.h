#pragma once
// `CSymmetricEncrypt`: the key holder of one connection. It holds the connection's current key,
// the stored table of enciphered keys from which the server picks one, and the tables of the
// check word's CRC-16/MODBUS.
//
// The table, its XXTEA key and the check word's XOR constant come from the key file
// (net/KeyFile.h), loaded once per process; each holder keeps the table it was made with.
//
// Threads: the main thread sets and forgets the key while the connection's receive thread
// deciphers with it. The key is one immutable value (bytes and length together) that is
// replaced as a whole under a small lock, so a reader that takes CurrentKey() once per frame
// deciphers that frame with the whole old key, the whole new key or none. `m_pKey` and
// `m_nKeyLen` read and write that value; each read is its own snapshot.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "net/KeyFile.h"

class CSymmetricEncrypt {
public:
    // A key as a whole. `length` 0 means no key, whatever `bytes` holds. `stream` is the key's
    // first `length` bytes repeated a whole number of times over at least kKeyStreamBytes,
    // made once with the key by MakeKey, so that the body XOR of every frame is a plain XOR of
    // two byte ranges; a state made by hand may leave it empty (the XOR then takes the key
    // itself, one repeat at a time).
    struct KeyState {
        std::vector<uint8_t> bytes;
        uint32_t length = 0;
        std::vector<uint8_t> stream{};
    };
    using KeyPtr = std::shared_ptr<const KeyState>;
    // The key stream covers the longest body of a frame (32767 bytes less the header) at once.
    static constexpr size_t kKeyStreamBytes = 32768;
    // The key of `length` bytes of `bytes`, with its stream when it has a length and that many
    // bytes (otherwise none: the XOR refuses such a key as before).
    static KeyPtr MakeKey(std::vector<uint8_t> bytes, uint32_t length);

private:
    // The current key, replaced whole under the lock. On a cache line of its own: the receive
    // thread takes it while the main thread works on the fields around it.
    class alignas(64) KeySlot {
    public:
        KeyPtr Get() const {
            std::lock_guard lock(mutex_);
            return key_;
        }
        void Set(KeyPtr key) {
            std::lock_guard lock(mutex_);
            key_ = std::move(key);
        }

    private:
        mutable std::mutex mutex_;
        KeyPtr key_ = std::make_shared<const KeyState>();
    };
    KeySlot slot_;

public:
    // The current key's bytes. Assigning new bytes keeps the current length.
    class KeyBytes {
    public:
        explicit KeyBytes(KeySlot& slot) : slot_(slot) {}
        KeyBytes& operator=(std::vector<uint8_t> bytes);
        // A copy of the bytes.
        std::vector<uint8_t> Get() const { return slot_.Get()->bytes; }
        size_t size() const { return slot_.Get()->bytes.size(); }
        bool empty() const { return size() == 0; }
        // IndexError outside the bytes.
        uint8_t operator[](size_t i) const;

    private:
        KeySlot& slot_;
    };
    // The current key's length in bytes; 0 means no key. Assigning keeps the current bytes.
    class KeyLength {
    public:
        explicit KeyLength(KeySlot& slot) : slot_(slot) {}
        KeyLength& operator=(uint32_t length);
        operator uint32_t() const { return slot_.Get()->length; }  // NOLINT: reads as the number

    private:
        KeySlot& slot_;
    };

    KeyBytes m_pKey{slot_};
    KeyLength m_nKeyLen{slot_};

    // Fills the CRC tables and takes the key table of the key file; no key.
    CSymmetricEncrypt();
    CSymmetricEncrypt(const CSymmetricEncrypt&) = delete;
    CSymmetricEncrypt& operator=(const CSymmetricEncrypt&) = delete;

    // Deciphers entry `id` of the stored table and makes it the current key. NotFoundError for
    // an id that the table lacks (the key is unchanged); an entry whose length word is not 13
    // to 16 leaves the key unchanged without a word.
    void createKey(int32_t id);
    // CRC-16/MODBUS of `usLen` bytes of `pucFrame` from `startPos`. IndexError when the range
    // lies outside the bytes.
    uint16_t CalcCRC16(std::span<const uint8_t> pucFrame, int32_t usLen, int32_t startPos) const;
    // The check word for the header CRC `nFirstCRC16` and the body CRC `nSecondCRC2`.
    uint32_t MergeCRC16(uint16_t nFirstCRC16, uint16_t nSecondCRC2) const;

    // The current key as one snapshot; take it once per frame.
    KeyPtr CurrentKey() const { return slot_.Get(); }
    // XORs `body` with the key repeated from its first byte. Nothing happens without a key;
    // IndexError when the key's length exceeds its bytes.
    static void XorBody(const KeyState& key, std::span<uint8_t> body);

private:
    std::vector<uint32_t> xxtea_to_long_array(std::span<const uint8_t> data, uint32_t len,
                                              int32_t include_length, uint32_t& ret_len) const;
    void xxtea_long_decrypt(std::span<uint32_t> v, uint32_t len, std::span<const uint32_t> k) const;
    bool xxtea_to_byte_array(std::span<const uint32_t> data, uint32_t len, int32_t include_length);

    // The key file this holder was made with.
    std::shared_ptr<const KeyTable> keyFile_;
    const uint32_t& nConstExclusiveOr;
    uint8_t aucCRCHi[256]{};
    uint8_t aucCRCLo[256]{};
    const std::string& pDefaultXXTkey;
    [[maybe_unused]] int32_t KeyCount = 601;  // kept for the record; nothing reads it
    const std::map<int32_t, std::string>& tKeys;
};
