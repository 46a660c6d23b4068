#pragma once
// Clocks. The engine loop and every reader of real time or local date-time take them from one
// installed IClock, so that tests can step time exactly instead of sleeping.

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

namespace platform {

// A local calendar date and time of day, with the tick count it came from.
struct LocalDateTime {
    int year = 1;
    int month = 1;   // 1..12
    int day = 1;     // 1..31
    int hour = 0;    // 0..23
    int minute = 0;  // 0..59
    int second = 0;  // 0..59
    int millisecond = 0;
    // 100-nanosecond ticks since 0001-01-01 00:00:00 local time.
    int64_t ticks = 0;

    static LocalDateTime FromTicks(int64_t ticks);
    static LocalDateTime FromParts(int year, int month, int day, int hour, int minute, int second,
                                   int millisecond = 0);
};

class IClock {
public:
    virtual ~IClock() = default;
    // Monotonic seconds since the clock was made.
    virtual double RealSeconds() const = 0;
    // Local date and time now, in 100-ns ticks since 0001-01-01.
    virtual int64_t LocalTicks() const = 0;
    // A reading of RealSeconds that is cheaper to take and may be behind it, by less than
    // RealLag() seconds. By default the exact reading, behind by nothing.
    virtual double RealSecondsCoarse() const { return RealSeconds(); }
    virtual double RealLag() const { return 0; }
};

// The machine's own clocks. Where the system has a coarse monotonic clock (one read from the
// last timer tick, several times cheaper than the precise one), it is the coarse reading, and
// the lag allowed for it is two of its ticks.
class SystemClock final : public IClock {
public:
    SystemClock();
    double RealSeconds() const override;
    int64_t LocalTicks() const override;
    double RealSecondsCoarse() const override;
    double RealLag() const override { return lag_; }

private:
    int64_t start_ns_;
    double lag_ = 0;
};

// Whether more than `span` seconds of a clock's real time have passed since `start`, a reading
// of that clock: for a job that asks after every step of its work (the drain of received
// messages). The answer is exact, that of RealSeconds() - start > span; while the clock's coarse
// reading plus its lag is still short of the end, the span cannot have passed, and the precise
// clock is not read.
class RealTimeBudget {
public:
    RealTimeBudget(std::shared_ptr<IClock> clock, double start, double span)
        : clock_(std::move(clock)),
          start_(start),
          span_(span),
          lag_(clock_->RealLag()),
          end_(start + span) {}

    bool Spent() const {
        if (lag_ > 0 && clock_->RealSecondsCoarse() + lag_ < end_) {
            return false;
        }
        return clock_->RealSeconds() - start_ > span_;
    }

private:
    std::shared_ptr<IClock> clock_;
    double start_;
    double span_;
    double lag_;
    double end_;
};

// A clock that moves only when told to. Local time moves along with real time.
class ManualClock final : public IClock {
public:
    explicit ManualClock(LocalDateTime start = LocalDateTime::FromParts(2026, 1, 1, 0, 0, 0));
    double RealSeconds() const override;
    int64_t LocalTicks() const override;

    void Advance(double seconds);
    void SetLocal(LocalDateTime now);

private:
    // Read from any thread, moved by the test's thread.
    std::atomic<double> real_{0.0};
    std::atomic<int64_t> local_start_ticks_;
    std::atomic<double> local_start_real_{0.0};
};

// The installed clock, shared by the engine loop and every reader. Thread-safe.
std::shared_ptr<IClock> GetClock();
// Installs a clock; a null pointer restores the system clock. Returns the previous one.
std::shared_ptr<IClock> SetClock(std::shared_ptr<IClock> clock);

}  // namespace platform
