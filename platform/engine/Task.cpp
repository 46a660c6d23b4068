/*
 * Turns each co_await in a task into a wait the scheduler can poll, or into a direct jump into a
 * nested task. The await_transform overloads describe the wait; await_suspend then stamps it and
 * stores it in the shared TaskRecord, whose leaf is the coroutine resumed next. Exceptions travel
 * the other way, from a nested promise to await_resume in the task awaiting it.
 */
#include "platform/engine/Task.h"

#include "platform/engine/TaskScheduler.h"
#include "platform/engine/Time.h"

namespace platform {

bool TaskHandle::IsRunning() const {
    const auto record = record_.lock();
    return record && !record->finished;
}

void Task::promise_type::unhandled_exception() {
    if (continuation) {
        exception = std::current_exception();  // rethrown by the awaiting task's co_await
    } else {
        TaskScheduler::ReportException(record, std::current_exception());
    }
}

Awaiter Task::promise_type::await_transform(NextFrame) {
    return Awaiter(TaskWait{});
}

Awaiter Task::promise_type::await_transform(std::nullptr_t) {
    return Awaiter(TaskWait{});
}

Awaiter Task::promise_type::await_transform(const std::shared_ptr<Delay>& wait) {
    if (!wait) {
        return Awaiter(TaskWait{});
    }
    return await_transform(*wait);
}

Awaiter Task::promise_type::await_transform(const Delay& wait) {
    TaskWait w;
    w.kind = TaskWait::Kind::Seconds;
    w.seconds = wait.seconds();
    return Awaiter(std::move(w));
}

Awaiter Task::promise_type::await_transform(Task&& nested) {
    return Awaiter(std::move(nested));
}

Awaiter Task::promise_type::await_transform(const TaskHandle& started) {
    TaskWait w;
    w.kind = TaskWait::Kind::Polled;
    // The captured handle holds a weak reference, so an empty handle or a dropped record counts as
    // not running and ends the wait at its first poll.
    w.stillWaiting = [started] { return started.IsRunning(); };
    return Awaiter(std::move(w));
}

Awaiter Task::promise_type::await_transform(YieldObject&& what) {
    return std::visit(
        [this](auto&& held) -> Awaiter {
            using H = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<H, std::monostate>) {
                return Awaiter(TaskWait{});
            } else {
                return await_transform(std::forward<decltype(held)>(held));
            }
        },
        std::move(what.what_));
}

std::coroutine_handle<> Awaiter::await_suspend(Task::Handle awaiting) {
    TaskRecord* record = awaiting.promise().record;
    if (auto* wait = std::get_if<TaskWait>(&what_)) {
        // The scheduler's Ready refuses this same frame, so even a zero delay lasts until the next
        // one. A 0.5 second delay awaited at game time 2.0 gets until = 2.5.
        wait->frame = Time::FrameNumber();
        wait->until = Time::FrameTime() + static_cast<double>(wait->seconds);
        record->wait = std::move(*wait);
        record->leaf = awaiting;
        return std::noop_coroutine();
    }
    // A nested task starts at once, on this thread, inside the await.
    nested_ = std::get<Task>(what_).handle_;
    nested_.promise().record = record;
    nested_.promise().continuation = awaiting;
    record->leaf = nested_;
    return nested_;
}

void Awaiter::await_resume() {
    // nested_ stays null after a plain wait or an empty task, which leave nothing to rethrow.
    if (nested_ && nested_.promise().exception) {
        std::rethrow_exception(nested_.promise().exception);
    }
}

}  // namespace platform
