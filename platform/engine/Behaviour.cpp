/*
 * Connects a component to the engine's task list and keeps its table of message handlers. Tasks
 * are started and stopped through the running engine with this component as their owner, so those
 * calls need an engine; the message table needs none.
 */
#include "platform/engine/Behaviour.h"

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/os/Console.h"

namespace platform {

bool Behaviour::isActiveAndEnabled() const {
    // The null test lets this be asked before the component is attached; StartCoroutine has no
    // such test and needs an attached object.
    return enabled && game_object_ != nullptr && game_object_->activeInHierarchy();
}

Coroutine Behaviour::StartCoroutine(Task task) {
    if (!gameObject().activeInHierarchy()) {
        Console::Error("A task cannot start on an object that is not active in the hierarchy",
                       gameObject().name);
        return {};
    }
    return Engine::Instance().tasks().Start(*this, std::move(task));
}

void Behaviour::StopCoroutine(const Coroutine& task) {
    Engine::Instance().tasks().Stop(*this, task);
}

void Behaviour::StopAllCoroutines() {
    Engine::Instance().tasks().StopAll(*this);
}

void Behaviour::RegisterMessage(std::string name, MessageHandler handler) {
    if (handler) {
        messages_.insert_or_assign(std::move(name), std::move(handler));
    } else {
        // Registering an empty handler removes the name, so the table never holds a handler that
        // cannot be called.
        UnregisterMessage(name);
    }
}

void Behaviour::UnregisterMessage(std::string_view name) {
    if (const auto it = messages_.find(name); it != messages_.end()) {
        messages_.erase(it);
    }
}

bool Behaviour::TakesMessage(std::string_view name) const {
    return messages_.find(name) != messages_.end();
}

}  // namespace platform
