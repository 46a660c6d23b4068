#include "platform/engine/TaskScheduler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/os/Console.h"

namespace platform {
namespace {

// Game time is a sum of frame durations and a delay is a float: a wait that ends "now" must not
// miss its frame by the rounding of either (0.1 + 0.1 + 0.1 falls short of 0.3f).
constexpr double kTimeTolerance = 1e-9;

double Tolerance(double seconds) {
    return kTimeTolerance + std::abs(seconds) * std::numeric_limits<float>::epsilon();
}

std::string OwnerName(const TaskRecord* record) {
    if (record == nullptr || record->owner == nullptr) {
        return {};
    }
    return record->owner->owner().name;
}

std::string Describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace

TaskScheduler::~TaskScheduler() {
    ++walking_;
    for (size_t i = 0; i < records_.size(); ++i) {
        End(*records_[i]);
    }
}

TaskHandle TaskScheduler::Start(Component& owner, Task task) {
    if (!task) {
        return {};
    }
    auto record = std::make_shared<TaskRecord>();
    record->owner = &owner;
    record->top = task.Release();
    record->leaf = record->top;
    record->top.promise().record = record.get();
    records_.push_back(record);
    Resume(*record);
    return TaskHandle(record);
}

void TaskScheduler::Stop(const Component& owner, const TaskHandle& task) {
    if (auto record = task.record_.lock(); record && record->owner == &owner) {
        StopRecord(*record);
    }
}

void TaskScheduler::StopAll(const Component& owner) {
    ++walking_;
    for (size_t i = 0; i < records_.size(); ++i) {
        const auto record = records_[i];
        if (record->owner == &owner) {
            StopRecord(*record);
        }
    }
    --walking_;
}

void TaskScheduler::ResumeReady() {
    ++walking_;
    // Tasks started during this phase wait at least until the next frame anyway. Records are
    // only added while the list is walked (Compact waits for the walk), so each one stays.
    const size_t count = records_.size();
    for (size_t i = 0; i < count; ++i) {
        TaskRecord& record = *records_[i];
        if (record.finished || record.running || record.owner->owner().IsBeingDestroyed()) {
            continue;
        }
        bool ready = false;
        try {
            ready = Ready(record);
        } catch (...) {
            ReportException(&record, std::current_exception());
            StopRecord(record);
            continue;
        }
        if (ready) {
            Resume(record);
        }
    }
    --walking_;
    Compact();
}

size_t TaskScheduler::RunningCount() const {
    return static_cast<size_t>(std::count_if(records_.begin(), records_.end(),
                                             [](const auto& r) { return !r->finished; }));
}

void TaskScheduler::ReportException(const TaskRecord* record, const std::exception_ptr& error) {
    Console::Error("Task ended by an exception: " + Describe(error), OwnerName(record));
}

void TaskScheduler::Resume(TaskRecord& record) {
    record.running = true;
    record.leaf.resume();
    record.running = false;
    if (record.stopRequested || record.top.done()) {
        End(record);
    }
}

void TaskScheduler::StopRecord(TaskRecord& record) {
    if (record.finished) {
        return;
    }
    if (record.running) {
        record.stopRequested = true;  // a coroutine cannot be destroyed while it runs
    } else {
        End(record);
    }
}

void TaskScheduler::End(TaskRecord& record) {
    record.finished = true;
    record.leaf = {};
    if (auto top = std::exchange(record.top, {})) {
        top.destroy();  // destroys the nested tasks it awaits too
    }
}

bool TaskScheduler::Ready(TaskRecord& record) {
    const TaskWait& wait = record.wait;
    if (Time::FrameNumber() <= wait.frame) {
        return false;
    }
    switch (wait.kind) {
        case TaskWait::Kind::Frame:
            return true;
        case TaskWait::Kind::Seconds:
            return Time::FrameTime() + Tolerance(wait.seconds) >= wait.until;
        case TaskWait::Kind::Polled:
            return !wait.stillWaiting();
    }
    return true;
}

void TaskScheduler::Compact() {
    if (walking_ > 0) {
        return;
    }
    std::erase_if(records_, [](const auto& r) { return r->finished; });
}

}  // namespace platform
