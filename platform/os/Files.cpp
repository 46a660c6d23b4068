/*
 * Reads and writes whole files, makes folders, and joins or splits path texts by their characters
 * alone. On POSIX, reading and writing share one open routine that refuses anything but a regular
 * file and returns an owning descriptor; on Windows, standard streams do the work after a look at
 * the path. File errors leave through small throwing helpers that read errno when called, so
 * nothing that could change errno belongs between a failing call and its helper. No state is kept
 * between calls.
 */
#include "platform/os/Files.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/os/Errors.h"

#ifdef _WIN32
#include <fstream>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr size_t kChunk = size_t{64} * 1024;

// Going through u8string makes the path library read the bytes as UTF-8; on Windows a plain narrow
// string would be read in the system's code page.
fs::path ToPath(const std::string& path) {
    return fs::path(std::u8string(path.begin(), path.end()));
}

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
    throw IOError(ErrnoText(what + " '" + path + "'"));
}

[[noreturn]] void FailNotRegular(const std::string& path) {
    throw IOError("cannot open file '" + path + "': not a regular file");
}

[[noreturn]] void FailLimit(const std::string& path, size_t limit) {
    throw InputLimitError("the file '" + path + "'", limit);
}

#ifndef _WIN32

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    // The source is left at -1, so its destructor does not close the descriptor that now belongs
    // to the new object.
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Opens a regular file. The look before the open gives the clear error for what stands there
// today; opening without blocking and checking the opened file closes the gap in which a FIFO
// could take the file's place (an open of a FIFO would wait for its other end).
FileDescriptor OpenRegular(const std::string& path, int flags, struct stat& info) {
    if (File::IsNonRegular(path)) {
        FailNotRegular(path);
    }
    errno = 0;
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        Fail("cannot open file", path);
    }
    // Owned before the checks below, so a throw from any of them closes the descriptor.
    FileDescriptor file(fd);
    if (::fstat(fd, &info) != 0) {
        Fail("cannot open file", path);
    }
    if (!S_ISREG(info.st_mode)) {
        FailNotRegular(path);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return file;
}

// `mode` is O_TRUNC or O_APPEND, added to the create flag. The prefix goes out before the text,
// and an empty part writes nothing. A failure midway leaves the bytes already written in the file.
void WriteBytes(const std::string& path, int mode, std::string_view prefix, std::string_view text) {
    struct stat info {};
    const FileDescriptor file = OpenRegular(path, O_WRONLY | O_CREAT | mode, info);
    for (std::string_view part : {prefix, text}) {
        while (!part.empty()) {
            const ssize_t n = ::write(file.get(), part.data(), part.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // A result of zero for a non-empty part counts as a failure too; otherwise the loop
            // could spin without progress.
            if (n <= 0) {
                Fail("cannot write file", path);
            }
            // A write may take fewer bytes than asked: if 60 of 100 are taken, the next round
            // offers the remaining 40.
            part.remove_prefix(static_cast<size_t>(n));
        }
    }
}

#else

void WriteBytes(const std::string& path, std::ios::openmode mode, std::string_view prefix,
                std::string_view text) {
    if (File::IsNonRegular(path)) {
        FailNotRegular(path);
    }
    // A stream need not set errno, so it is cleared to keep an older call's error out of the
    // message.
    errno = 0;
    std::ofstream out(ToPath(path), mode | std::ios::binary);
    if (!out) {
        Fail("cannot open file", path);
    }
    out.write(prefix.data(), static_cast<std::streamsize>(prefix.size()));
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    // The flush before this test pushes buffered bytes out, so a late write error shows here and
    // not unseen in the destructor.
    if (!out) {
        Fail("cannot write file", path);
    }
}

#endif

size_t LastSeparator(std::string_view path) {
    return path.find_last_of("/\\");
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

}  // namespace

bool File::Exists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(ToPath(path), ec);
}

// Links are followed, so a link to a folder counts as a folder. A missing path or a failed lookup
// gives false, which leaves it to the caller's open to report the reason.
bool File::IsNonRegular(const std::string& path) {
    std::error_code ec;
    const auto status = fs::status(ToPath(path), ec);
    return !ec && fs::exists(status) && !fs::is_regular_file(status);
}

