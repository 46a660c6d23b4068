/*
 * Replaces the plain global operator new and delete, so allocations made through them pass
 * Allocate, which raises one atomic total and one thread-local total. A live AllocationCounter
 * raises its thread's t_counters, and only then does Allocate also raise t_allocations. Count
 * subtracts the value noted at construction, so nested counters each measure their own span.
 */
#include "tests/support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<size_t> g_all_threads{0};
thread_local size_t t_this_thread = 0;
thread_local size_t t_allocations = 0;
thread_local int t_counters = 0;

void* Allocate(size_t size) {
    g_all_threads.fetch_add(1, std::memory_order_relaxed);
    ++t_this_thread;
    if (t_counters > 0) {
        ++t_allocations;
    }
    // malloc(0) may return null, which would look like exhausted memory here, so an empty request
    // takes one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
}  // namespace

// Every test executable that uses the counter counts through these replacements.
void* operator new(size_t size) {
    return Allocate(size);
}
void* operator new[](size_t size) {
    return Allocate(size);
}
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

}  // namespace testing_support
