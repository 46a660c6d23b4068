#pragma once
// The key file: the stored key table of every connection, the key under which its entries are
// enciphered and the constant XORed into every check word. These are deployment data that must
// match the server's, so they live in a file whose path the host sets (the `client` option
// --key-file, or KeyFile::SetPath) instead of in the code.
//
// Format: UTF-8 text, one entry per line; empty lines and lines starting with '#' are ignored.
//     xxtea-key|<16 ASCII characters>
//     check-xor|<unsigned 32-bit number, decimal or 0x-hex>
//     <id>|<28-character base64 text of 20 bytes>      one line per table id
// A file that cannot be read or holds a malformed line gives one console error naming the file
// (and the line) and yields an empty table, so every key request then fails as not found.
//
// The table is loaded once per process, at the first use after the path was set, and shared by
// every connection; it never changes once loaded. Thread-safe.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

struct KeyTable {
    // The 16-character key of the table's XXTEA cipher; empty in an empty table.
    std::string xxteaKey;
    // XORed into every check word.
    uint32_t checkXor = 0;
    // Table id to the base64 text of the enciphered key.
    std::map<int32_t, std::string> keys;
};

class KeyFile {
public:
    // Sets the file for this process; a table loaded from an earlier path is forgotten, and
    // connections made from now on use the new file.
    static void SetPath(std::string path);
    static std::string Path();
    // The table of the file set by SetPath, loaded at the first call; an empty table when no
    // path is set.
    static std::shared_ptr<const KeyTable> Table();

    // Reads and checks one file; a bad one gives the console error and an empty table.
    static KeyTable Load(const std::string& path);
    // Checks a file's text; on a malformed text returns false with the reason in `error`.
    static bool Parse(std::string_view text, KeyTable& table, std::string& error);
};
