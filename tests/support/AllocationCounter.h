#pragma once
// Counts heap allocations: on the current thread while a counter lives, and in total.

#include <cstddef>

namespace testing_support {

class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    size_t Count() const;

    // Allocations made so far, counted or not: by every thread, and by the calling thread.
    static size_t AllThreads();
    static size_t ThisThread();

private:
    size_t start_;
};

}  // namespace testing_support
