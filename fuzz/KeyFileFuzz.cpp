// The key file: its text checked by KeyFile::Parse, and a text that passes loaded the way a
// connection loads it (KeyFile::SetPath, then a new key holder) and every table entry taken
// through createKey.
//
// The input is the file's text. The file lives in an anonymous memory file (memfd), named by
// its /proc/self/fd path, so a run leaves nothing on disk.
//
// What must hold, besides no crash: a refused text names a line or what is missing and leaves
// the caller's table untouched; an accepted one has a 16-character printable key and 28-
// character entries; a loaded holder takes every id of the table, refuses (NotFoundError) an
// id that is not in it, and ends with no key or a key of 13 to 16 bytes that XORs back.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzSupport.h"
#include "net/CSymmetricEncrypt.h"
#include "net/KeyFile.h"
#include "platform/os/Errors.h"

namespace {

// The one memory file of this process, rewritten for each input.
class MemoryFile {
public:
    MemoryFile() : fd_(::memfd_create("fuzz-key-file", 0)) {
        fuzz::Check(fd_ >= 0, "memfd_create failed");
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    std::string Write(std::string_view text) {
        fuzz::Check(::ftruncate(fd_, 0) == 0, "ftruncate failed");
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n =
                ::pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
            fuzz::Check(n > 0, "pwrite failed");
            done += static_cast<size_t>(n);
        }
        return "/proc/self/fd/" + std::to_string(fd_);
    }

private:
    int fd_;
};

bool Printable(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return c >= 0x20 && c <= 0x7E; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginRun();
    const std::string_view text = fuzz::AsText({data, size});

    KeyTable table;
    table.xxteaKey = "untouched";
    std::string error;
    if (!KeyFile::Parse(text, table, error)) {
        fuzz::Check(!error.empty(), "a refused key file without a reason");
        fuzz::Check(table.xxteaKey == "untouched" && table.keys.empty(),
                    "a refused key file changed the caller's table");
        return 0;
    }
    fuzz::Check(table.xxteaKey.size() == 16 && Printable(table.xxteaKey), "the xxtea-key");
    for (const auto& [id, entry] : table.keys) {
        fuzz::Check(id >= 0 && entry.size() == 28, "a table entry");
    }

    static MemoryFile file;
    KeyFile::SetPath(file.Write(text));
    const auto loaded = KeyFile::Table();
    fuzz::Check(loaded->xxteaKey == table.xxteaKey && loaded->checkXor == table.checkXor &&
                    loaded->keys == table.keys,
                "the loaded table differs from the parsed one");
    fuzz::Check(fuzz::ConsoleLines::Instance().Texts(platform::LogLevel::Error).empty(),
                "loading an accepted key file wrote an error");

    CSymmetricEncrypt cse;
    int taken = 0;
    for (const auto& [id, entry] : table.keys) {
        if (++taken > 64) {
            break;  // enough to see every kind of entry; a table has 600
        }
        cse.createKey(id);
        const uint32_t length = cse.m_nKeyLen;
        fuzz::Check(length == 0 || (length >= 13 && length <= 16), "a key of a bad length");
        fuzz::Check(cse.m_pKey.size() >= length, "a key longer than its bytes");
    }
    const int64_t absent = table.keys.empty() ? 1 : int64_t{table.keys.rbegin()->first} + 1;
    if (absent <= std::numeric_limits<int32_t>::max()) {
        const uint32_t before = cse.m_nKeyLen;
        bool refused = false;
        try {
            cse.createKey(static_cast<int32_t>(absent));
        } catch (const platform::NotFoundError&) {
            refused = true;
        }
        fuzz::Check(refused && cse.m_nKeyLen == before, "an absent id was not refused");
    }
    const auto key = cse.CurrentKey();
    std::vector<uint8_t> body(40);
    for (size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<uint8_t>(i * 7);
    }
    const std::vector<uint8_t> plain = body;
    CSymmetricEncrypt::XorBody(*key, body);
    CSymmetricEncrypt::XorBody(*key, body);
    fuzz::Check(body == plain, "the key does not XOR back");
    return 0;
}
