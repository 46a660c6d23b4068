#pragma once
// A native library opened by name, and its entry points looked up by name: dlopen/dlsym on
// Linux and macOS, LoadLibrary/GetProcAddress on Windows. The library stays loaded while its
// NativeLibrary lives. A library or entry point that cannot be found raises NotFoundError with
// the loader's reason.

#include <memory>
#include <string>
#include <string_view>

namespace platform {

class NativeLibrary {
public:
    // The platform's file name for a library name: "libNAME.so", "NAME.dll", "libNAME.dylib".
    static std::string FileName(std::string_view name);

    // Opens the library `name` (its FileName): first from the search folder when one is set and
    // holds the file, else through the system's own library search.
    static NativeLibrary Open(std::string_view name);
    // Opens the library file at `path`.
    static NativeLibrary OpenFile(const std::string& path);

    // Folder searched first by Open; empty (the default) leaves only the system's search.
    // Thread-safe.
    static void SetSearchFolder(std::string folder);
    static std::string SearchFolder();

    // The address of the entry point `entry`; never null.
    void* Symbol(std::string_view entry) const;

    const std::string& Path() const { return path_; }

private:
    struct Closer {
        void operator()(void* handle) const;
    };

    NativeLibrary(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}

    std::unique_ptr<void, Closer> handle_;
    std::string path_;
};

}  // namespace platform
