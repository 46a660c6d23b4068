/*
 * Replaces the global allocation operators so that tests can count, cap and fail heap requests.
 * Every form of new goes through Allocate, which checks the size limit, then a requested failure,
 * then counts and takes memory from the C heap. Process-wide settings are atomics, while the
 * counts behind a counter object are thread-local, so it must be created, read and destroyed on
 * one thread.
 */
#include "testing/AllocationCounter.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {
std::atomic<size_t> g_all_threads{0};
std::atomic<size_t> g_size_limit{0};
std::atomic<size_t> g_fail_from{0};  // 0: no failure asked for
std::atomic<bool> g_failure_made{false};
thread_local size_t t_this_thread = 0;
// Advances only while t_counters is above zero; nested counters share it, and each subtracts the
// value it started from.
thread_local size_t t_allocations = 0;
thread_local int t_counters = 0;

void* Allocate(size_t size, size_t alignment) {
    const size_t limit = g_size_limit.load(std::memory_order_relaxed);
    if (limit != 0 && size > limit) {
        std::fprintf(stderr, "an allocation of %zu bytes, over the limit of %zu\n", size, limit);
        std::abort();
    }
    size_t failFrom = g_fail_from.load(std::memory_order_relaxed);
    // The exchange disarms the request, so just one thread fails: armed with 4096, a 100-byte
    // request passes and a 5000-byte one throws, uncounted.
    if (failFrom != 0 && size >= failFrom && g_fail_from.compare_exchange_strong(failFrom, 0)) {
        g_failure_made.store(true);
        throw std::bad_alloc();
    }
    g_all_threads.fetch_add(1, std::memory_order_relaxed);
    ++t_this_thread;
    if (t_counters > 0) {
        ++t_allocations;
    }
    // malloc(0) may return null, which would be taken below for exhausted memory.
    if (size == 0) {
        size = 1;
    }
    // aligned_alloc gets a size rounded up to a multiple of the alignment: 100 bytes at 64 become
    // 128.
    void* p = alignment <= alignof(std::max_align_t)
                  ? std::malloc(size)
                  : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}
}  // namespace

// Every executable that links the counter allocates through these replacements.
void* operator new(size_t size) {
    return Allocate(size, alignof(std::max_align_t));
}
void* operator new[](size_t size) {
    return Allocate(size, alignof(std::max_align_t));
}
void* operator new(size_t size, std::align_val_t alignment) {
    return Allocate(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment) {
    return Allocate(size, static_cast<size_t>(alignment));
}
// free accepts memory from both malloc and aligned_alloc, so every delete form is alike.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    std::free(p);
}

namespace testing_support {

AllocationCounter::AllocationCounter() : start_(t_allocations) {
    ++t_counters;
}
AllocationCounter::~AllocationCounter() {
    --t_counters;
}
size_t AllocationCounter::Count() const {
    return t_allocations - start_;
}
size_t AllocationCounter::AllThreads() {
    return g_all_threads.load(std::memory_order_relaxed);
}
size_t AllocationCounter::ThisThread() {
    return t_this_thread;
}
void AllocationCounter::SetSizeLimit(size_t bytes) {
    g_size_limit.store(bytes, std::memory_order_relaxed);
}
void AllocationCounter::FailNextAllocationOf(size_t bytes) {
    // Cleared before arming, or a failure made at once by another thread could be erased.
    g_failure_made.store(false);
    g_fail_from.store(bytes);
}
bool AllocationCounter::FailureMade() {
    return g_failure_made.load();
}

}  // namespace testing_support
