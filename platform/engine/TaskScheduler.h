#pragma once
// The engine's list of started tasks and the per-frame resumption of those whose wait is over.
//
// A started task belongs to one component. It runs its first step inside StartTask (up to its
// first suspension), and every later step in the task phase of a frame, in start order. A
// task whose object is being destroyed is not resumed; the engine stops it when the object
// goes. Stopping destroys the coroutine (and every task nested in it) at once, or, when the
// task is the one running, right after its current step.

#include <coroutine>
#include <cstddef>
#include <exception>
#include <memory>
#include <vector>

#include "platform/engine/Task.h"

namespace platform {

class Component;

struct TaskRecord {
    Component* owner = nullptr;
    Task::Handle top;              // owned: the started task's coroutine
    std::coroutine_handle<> leaf;  // the innermost nested task, which resumes next
    TaskWait wait;
    bool running = false;
    bool stopRequested = false;
    bool finished = false;
};

class TaskScheduler {
public:
    TaskScheduler() = default;
    ~TaskScheduler();
    TaskScheduler(const TaskScheduler&) = delete;
    TaskScheduler& operator=(const TaskScheduler&) = delete;

    // Takes the task over and runs its first step now.
    TaskHandle Start(Component& owner, Task task);
    // Stops the task when `owner` owns it.
    void Stop(const Component& owner, const TaskHandle& task);
    void StopAll(const Component& owner);
    // The task phase of a frame: resumes every task whose wait is over.
    void ResumeReady();
    // Tasks that have steps left.
    size_t RunningCount() const;

    // Writes an exception that ended a started task to the console.
    static void ReportException(const TaskRecord* record, const std::exception_ptr& error);

private:
    void Resume(TaskRecord& record);
    void StopRecord(TaskRecord& record);
    static void End(TaskRecord& record);
    static bool Ready(TaskRecord& record);
    void Compact();

    std::vector<std::shared_ptr<TaskRecord>> records_;
    int walking_ = 0;  // > 0 while records_ is walked by index
};

}  // namespace platform
