#include "platform/engine/ComponentRegistry.h"

#include <map>
#include <mutex>

namespace platform {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, ComponentRegistry::Factory, std::less<>> factories;
};

// Made on first use, so types may register from static initialisers of any library.
Registry& TheRegistry() {
    static auto* registry = new Registry();  // never destroyed: used until process exit
    return *registry;
}

}  // namespace

void ComponentRegistry::Register(std::string typeName, Factory factory) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.factories.insert_or_assign(std::move(typeName), std::move(factory));
}

bool ComponentRegistry::Contains(std::string_view typeName) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return r.factories.find(typeName) != r.factories.end();
}

std::unique_ptr<Component> ComponentRegistry::Create(std::string_view typeName) {
    Factory factory;
    {
        auto& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        const auto it = r.factories.find(typeName);
        if (it == r.factories.end()) {
            return nullptr;
        }
        factory = it->second;
    }
    // Outside the lock: a component's constructor may register further types.
    return factory ? factory() : nullptr;
}

std::vector<std::string> ComponentRegistry::Names() {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> names;
    names.reserve(r.factories.size());
    for (const auto& [name, factory] : r.factories) {
        names.push_back(name);
    }
    return names;
}

}  // namespace platform
