#pragma once
// Frame-driven tasks: C++20 coroutines that run in steps on the main thread and wait between
// steps for something the engine understands.
//
//     platform::Task Blink(GameObject& light) {
//         for (;;) {
//             light.SetActiveFlag(!light.ActiveFlag());
//             co_await wait;          // a std::shared_ptr<Delay>
//         }
//     }
//     component.StartTask(Blink(lamp));
//
// A Task is lazy: nothing of its body runs until it is started on a component
// (Component::StartTask) or awaited by another task. What a task may await:
//   - NextFrame{} or nullptr: the task resumes in the next frame;
//   - std::shared_ptr<Delay> (or a Delay): resumes in the first frame whose
//     scaled game time (Time::FrameTime()) is at least the duration past the time of the await;
//     one wait object may be awaited by any number of tasks at once, it holds only the
//     duration; the comparison allows for the float rounding of the duration;
//   - another Task: it starts at once, inside the await, and the awaiting task resumes right
//     after the nested task's last step, in the same frame; an exception that ends the nested
//     task comes out of the co_await;
//   - a TaskHandle (a task already started on a component): resumes in the first frame in
//     which that task is no longer running;
//   - an engine wait object: anything with `bool StillWaiting()`, given by value or by
//     std::shared_ptr (WaitCondition is the interface for it; WaitFor and WaitWhileTrue wrap a
//     predicate). It is polled once a frame from the next frame on; the task resumes when it
//     returns false. Later awaitables (web requests, asynchronous loads) plug in this way.
//   - a YieldObject: any one of the above chosen at run time, or nothing (next frame).
// Anything else does not compile.

#include <concepts>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform {

struct TaskRecord;
class Task;
class Awaiter;
class YieldObject;

// Await for the next frame.
struct NextFrame {};

// A duration in seconds of scaled game time. Share one object among every task that waits the
// same time: it holds nothing per waiter.
class Delay {
public:
    explicit Delay(float seconds) : seconds_(seconds) {}
    float seconds() const { return seconds_; }

private:
    float seconds_;
};

// An engine wait object: the task waits while StillWaiting() returns true. Polled once a
// frame on the main thread, from the frame after the await on.
class WaitCondition {
public:
    virtual ~WaitCondition() = default;
    virtual bool StillWaiting() = 0;
};

template <class T>
concept Waitable = requires(T& t) {
    { t.StillWaiting() } -> std::convertible_to<bool>;
};

// Waits until the predicate returns true.
class WaitFor final : public WaitCondition {
public:
    explicit WaitFor(std::function<bool()> done) : done_(std::move(done)) {}
    bool StillWaiting() override { return !done_(); }

private:
    std::function<bool()> done_;
};

// Waits while the predicate returns true.
class WaitWhileTrue final : public WaitCondition {
public:
    explicit WaitWhileTrue(std::function<bool()> busy) : busy_(std::move(busy)) {}
    bool StillWaiting() override { return busy_(); }

private:
    std::function<bool()> busy_;
};

// What a suspended task waits for, as the scheduler polls it.
struct TaskWait {
    enum class Kind { Frame, Seconds, Polled };
    Kind kind = Kind::Frame;
    double seconds = 0.0;                // Seconds: the duration
    std::function<bool()> stillWaiting;  // Polled: true while the task must wait
    // Filled in at the await:
    int64_t frame = 0;   // the frame in which the wait began
    double until = 0.0;  // Seconds: the game time at which it ends
};

// A handle to a task started on a component. Empty when the start was refused. It does not
// own the task: the engine does.
class TaskHandle {
public:
    TaskHandle() = default;
    // True while the task has steps left to run.
    bool IsRunning() const;
    explicit operator bool() const { return !record_.expired(); }

private:
    friend class TaskScheduler;
    explicit TaskHandle(std::weak_ptr<TaskRecord> record) : record_(std::move(record)) {}
    std::weak_ptr<TaskRecord> record_;
};

