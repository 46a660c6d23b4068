/*
 * Turns the key file's text into a checked table and keeps one loaded copy for the process. Table
 * loads lazily: it calls Load, which reads the bytes under a size limit and passes them to Parse,
 * and stores the result until SetPath drops it. Parse reports a fault through its return value and
 * error text, and Load turns that or a read failure into a console line and an empty table. The
 * path and the cached table share one mutex.
 */
#include "net/KeyFile.h"

#include <mutex>
#include <vector>

#include "net/Base64.h"
#include "platform/content/InputLimits.h"
#include "platform/os/Console.h"
#include "platform/os/Files.h"

namespace {

std::mutex gLock;
std::string gPath;
// Null means not loaded since the last SetPath. A failed load is stored as a non-null empty table,
// so the file is not read again until the path is set anew.
std::shared_ptr<const KeyTable> gTable;

// Writes out only on success. The text "0x1F" gives 1 * 16 + 15 = 31, while a bare "0x" is too
// short for the prefix test and fails as decimal at the 'x'.
bool ParseUnsigned32(std::string_view text, uint32_t& out) {
    uint64_t value = 0;
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Ten digits, even hexadecimal ones, stay below 2^40, so the 64-bit sum cannot overflow before
    // the range test at the end.
    if (text.empty() || text.size() > 10) {
        return false;
    }
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        if (digit < 0) {
            return false;
        }
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    if (value > 0xFFFFFFFFull) {
        return false;
    }
    out = static_cast<uint32_t>(value);
    return true;
}

// Takes digits only, so a sign is refused. Leading zeros pass: "007" and "7" give the same id.
bool ParseId(std::string_view text, int32_t& out) {
    if (text.empty() || text.size() > 10) {
        return false;
    }
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    if (value > INT32_MAX) {
        return false;
    }
    out = static_cast<int32_t>(value);
    return true;
}

}  // namespace

void KeyFile::SetPath(std::string path) {
    std::lock_guard lock(gLock);
    gPath = std::move(path);
    // Callers that already hold the old table keep it alive through their own shared pointer.
    gTable.reset();
}

std::string KeyFile::Path() {
    std::lock_guard lock(gLock);
    return gPath;
}

std::shared_ptr<const KeyTable> KeyFile::Table() {
    std::lock_guard lock(gLock);
    if (!gTable) {
        // Loading under the lock gives concurrent first callers a single load. Load must therefore
        // not call Path or Table, because the mutex is not recursive.
        gTable = std::make_shared<const KeyTable>(gPath.empty() ? KeyTable{} : Load(gPath));
    }
    return gTable;
}

KeyTable KeyFile::Load(const std::string& path) {
    std::string text;
    try {
        const std::vector<uint8_t> bytes =
            platform::File::ReadBytes(path, platform::InputLimits::keyFileBytes);
        text.assign(bytes.begin(), bytes.end());
    } catch (const std::exception& e) {
        platform::Console::Error("Key file " + path + ": cannot be read: " + e.what());
        return {};
    }
    KeyTable table;
    std::string error;
    if (!Parse(text, table, error)) {
        platform::Console::Error("Key file " + path + ": " + error);
        return {};
    }
    return table;
}

// Collects into a local table and moves it out only at the end, so a failure leaves the caller's
// table untouched.
bool KeyFile::Parse(std::string_view text, KeyTable& table, std::string& error) {
    KeyTable parsed;
    bool haveKey = false;
    bool haveXor = false;
    // A UTF-8 byte order mark would otherwise become part of the first line's name or hide its
    // '#'.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    int lineNumber = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        auto fail = [&](const std::string& reason) {
            error = "line " + std::to_string(lineNumber) + ": " + reason;
            return false;
        };
        // Only the first bar separates, so the xxtea-key itself may contain '|'.
        const size_t bar = line.find('|');
        if (bar == std::string_view::npos) {
            return fail("expected <name>|<value>");
        }
        const std::string_view name = line.substr(0, bar);
        const std::string_view value = line.substr(bar + 1);
        if (name == "xxtea-key") {
            if (haveKey) {
                return fail("a second xxtea-key");
            }
            if (value.size() != 16) {
                return fail("the xxtea-key must be 16 ASCII characters");
            }
            for (const char c : value) {
                if (c < 0x20 || c > 0x7E) {
                    return fail("the xxtea-key must be 16 ASCII characters");
                }
            }
            parsed.xxteaKey = std::string(value);
            haveKey = true;
        } else if (name == "check-xor") {
            if (haveXor) {
                return fail("a second check-xor");
            }
            if (!ParseUnsigned32(value, parsed.checkXor)) {
                return fail("the check-xor must be an unsigned 32-bit number");
            }
            haveXor = true;
        } else {
            int32_t id = 0;
            if (!ParseId(name, id)) {
                return fail("expected xxtea-key, check-xor or a table id");
            }
            const auto bytes = base64::Decode(value);
            // 28 base64 characters stand for 21 bytes, or 20 with one padding character. The
            // decoded bytes serve this check alone; the table stores the text.
            if (value.size() != 28 || !bytes || bytes->size() != 20) {
                return fail("the entry must be 28 characters of base64 holding 20 bytes");
            }
            // emplace does not overwrite, so its false result reveals a repeated id, including "7"
            // after "07".
            if (!parsed.keys.emplace(id, std::string(value)).second) {
                return fail("table id " + std::to_string(id) + " appears twice");
            }
        }
    }
    if (!haveKey) {
        error = "no xxtea-key line";
        return false;
    }
    // A flag is needed because 0 is a valid check-xor and cannot signal absence.
    if (!haveXor) {
        error = "no check-xor line";
        return false;
    }
    table = std::move(parsed);
    return true;
}
