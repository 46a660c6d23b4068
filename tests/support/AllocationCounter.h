#pragma once
// Counts the heap allocations made on the current thread while a counter lives.

#include <cstddef>

namespace testing_support {

class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    size_t Count() const;

private:
    size_t start_;
};

}  // namespace testing_support
