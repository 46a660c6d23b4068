#pragma once
// Counts heap allocations: on the current thread while a counter lives, and in total; and makes
// one fail on request. Linking this library replaces the global operator new and delete of the
// executable.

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

    // From now on one allocation larger than `bytes` is a finding: it is reported on the
    // standard error and the process aborts (0, the default, sets no limit).
    static void SetSizeLimit(size_t bytes);

    // Fault injection: the next allocation of at least `bytes` bytes, on any thread, fails with
    // std::bad_alloc (0 takes back one not yet made). FailureMade() tells whether it was.
    static void FailNextAllocationOf(size_t bytes);
    static bool FailureMade();

private:
    size_t start_;
};

}  // namespace testing_support
