// The real-time budget answers exactly what the precise clock answers, reading the precise clock
// only near the budget's end; and the system clock's coarse reading keeps within the lag it
// claims.

#include <gtest/gtest.h>

#include <memory>

#include "platform/os/Clock.h"

namespace {

// A clock set by hand whose coarse reading is behind the precise one by `behind` seconds, and
// which claims a lag of `lag`; it counts the precise readings.
class LaggingClock final : public platform::IClock {
public:
    double now = 0;
    double behind = 0;
    double lag = 0;
    mutable int preciseReadings = 0;

    double RealSeconds() const override {
        ++preciseReadings;
        return now;
    }
    int64_t LocalTicks() const override { return 0; }
    double RealSecondsCoarse() const override { return now - behind; }
    double RealLag() const override { return lag; }
};

TEST(ClockTest, ABudgetIsSpentExactlyWhenTheSpanHasPassed) {
    struct Case {
        const char* name;
        double behind;
        double lag;
    };
    const Case cases[] = {
        {"no coarse reading", 0, 0},
        {"a coarse reading on time", 0, 0.008},
        {"a coarse reading a tick behind", 0.004, 0.008},
        {"a coarse reading almost its lag behind", 0.0079, 0.008},
    };
    constexpr double kStart = 100.0;
    constexpr double kSpan = 0.02;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto clock = std::make_shared<LaggingClock>();
        clock->behind = c.behind;
        clock->lag = c.lag;
        const platform::RealTimeBudget budget(clock, kStart, kSpan);
        for (const double elapsed :
             {0.0, 0.005, 0.0119, 0.015, 0.0199, 0.02, 0.02000001, 0.021, 0.5}) {
            clock->now = kStart + elapsed;
            EXPECT_EQ(budget.Spent(), clock->now - kStart > kSpan) << elapsed;
        }
    }
    // Well short of the end, the coarse reading alone answers.
    const auto clock = std::make_shared<LaggingClock>();
    clock->behind = 0.004;
    clock->lag = 0.008;
    const platform::RealTimeBudget budget(clock, kStart, kSpan);
    clock->now = kStart + 0.005;
    EXPECT_FALSE(budget.Spent());
    EXPECT_EQ(clock->preciseReadings, 0);
}

TEST(ClockTest, TheSystemClocksCoarseReadingIsNeverAheadNorBehindByItsLag) {
    const platform::SystemClock clock;
    const double lag = clock.RealLag();
    if (lag == 0) {
        GTEST_SKIP() << "no coarse clock here: the budget reads the precise one";
    }
    EXPECT_LT(lag, 0.02) << "of no use for the drain's budget";
    for (int i = 0; i < 200000; ++i) {
        const double before = clock.RealSeconds();
        const double coarse = clock.RealSecondsCoarse();
        const double after = clock.RealSeconds();
        ASSERT_LE(coarse, after) << "reading " << i;
        ASSERT_LT(before - coarse, lag) << "reading " << i;
    }
}

}  // namespace
