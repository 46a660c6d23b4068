#include "platform/os/Clock.h"

#include <chrono>
#include <ctime>
#include <mutex>

namespace platform {
namespace {

constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kTicksPerDay = kTicksPerSecond * 86'400;

// Days from 0001-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February count as the end of the previous year, which puts the leap day last,
    // where it shifts no other month.
    y -= (m <= 2) ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Days before the month, counted from March: April gives (153 * 1 + 2) / 5 = 31, May (153 * 2
    // + 2) / 5 = 61.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t days_since_1970 = era * 146097 + static_cast<int64_t>(doe) - 719468;
    return days_since_1970 + 719162;  // 0001-01-01 is 719162 days before 1970-01-01
}

void CivilFromDays(int64_t days_since_0001, int& year, int& month, int& day) {
    const int64_t z = days_since_0001 - 719162 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing. On the last day of a 400-year era, 146096 becomes
    // 146096 - 100 + 4 - 1 = 145999, which gives year 399 and not 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0));
}

std::mutex& ClockMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<IClock>& ClockSlot() {
    static std::shared_ptr<IClock> slot = std::make_shared<SystemClock>();
    return slot;
}

#if defined(CLOCK_MONOTONIC_COARSE)
// The precise and the coarse reading of one monotonic clock, so the two share their origin.
int64_t MonotonicNanos(clockid_t id) {
    timespec now{};
    clock_gettime(id, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

int64_t SteadyNanos() {
    return MonotonicNanos(CLOCK_MONOTONIC);
}

// Two ticks of the coarse clock: a reading is behind the precise clock by at most one tick while
// the ticks come on time, and the second one allows for a late tick. None without the clock.
double CoarseLag() {
    timespec tick{};
    if (clock_getres(CLOCK_MONOTONIC_COARSE, &tick) != 0) {
        return 0;
    }
    return 2.0 * (static_cast<double>(tick.tv_sec) + static_cast<double>(tick.tv_nsec) / 1e9);
}
#else
int64_t SteadyNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
#endif

}  // namespace

LocalDateTime LocalDateTime::FromTicks(int64_t ticks) {
    LocalDateTime t;
    t.ticks = ticks;
    const int64_t days = ticks / kTicksPerDay;
    int64_t rest = ticks % kTicksPerDay;
    CivilFromDays(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(rest / (kTicksPerSecond * 3600));
    rest %= kTicksPerSecond * 3600;
    t.minute = static_cast<int>(rest / (kTicksPerSecond * 60));
    rest %= kTicksPerSecond * 60;
    t.second = static_cast<int>(rest / kTicksPerSecond);
    t.millisecond = static_cast<int>((rest % kTicksPerSecond) / 10'000);
    return t;
}

// A time of day past its range carries over, as the parts are summed into ticks and split again:
// 23:59:60 on December 31 becomes 00:00:00 on January 1.
LocalDateTime LocalDateTime::FromParts(int year, int month, int day, int hour, int minute,
                                       int second, int millisecond) {
    const int64_t ticks =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) *
            kTicksPerDay +
        (static_cast<int64_t>(hour) * 3600 + static_cast<int64_t>(minute) * 60 + second) *
            kTicksPerSecond +
        static_cast<int64_t>(millisecond) * 10'000;
    return FromTicks(ticks);
}

SystemClock::SystemClock() : start_ns_(SteadyNanos()) {
#if defined(CLOCK_MONOTONIC_COARSE)
    lag_ = CoarseLag();
#endif
}

double SystemClock::RealSeconds() const {
    return static_cast<double>(SteadyNanos() - start_ns_) / 1e9;
}

double SystemClock::RealSecondsCoarse() const {
#if defined(CLOCK_MONOTONIC_COARSE)
    if (lag_ > 0) {
        return static_cast<double>(MonotonicNanos(CLOCK_MONOTONIC_COARSE) - start_ns_) / 1e9;
    }
#endif
    return RealSeconds();
}

int64_t SystemClock::LocalTicks() const {
    const auto now = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&secs, &local);
    const auto sub = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         now - std::chrono::system_clock::from_time_t(secs))
                         .count();
    const LocalDateTime whole =
        LocalDateTime::FromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                 local.tm_hour, local.tm_min, local.tm_sec);
    // localtime_r gives whole seconds, so the fraction is added here: 123,456,789 ns is 1,234,567
    // ticks. A negative rest, possible where to_time_t rounds up, counts as zero.
    return whole.ticks + (sub > 0 ? sub / 100 : 0);
}

ManualClock::ManualClock(LocalDateTime start) : local_start_ticks_(start.ticks) {}

double ManualClock::RealSeconds() const {
    return real_.load();
}

int64_t ManualClock::LocalTicks() const {
    const double since = real_.load() - local_start_real_.load();
    return local_start_ticks_.load() + static_cast<int64_t>(since * kTicksPerSecond);
}

void ManualClock::Advance(double seconds) {
    real_.store(real_.load() + seconds);
}

void ManualClock::SetLocal(LocalDateTime now) {
    // Pairs the new local time with the present real time; otherwise LocalTicks would add earlier
    // advances on top of it.
    local_start_real_.store(real_.load());
    local_start_ticks_.store(now.ticks);
}

std::shared_ptr<IClock> GetClock() {
    std::lock_guard lock(ClockMutex());
    return ClockSlot();
}

std::shared_ptr<IClock> SetClock(std::shared_ptr<IClock> clock) {
    std::lock_guard lock(ClockMutex());
    auto previous = ClockSlot();
    // A new SystemClock counts RealSeconds from zero again.
    ClockSlot() = clock ? std::move(clock) : std::make_shared<SystemClock>();
    return previous;
}

}  // namespace platform
