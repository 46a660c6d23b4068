#include "tests/support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local size_t t_allocations = 0;
thread_local int t_counters = 0;

void* Allocate(size_t size) {
    if (t_counters > 0) {
        ++t_allocations;
    }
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

}  // namespace testing_support
