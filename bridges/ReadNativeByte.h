#pragma once
// The host application's native library "NativeLib" (libNativeLib.so, NativeLib.dll): three read
// functions that hand a buffer back through a pointer passed by reference, ReleaseBytes that
// takes such a buffer back, and Add.
//
// Each entry point is looked up by name at its first call and kept; nothing is looked up before.
// A missing library or entry point raises platform::NotFoundError to that caller and is tried
// again at its next call, without touching the other entry points. A name crosses as a pointer
// to a NUL-terminated UTF-8 copy made for each call and freed when the native function returns,
// so the library may write into it without changing the caller's text; an absent name crosses as
// a null pointer. The library is found by platform::NativeLibrary::Open (search folder, then the
// system's search). Who owns a returned buffer, and what the results mean, is the library's
// business.

#include <cstdint>
#include <string_view>

#include "foundation/Text.h"

class ReadNativeByte {
public:
    static constexpr std::string_view libName = "NativeLib";

    ReadNativeByte() = default;

    static int32_t ReadAssetsBytes(const clientcore::Text& name, void*& ptr);
    static int32_t ReadAssetsBytesWithOffset(const clientcore::Text& name, void*& ptr,
                                             int32_t offset, int32_t length);
    static int32_t Add(int32_t a, int32_t b);
    static int32_t ReadRawBytes(const clientcore::Text& name, void*& ptr);
    static void ReleaseBytes(void* ptr);

    // Whether the entry point `entry` has been bound, for tests.
    static bool IsBoundForTesting(std::string_view entry);
    // Forgets every bound entry point and closes the library, as at process start.
    static void ResetForTesting();
};
