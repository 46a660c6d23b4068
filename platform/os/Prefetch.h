#pragma once
// A hint that starts loading memory another thread wrote last, so that a later access finds it
// in this processor's cache. It changes nothing but timing.

namespace platform {

// Loads the cache line that holds `address` as this processor's own, to be written: a write, or
// an atomic operation such as a shared count's, then does not wait for the line to be taken
// from another processor. On x86-64 the instruction is written out, since the compiler emits it
// only for processors it is told have it; processors without it take it as a no-op.
inline void PrefetchToWrite(const void* address) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(address)));
#else
    __builtin_prefetch(address, 1);
#endif
}

}  // namespace platform
