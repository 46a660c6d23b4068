// The ring queue keeps first-in first-out order across its growth and wrap-around, and a growth
// that fails leaves the queue and the value being pushed as they were.

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <vector>

#include "foundation/RingQueue.h"
#include "testing/AllocationCounter.h"

namespace {

using clientcore::RingQueue;
using testing_support::AllocationCounter;

TEST(RingQueueTest, KeepsTheOrderAcrossGrowthAndWrapAround) {
    RingQueue<int> queue;
    int pushed = 0;
    int popped = 0;
    // Pushes of three for each pop of two wrap the ring around before each growth.
    for (int round = 0; round < 100; ++round) {
        for (int i = 0; i < 3; ++i) {
            queue.push_back(pushed++);
        }
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(queue.pop_front(), popped++);
        }
        ASSERT_EQ(queue.size(), static_cast<size_t>(pushed - popped));
        ASSERT_EQ(queue.back(), pushed - 1);
    }
    while (!queue.empty()) {
        ASSERT_EQ(queue.pop_front(), popped++);
    }
    EXPECT_EQ(popped, pushed);
}

TEST(RingQueueTest, AGrowthThatFailsTakesNothing) {
    RingQueue<std::unique_ptr<std::vector<int>>> queue;
    for (int i = 0; i < 8; ++i) {
        queue.push_back(std::make_unique<std::vector<int>>(1, i));
    }
    auto value = std::make_unique<std::vector<int>>(1, 8);
    // The ninth element needs a ring of sixteen slots; that allocation fails.
    AllocationCounter::FailNextAllocationOf(16 * sizeof(value));
    EXPECT_THROW(queue.push_back(std::move(value)), std::bad_alloc);
    EXPECT_TRUE(AllocationCounter::FailureMade());
    ASSERT_NE(value, nullptr) << "the value was not taken";
    EXPECT_EQ(queue.size(), 8u);
    queue.push_back(std::move(value));
    for (int i = 0; i <= 8; ++i) {
        ASSERT_EQ(*queue.pop_front(), std::vector<int>{i});
    }
}

}  // namespace
