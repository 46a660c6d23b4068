/*
 * Resolves symbols by name, holding one mutex across open, lookup and close so none overlap.
 */
#include "bridges/NativeBinding.h"

void* LazyNativeLibrary::Lookup(const char* entry) {
    std::lock_guard lock(mutex_);
    if (!library_) {
        library_ = platform::NativeLibrary::Open(name_);
    }
    return library_->Symbol(entry);
}

void LazyNativeLibrary::Close() {
    std::lock_guard lock(mutex_);
    library_.reset();
}