std::vector<uint8_t> File::ReadBytes(const std::string& path, size_t maxBytes) {
    std::vector<uint8_t> bytes;
#ifndef _WIN32
    struct stat info {};
    const FileDescriptor file = OpenRegular(path, O_RDONLY, info);
    const auto claimed = static_cast<uint64_t>(std::max<off_t>(info.st_size, 0));
    // A file already known to be too large fails before any memory is reserved for it.
    if (claimed > maxBytes) {
        FailLimit(path, maxBytes);
    }
    // The size is a hint only: the content is what the reads give, up to the bound.
    bytes.reserve(static_cast<size_t>(claimed));
    for (;;) {
        if (bytes.size() > maxBytes) {
            FailLimit(path, maxBytes);
        }
        // One byte past the bound at most: enough to tell a file that is too large.
        const size_t room = maxBytes - bytes.size();
        // With a bound of 10 and nothing read, `want` is 11. A 10-byte file fills 10, then a
        // one-byte read returns 0 and ends the loop; an 11-byte file makes the size 11 and fails
        // at the top of the loop. The addition cannot overflow, since `room` is below kChunk
        // there.
        const size_t want = room >= kChunk ? kChunk : room + 1;
        const size_t at = bytes.size();
        bytes.resize(at + want);
        const ssize_t n = ::read(file.get(), bytes.data() + at, want);
        if (n < 0 && errno == EINTR) {
            // Takes back the room added for this read; the retry would otherwise leave zero bytes
            // in the middle of the content.
            bytes.resize(at);
            continue;
        }
        if (n < 0) {
            Fail("cannot read file", path);
        }
        bytes.resize(at + static_cast<size_t>(n));
        if (n == 0) {
            return bytes;
        }
    }
#else
    if (File::IsNonRegular(path)) {
        FailNotRegular(path);
    }
    errno = 0;
    std::ifstream in(ToPath(path), std::ios::binary);
    if (!in) {
        Fail("cannot open file", path);
    }
    char buffer[kChunk];
    // The last, shorter chunk makes read() report failure while gcount() is still above zero, so
    // both are tested.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        const auto n = static_cast<size_t>(in.gcount());
        // The size never exceeds the bound here, so the subtraction cannot wrap, while adding `n`
        // to the size could.
        if (n > maxBytes - bytes.size()) {
            FailLimit(path, maxBytes);
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    if (in.bad()) {
        Fail("cannot read file", path);
    }
    return bytes;
#endif
}

void File::WriteText(const std::string& path, std::string_view text, bool byte_order_mark) {
#ifndef _WIN32
    WriteBytes(path, O_TRUNC, byte_order_mark ? "\xEF\xBB\xBF" : "", text);
#else
    WriteBytes(path, std::ios::out | std::ios::trunc, byte_order_mark ? "\xEF\xBB\xBF" : "", text);
#endif
}

void File::AppendText(const std::string& path, std::string_view text) {
#ifndef _WIN32
    WriteBytes(path, O_APPEND, "", text);
#else
    WriteBytes(path, std::ios::out | std::ios::app, "", text);
#endif
}

bool Directory::Exists(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(ToPath(path), ec);
}

void Directory::Make(const std::string& path) {
    std::error_code ec;
    fs::create_directories(ToPath(path), ec);
    // The second test catches a path that raised no error and yet is no folder.
    if (ec || !fs::is_directory(ToPath(path))) {
        throw IOError("cannot create folder '" + path +
                      "': " + (ec ? ec.message() : std::string("a file stands in its place")));
    }
}

std::string Path::Join(std::string_view a, std::string_view b) {
    // Only a leading separator makes `b` stand alone here; a drive letter is not looked at.
    if (a.empty() || (!b.empty() && IsSeparator(b.front()))) {
        return std::string(b);
    }
    if (b.empty()) {
        return std::string(a);
    }
    std::string out(a);
    // "a" and "a/" joined with "b" both give "a/b".
    if (!IsSeparator(out.back())) {
        out += '/';
    }
    out += b;
    return out;
}

std::optional<std::string> Path::JoinInside(std::string_view folder, std::string_view relative) {
    // A drive letter is refused on every platform, and "C:x" without a separator counts as well.
    const bool drive =
        relative.size() >= 2 && relative[1] == ':' &&
        ((relative[0] >= 'A' && relative[0] <= 'Z') || (relative[0] >= 'a' && relative[0] <= 'z'));
    if (drive || (!relative.empty() && IsSeparator(relative.front()))) {
        return std::nullopt;
    }
    // Depth below the folder after each component. "a/../b" goes 1, 0, 1 and passes; "a/../../b"
    // goes 1, 0, -1 and is refused at once, whatever follows.
    int depth = 0;
    size_t start = 0;
    // `start` may equal the size, which gives one empty last part for an empty text or a trailing
    // separator; the next step then moves past the end and stops the loop.
    while (start <= relative.size()) {
        size_t end = relative.find_first_of("/\\", start);
        if (end == std::string_view::npos) {
            end = relative.size();
        }
        const std::string_view part = relative.substr(start, end - start);
        if (part == "..") {
            if (--depth < 0) {
                return std::nullopt;
            }
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    // The text is joined as given, with its ".." parts kept. An empty `relative` gives the folder
    // itself.
    return Join(folder, relative);
}

// A path that ends in a separator has an empty last part: "a/b/" gives "".
std::string Path::LastPart(std::string_view path) {
    const size_t sep = LastSeparator(path);
    return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

// The separator itself is dropped: "a/b.txt" gives "a".
std::string Path::FolderPart(std::string_view path) {
    const size_t sep = LastSeparator(path);
    return sep == std::string_view::npos ? std::string() : std::string(path.substr(0, sep));
}

}  // namespace platform
