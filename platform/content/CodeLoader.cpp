/*
 * Takes in metadata texts and shared libraries as bytes and records both in one process-wide state
 * behind a mutex. Metadata is checked first for its magic line, then for UTF-8, then for the
 * module line, and is stored only once it passes all three. A library is written to a memory file,
 * sealed and opened through its descriptor path, and is recorded only after the open succeeds. The
 * listing calls return copies made under the lock, so a caller never holds a reference into the
 * state.
 */
#include "platform/content/CodeLoader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>

#include "platform/content/TextEncoding.h"

namespace platform {
namespace {

constexpr std::string_view kMagic = "clientcore-metadata 1";

// Closes its descriptor on destruction; a moved-from object holds -1 and closes nothing. This lets
// OpenModule throw at any step without leaking the memory file.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&&) = delete;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

struct LoadedModule {
    std::string name;
    void* handle;  // never closed (see the header)
    // Kept open with the module: the dynamic loader knows a module by its path, and a
    // descriptor number given out again would make "/proc/self/fd/N" name the older module.
    Fd memory;
};

struct State {
    std::mutex mutex;
    std::vector<RegisteredMetadata> metadata;
    std::vector<LoadedModule> modules;
};

State& Shared() {
    static State state;
    return state;
}

// The line that starts at `pos`, without its line end; `pos` moves past it.
std::string_view Line(std::string_view text, size_t& pos) {
    if (pos > text.size()) {
        return {};
    }
    // Without a further LF, find gives npos, the largest size_t, and min turns it into the text's
    // size. `pos` then becomes size + 1, which the check above answers with an empty line on the
    // next call.
    const size_t end = std::min(text.find('\n', pos), text.size());
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return line;
}

[[noreturn]] void Fail(std::string_view name, const std::string& why) {
    throw InvalidOperationError("cannot load module '" + std::string(name) + "': " + why);
}

}  // namespace

const char* ToText(MetadataResult result) {
    switch (result) {
        case MetadataResult::OK:
            return "OK";
        case MetadataResult::EmptyBytes:
            return "EmptyBytes";
        case MetadataResult::NotMetadata:
            return "NotMetadata";
        case MetadataResult::BadFormat:
            return "BadFormat";
    }
    return "?";
}

MetadataResult CodeLoader::AddSupplementaryMetadata(std::span<const uint8_t> bytes,
                                                    MetadataMerge /*mode*/) {
    if (bytes.empty()) {
        return MetadataResult::EmptyBytes;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    size_t pos = 0;
    // Compared before the UTF-8 check, so binary data is reported as NotMetadata and not as
    // BadFormat.
    if (Line(text, pos) != kMagic) {
        return MetadataResult::NotMetadata;
    }
    if (!Encoding::IsWellFormed(bytes)) {
        return MetadataResult::BadFormat;
    }
    const std::string_view module = Line(text, pos);
    // The prefix is 7 characters long, so a size of 7 means an empty name; "module Core" gives
    // "Core".
    if (!module.starts_with("module ") || module.size() == 7) {
        return MetadataResult::BadFormat;
    }
    State& s = Shared();
    std::lock_guard lock(s.mutex);
    s.metadata.push_back({std::string(module.substr(7)), {bytes.begin(), bytes.end()}});
    return MetadataResult::OK;
}

std::vector<RegisteredMetadata> CodeLoader::Registrations() {
    State& s = Shared();
    std::lock_guard lock(s.mutex);
    return s.metadata;
}

void CodeLoader::OpenModule(std::span<const uint8_t> bytes, std::string_view name) {
    if (bytes.empty()) {
        Fail(name, "no bytes");
    }
    // MFD_ALLOW_SEALING is needed for the seals below: without it the file starts out closed to
    // new seals and F_ADD_SEALS fails.
    Fd fd(::memfd_create(std::string(name).c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (fd.get() < 0) {
        Fail(name, ErrnoText("memfd_create"));
    }
    size_t written = 0;
    // A write may take only a part: of 10 bytes with 4 taken, the next round offers 6 from offset
    // 4. A result of 0 counts as a failure, so the loop cannot spin.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            Fail(name, ErrnoText("write"));
        }
        written += static_cast<size_t>(n);
    }
    // Sealed before it opens: what runs is exactly the bytes that were checked.
    if (::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) !=
        0) {
        Fail(name, ErrnoText("seal"));
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd.get());
    // The loader's lock keeps the module list in load order; dlopen runs the module's
    // registrations, which take only the component registry's own lock.
    State& s = Shared();
    std::lock_guard lock(s.mutex);
    // Clears an older error, so that the text read after a failure belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes an unresolved function fail here and not at its first call. Code that runs
    // during the open must not call back into CodeLoader's locking methods, because the mutex is
    // held and is not recursive.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        Fail(name, why != nullptr ? why : "dlopen failed");
    }
    s.modules.push_back({std::string(name), handle, std::move(fd)});
}

std::vector<std::string> CodeLoader::OpenedModules() {
    State& s = Shared();
    std::lock_guard lock(s.mutex);
    std::vector<std::string> names;
    for (const auto& module : s.modules) {
        names.push_back(module.name);
    }
    return names;
}

void CodeLoader::ResetMetadataForTesting() {
    State& s = Shared();
    std::lock_guard lock(s.mutex);
    s.metadata.clear();
}

}  // namespace platform
