/*
 * Loads shared libraries and looks up their entry points behind one interface for the POSIX and
 * Windows loaders. A name becomes a platform file name, is tried in the process-wide search
 * folder, and otherwise goes to the system's search; the handle then belongs to the returned
 * object, whose end unloads it. Loader errors are fetched right after the failing call, because a
 * later loader call can replace them.
 */
#include "platform/os/NativeLibrary.h"

#include <mutex>

#include "platform/os/Errors.h"
#include "platform/os/Files.h"
#include "platform/os/Utf16.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace platform {
namespace {

// Guards search_folder, which any thread may set while another opens a library.
std::mutex search_folder_mutex;
std::string search_folder;

#ifdef _WIN32

std::string LastErrorText() {
    return "system error " + std::to_string(::GetLastError());
}

std::wstring Wide(std::string_view utf8) {
    const std::u16string utf16 = Utf8ToUtf16(utf8);
    return std::wstring(utf16.begin(), utf16.end());
}

void* OpenHandle(const std::string& file, std::string& reason) {
    HMODULE module = ::LoadLibraryW(Wide(file).c_str());
    if (module == nullptr) {
        reason = LastErrorText();
    }
    return reinterpret_cast<void*>(module);
}

#else

// dlerror also clears the error it returns, so a second call for the same failure would find none.
std::string LastErrorText() {
    const char* text = ::dlerror();
    return text != nullptr ? text : "unknown loader error";
}

void* OpenHandle(const std::string& file, std::string& reason) {
    // RTLD_NOW makes unresolved functions fail here, with a reason, rather than at their first
    // call. RTLD_LOCAL keeps the library's symbols out of the lookups of libraries loaded later.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        reason = LastErrorText();
    }
    return handle;
}

#endif

}  // namespace

void NativeLibrary::Closer::operator()(void* handle) const {
#ifdef _WIN32
    ::FreeLibrary(reinterpret_cast<HMODULE>(handle));
#else
    ::dlclose(handle);
#endif
}

std::string NativeLibrary::FileName(std::string_view name) {
#if defined(_WIN32)
    return std::string(name) + ".dll";
#elif defined(__APPLE__)
    return "lib" + std::string(name) + ".dylib";
#else
    return "lib" + std::string(name) + ".so";
#endif
}

void NativeLibrary::SetSearchFolder(std::string folder) {
    std::lock_guard lock(search_folder_mutex);
    search_folder = std::move(folder);
}

// Returns a copy made under the lock, so the caller's text stays valid when another thread changes
// the folder.
std::string NativeLibrary::SearchFolder() {
    std::lock_guard lock(search_folder_mutex);
    return search_folder;
}

NativeLibrary NativeLibrary::Open(std::string_view name) {
    const std::string file = FileName(name);
    if (const std::string folder = SearchFolder(); !folder.empty()) {
        const std::string path = folder + "/" + file;
        if (File::Exists(path)) {
            // A file found in the search folder is final: if it fails to load, the error goes to
            // the caller and the system's search is not tried.
            return OpenFile(path);
        }
    }
    std::string reason;
    void* handle = OpenHandle(file, reason);
    if (handle == nullptr) {
        throw NotFoundError("native library '" + std::string(name) + "' (" + file +
                            ") cannot be loaded: " + reason);
    }
    return NativeLibrary(handle, file);
}

NativeLibrary NativeLibrary::OpenFile(const std::string& path) {
    std::string reason;
    void* handle = OpenHandle(path, reason);
    if (handle == nullptr) {
        throw NotFoundError("native library '" + path + "' cannot be loaded: " + reason);
    }
    return NativeLibrary(handle, path);
}

// The address is usable only while the library stays loaded, so it must not outlive this object.
void* NativeLibrary::Symbol(std::string_view entry) const {
    // The loader needs a null-terminated name, which a string_view does not promise.
    const std::string name(entry);
#ifdef _WIN32
    void* address = reinterpret_cast<void*>(
        ::GetProcAddress(reinterpret_cast<HMODULE>(handle_.get()), name.c_str()));
#else
    ::dlerror();  // a stale error must not be taken for this lookup's
    void* address = ::dlsym(handle_.get(), name.c_str());
#endif
    if (address == nullptr) {
        throw NotFoundError("entry point '" + name + "' not found in native library '" + path_ +
                            "': " + LastErrorText());
    }
    return address;
}

}  // namespace platform
