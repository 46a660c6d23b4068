/*
 * Hands a component's tasks to the running engine, with the component as owner, and keeps its
 * message handlers by name.
 */
#include "platform/engine/Component.h"

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/os/Console.h"

namespace platform {

TaskHandle Component::StartTask(Task task) {
    // Checked before the task is handed over, and it goes through owner(), so the component must
    // be attached by now.
    if (!owner().IsActiveInTree()) {
        Console::Error("A task cannot start on an object that is not active in the hierarchy",
                       owner().name);
        return {};
    }
    return Engine::Instance().tasks().Start(*this, std::move(task));
}

void Component::StopTask(const TaskHandle& task) {
    Engine::Instance().tasks().Stop(*this, task);
}

void Component::StopAllTasks() {
    Engine::Instance().tasks().StopAll(*this);
}

void Component::TakeMessage(std::string name, MessageHandler handler) {
    if (handler) {
        messages_.insert_or_assign(std::move(name), std::move(handler));
    } else {
        // An empty handler drops the name, which keeps uncallable entries out of the table.
        DropMessage(name);
    }
}

void Component::DropMessage(std::string_view name) {
    if (const auto it = messages_.find(name); it != messages_.end()) {
        messages_.erase(it);
    }
}

}  // namespace platform