class Task {
public:
    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
            // A nested task hands the thread back to the task that awaits it.
            if (auto next = h.promise().continuation) {
                return next;
            }
            return std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };

    struct promise_type {
        TaskRecord* record = nullptr;          // the started task this body belongs to
        std::coroutine_handle<> continuation;  // the awaiting task, when nested
        std::exception_ptr exception;          // kept for the awaiting task

        Task get_return_object() {
            return Task(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();

        Awaiter await_transform(NextFrame);
        Awaiter await_transform(std::nullptr_t);
        Awaiter await_transform(const std::shared_ptr<Delay>& wait);
        Awaiter await_transform(const Delay& wait);
        Awaiter await_transform(Task&& nested);
        Awaiter await_transform(const TaskHandle& started);
        Awaiter await_transform(YieldObject&& what);
        template <Waitable T>
        Awaiter await_transform(const std::shared_ptr<T>& wait);
        template <class T>
        requires Waitable<std::decay_t<T>> Awaiter await_transform(T&& wait);
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { Reset(); }

    // False for a default-made or moved-from task.
    explicit operator bool() const { return static_cast<bool>(handle_); }

    // Gives up ownership of the coroutine (to the scheduler or an awaiting task).
    Handle Release() { return std::exchange(handle_, {}); }

private:
    friend class Awaiter;
    explicit Task(Handle h) : handle_(h) {}
    void Reset() {
        if (handle_) {
            std::exchange(handle_, {}).destroy();
        }
    }
    Handle handle_;
};

// Anything a task can wait for, chosen at run time; empty means the next frame.
class YieldObject {
public:
    YieldObject() = default;
    YieldObject(std::nullptr_t) {}                                                // NOLINT
    YieldObject(NextFrame) {}                                                     // NOLINT
    YieldObject(std::shared_ptr<Delay> wait) : what_(std::move(wait)) {}          // NOLINT
    YieldObject(std::shared_ptr<WaitCondition> wait) : what_(std::move(wait)) {}  // NOLINT
    template <class T>
    requires std::derived_from<T, WaitCondition> YieldObject(std::shared_ptr<T> wait)  // NOLINT
        : what_(std::shared_ptr<WaitCondition>(std::move(wait))) {}
    YieldObject(Task task) : what_(std::move(task)) {}              // NOLINT
    YieldObject(TaskHandle started) : what_(std::move(started)) {}  // NOLINT

private:
    friend struct Task::promise_type;
    std::variant<std::monostate, std::shared_ptr<Delay>, std::shared_ptr<WaitCondition>, Task,
                 TaskHandle>
        what_;
};

// The one awaiter behind every co_await in a task.
class Awaiter {
public:
    explicit Awaiter(TaskWait wait) : what_(std::move(wait)) {}
    explicit Awaiter(Task nested) : what_(std::move(nested)) {}

    bool await_ready() const noexcept {
        const Task* nested = std::get_if<Task>(&what_);
        return nested != nullptr && !*nested;  // an empty task has nothing to wait for
    }
    std::coroutine_handle<> await_suspend(Task::Handle awaiting);
    void await_resume();

private:
    std::variant<TaskWait, Task> what_;
    Task::Handle nested_;  // the nested coroutine while it runs, owned through what_
};

template <Waitable T>
Awaiter Task::promise_type::await_transform(const std::shared_ptr<T>& wait) {
    if (!wait) {
        return Awaiter(TaskWait{});
    }
    TaskWait w;
    w.kind = TaskWait::Kind::Polled;
    w.stillWaiting = [wait] { return static_cast<bool>(wait->StillWaiting()); };
    return Awaiter(std::move(w));
}

template <class T>
requires Waitable<std::decay_t<T>> Awaiter Task::promise_type::await_transform(T&& wait) {
    // A wait object given by value is kept alive by the wait itself.
    return await_transform(std::make_shared<std::decay_t<T>>(std::forward<T>(wait)));
}

}  // namespace platform
