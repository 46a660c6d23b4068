// A module that the code-loader and launcher tests load from bytes: it registers one component
// type (named by TEST_COMPONENT_NAME, so that two builds of it differ) when it opens, and that
// component writes a console line when it wakes.

#include "platform/engine/Component.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/os/Console.h"

namespace {

class TestModuleComponent : public platform::Component {
protected:
    void OnWake() override { platform::Console::Info(TEST_COMPONENT_NAME " awake"); }
};

const platform::RegisterComponent<TestModuleComponent> kRegistered(TEST_COMPONENT_NAME);

}  // namespace
