/*
 * Captures the return addresses of the current thread and turns each into a line with the symbol,
 * the offset into it and the module's file name. What cannot be resolved falls back to the bare
 * address.
 */
#include "platform/os/StackTrace.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace platform {

std::string StackTrace(int skip) {
    // Deeper stacks are cut at this many frames, and the outermost calls are the ones lost.
    constexpr int kMaxFrames = 64;
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    std::string out;
    // Frame 0 is this function.
    for (int i = 1 + (skip > 0 ? skip : 0); i < count; ++i) {
        Dl_info info{};
        std::string name;
        std::string module;
        uintptr_t offset = 0;
        if (dladdr(frames[i], &info) != 0) {
            if (info.dli_sname != nullptr) {
                int status = 0;
                // The demangler allocates its result with malloc, hence the release through free.
                std::unique_ptr<char, void (*)(void*)> demangled(
                    abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status), std::free);
                // A plain C name does not demangle, so it is used as it stands.
                name = status == 0 && demangled ? demangled.get() : info.dli_sname;
                offset = reinterpret_cast<uintptr_t>(frames[i]) -
                         reinterpret_cast<uintptr_t>(info.dli_saddr);
            }
            if (info.dli_fname != nullptr) {
                module = info.dli_fname;
                if (const auto slash = module.find_last_of('/'); slash != std::string::npos) {
                    module.erase(0, slash + 1);
                }
            }
        }
        char line[64];
        // dladdr may find the module but no symbol, so the address can still be followed by a
        // module name.
        if (name.empty()) {
            std::snprintf(line, sizeof line, "%p", frames[i]);
            name = line;
        } else {
            std::snprintf(line, sizeof line, "+0x%llx", static_cast<unsigned long long>(offset));
            name += line;
        }
        out += "  at ";
        out += name;
        if (!module.empty()) {
            out += " in ";
            out += module;
        }
        out += '\n';
    }
    return out;
}

}  // namespace platform
