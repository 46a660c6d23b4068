#include "bridges/ReadNativeByte.h"

#include <string>
#include <utility>

#include "bridges/NativeBinding.h"

using clientcore::Text;

namespace {

// The library's C entry points, with the platform's default C calling convention.
extern "C" {
using ReadAssetsBytesFn = int32_t(const char* name, void** ptr);
using ReadAssetsBytesWithOffsetFn = int32_t(const char* name, void** ptr, int32_t offset,
                                            int32_t length);
using AddFn = int32_t(int32_t a, int32_t b);
using ReadRawBytesFn = int32_t(const char* name, void** ptr);
using ReleaseBytesFn = void(void* ptr);
}

struct Bindings {
    LazyNativeLibrary library{std::string(ReadNativeByte::libName)};
    NativeEntryPoint<ReadAssetsBytesFn> readAssetsBytes{library, "ReadAssetsBytes"};
    NativeEntryPoint<ReadAssetsBytesWithOffsetFn> readAssetsBytesWithOffset{
        library, "ReadAssetsBytesWithOffset"};
    NativeEntryPoint<AddFn> add{library, "Add"};
    NativeEntryPoint<ReadRawBytesFn> readRawBytes{library, "ReadRawBytes"};
    NativeEntryPoint<ReleaseBytesFn> releaseBytes{library, "ReleaseBytes"};
};

Bindings& State() {
    static Bindings bindings;
    return bindings;
}

// The name as the native side gets it: a NUL-terminated UTF-8 copy of its own, so a library
// that writes into its argument cannot change the caller's text. Made as a temporary in the
// call's expression, it is freed as soon as the native function returns. An absent name gives a
// null pointer.
class NativeName {
public:
    explicit NativeName(Text name) : copy_(std::move(name)) {}
    char* get() { return copy_ ? copy_->data() : nullptr; }

private:
    Text copy_;
};

}  // namespace

int32_t ReadNativeByte::ReadAssetsBytes(const Text& name, void*& ptr) {
    auto* function = State().readAssetsBytes.Get();
    return function(NativeName(name).get(), &ptr);
}

int32_t ReadNativeByte::ReadAssetsBytesWithOffset(const Text& name, void*& ptr, int32_t offset,
                                                  int32_t length) {
    auto* function = State().readAssetsBytesWithOffset.Get();
    return function(NativeName(name).get(), &ptr, offset, length);
}

int32_t ReadNativeByte::Add(int32_t a, int32_t b) {
    return State().add.Get()(a, b);
}

int32_t ReadNativeByte::ReadRawBytes(const Text& name, void*& ptr) {
    auto* function = State().readRawBytes.Get();
    return function(NativeName(name).get(), &ptr);
}

void ReadNativeByte::ReleaseBytes(void* ptr) {
    State().releaseBytes.Get()(ptr);
}

bool ReadNativeByte::IsBoundForTesting(std::string_view entry) {
    Bindings& state = State();
    if (entry == "ReadAssetsBytes") {
        return state.readAssetsBytes.IsBound();
    }
    if (entry == "ReadAssetsBytesWithOffset") {
        return state.readAssetsBytesWithOffset.IsBound();
    }
    if (entry == "Add") {
        return state.add.IsBound();
    }
    if (entry == "ReadRawBytes") {
        return state.readRawBytes.IsBound();
    }
    if (entry == "ReleaseBytes") {
        return state.releaseBytes.IsBound();
    }
    return false;
}

void ReadNativeByte::ResetForTesting() {
    Bindings& state = State();
    state.readAssetsBytes.Reset();
    state.readAssetsBytesWithOffset.Reset();
    state.add.Reset();
    state.readRawBytes.Reset();
    state.releaseBytes.Reset();
    state.library.Close();
}
