#pragma once
// The loader of downloaded game logic.
//
// Supplementary metadata: the description of an ahead-of-time compiled module that the
// downloaded logic builds on, registered before that logic loads. Registrations are kept in
// order. Format (UTF-8 text, LF or CR LF line ends):
//     clientcore-metadata 1          first line
//     module <name>                  second line: the module described
//     <anything>                     further lines, kept with the registration
// Superset mode is the one mode: what a registration describes is added to what the core
// already knows, and a module registered again adds a further registration after the others.
//
// Modules: the downloaded logic is a shared library given as bytes. It is written to an
// anonymous memory file (memfd) and opened from there (/proc/self/fd/N), so it never touches
// the file system; its components register by name (platform::RegisterComponent) while it
// opens. A loaded module stays loaded for the life of the process: the components it
// registered keep pointing into its code.
//
// Thread-safe.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/Errors.h"

namespace platform {

enum class MetadataMerge { Superset };

enum class MetadataResult : int32_t {
    OK = 0,
    EmptyBytes = 1,   // no bytes at all
    NotMetadata = 2,  // the first line is not "clientcore-metadata 1"
    BadFormat = 3,    // not UTF-8, or no "module <name>" line
};

const char* ToText(MetadataResult result);

struct RegisteredMetadata {
    std::string module;
    std::vector<uint8_t> bytes;
};

class CodeLoader {
public:
    static MetadataResult AddSupplementaryMetadata(std::span<const uint8_t> bytes,
                                                   MetadataMerge mode);
    // Every registration so far, in order.
    static std::vector<RegisteredMetadata> Registrations();

    // Loads a module from its bytes; `name` names it in errors and in OpenedModules.
    // InvalidOperationError with the loader's reason when the bytes are no loadable module.
    static void OpenModule(std::span<const uint8_t> bytes, std::string_view name);
    // Names of the modules loaded so far, in order.
    static std::vector<std::string> OpenedModules();

    // Forgets the registered metadata (loaded modules stay). For tests.
    static void ResetMetadataForTesting();
};

}  // namespace platform
