/*
 * Reads, writes and tests files and folders, and joins or splits path texts. The file calls
 * convert the UTF-8 path, open a stream and hand a failed one to Fail, which throws. Both writing
 * calls go through WriteBytes and differ in open mode and prefix. The path functions work on the
 * text alone and do not touch the disk.
 */
#include "platform/Files.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/Errors.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The char8_t string makes std::filesystem take the bytes as UTF-8 instead of the platform's
// narrow encoding.
fs::path ToPath(const std::string& path) {
    return fs::path(std::u8string(path.begin(), path.end()));
}

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
    throw IOError(ErrnoText(what + " '" + path + "'"));
}

void WriteBytes(const std::string& path, std::ios::openmode mode, std::string_view prefix,
                std::string_view text) {
    // Cleared so that a value left by an earlier call is not reported as the reason for this
    // failure.
    errno = 0;
    std::ofstream out(ToPath(path), mode | std::ios::binary);
    if (!out) {
        Fail("cannot open file", path);
    }
    out.write(prefix.data(), static_cast<std::streamsize>(prefix.size()));
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Buffered writes can fail late, on a full disk for example. Flushing here lets the test below
    // see it; the destructor would swallow the error.
    out.flush();
    if (!out) {
        Fail("cannot write file", path);
    }
}

size_t LastSeparator(std::string_view path) {
    return path.find_last_of("/\\");
}

}  // namespace

bool File::Exists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(ToPath(path), ec);
}

std::vector<uint8_t> File::ReadAllBytes(const std::string& path) {
    errno = 0;
    std::ifstream in(ToPath(path), std::ios::binary);
    if (!in) {
        Fail("cannot open file", path);
    }
    std::vector<uint8_t> bytes;
    char buffer[64 * 1024];
    // The last block is usually short: read() fails but gcount() is above zero, so its bytes are
    // still kept. A 70000-byte file comes as 65536 and then 4464 bytes.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
    }
    if (in.bad()) {
        Fail("cannot read file", path);
    }
    return bytes;
}

void File::WriteAllText(const std::string& path, std::string_view text, bool byte_order_mark) {
    WriteBytes(path, std::ios::out | std::ios::trunc, byte_order_mark ? "\xEF\xBB\xBF" : "", text);
}

void File::AppendAllText(const std::string& path, std::string_view text) {
    WriteBytes(path, std::ios::out | std::ios::app, "", text);
}

bool Directory::Exists(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(ToPath(path), ec);
}

void Directory::CreateDirectory(const std::string& path) {
    std::error_code ec;
    fs::create_directories(ToPath(path), ec);
    if (ec || !fs::is_directory(ToPath(path))) {
        throw IOError("cannot create folder '" + path +
                      "': " + (ec ? ec.message() : std::string("a file stands in its place")));
    }
}

std::string Path::Combine(std::string_view a, std::string_view b) {
    // An empty first part adds no '/', so "" and "b" give "b", not "/b".
    if (a.empty() || (!b.empty() && (b.front() == '/' || b.front() == '\\'))) {
        return std::string(b);
    }
    if (b.empty()) {
        return std::string(a);
    }
    std::string out(a);
    if (out.back() != '/' && out.back() != '\\') {
        out += '/';
    }
    out += b;
    return out;
}

std::string Path::GetFileName(std::string_view path) {
    const size_t sep = LastSeparator(path);
    return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

std::string Path::GetDirectoryName(std::string_view path) {
    const size_t sep = LastSeparator(path);
    return sep == std::string_view::npos ? std::string() : std::string(path.substr(0, sep));
}

}  // namespace platform
