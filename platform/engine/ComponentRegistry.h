#pragma once
// The component types that can be made by name: by scene descriptions, by the downloaded game
// logic and by the host. A type registers once when its code loads; registering a name again
// replaces the earlier factory (code loaded later wins). Thread-safe.

#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"

namespace platform {

class ComponentRegistry {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;

    static void Register(std::string typeName, Factory factory);
    template <class T>
    requires std::derived_from<T, Component>
    static void Register(std::string typeName) {
        Register(std::move(typeName), [] { return std::make_unique<T>(); });
    }
    static bool Contains(std::string_view typeName);
    // A new component of the named type, not yet attached; nullptr for an unknown name.
    static std::unique_ptr<Component> Create(std::string_view typeName);
    // Every registered name, sorted.
    static std::vector<std::string> Names();
};

// Registers T under `typeName` when the code that holds it loads:
//     static const platform::RegisterComponent<Launcher> kLauncher("Launcher");
template <class T>
struct RegisterComponent {
    explicit RegisterComponent(std::string typeName) {
        ComponentRegistry::Register<T>(std::move(typeName));
    }
};

}  // namespace platform
