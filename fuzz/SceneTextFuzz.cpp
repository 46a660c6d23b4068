// The scene format of bundles (platform/content/BundleScene.h): a text parsed, written back and
// parsed again, then made into a scene of a fresh engine.
//
// The input is the scene text.
//
// What must hold, besides no crash: a refused text fails with SceneFormatError naming its
// line, and nothing else; an accepted one has a name and only earlier parents, writes back to a
// text that parses to the same description, and instantiates to the same tree of objects (in
// order, with their names, own active flags and components), an unknown component type being
// reported once and skipped. Component names are kept to one probe type and unknown ones, so
// that no real component of the system runs here.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzSupport.h"
#include "platform/content/BundleScene.h"
#include "platform/engine/Component.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Scenes.h"

namespace {

class FuzzProbe : public platform::Component {};
const platform::RegisterComponent<FuzzProbe> kProbe("FuzzProbe");

// (name, own active flag, component count, depth) in depth-first order.
using Node = std::tuple<std::string, bool, size_t, int>;

void Walk(const platform::GameObject& object, int depth, std::vector<Node>& out) {
    out.emplace_back(object.name, object.ActiveFlag(), object.componentCount(), depth);
    for (const auto* child : object.children()) {
        Walk(*child, depth + 1, out);
    }
}

void Expect(const platform::SceneDescription& d, int index, int depth, std::vector<Node>& out) {
    const auto& o = d.objects[static_cast<size_t>(index)];
    size_t probes = 0;
    for (const auto& c : o.components) {
        probes += c == "FuzzProbe" ? 1 : 0;
    }
    out.emplace_back(o.name, o.active, probes, depth);
    for (size_t i = 0; i < d.objects.size(); ++i) {
        if (d.objects[i].parent == index) {
            Expect(d, static_cast<int>(i), depth + 1, out);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& console = fuzz::BeginRun();
    const std::string_view text = fuzz::AsText({data, size});

    platform::SceneDescription scene;
    try {
        scene = platform::ParseSceneText(text);
    } catch (const platform::SceneFormatError& e) {
        fuzz::Check(std::string_view(e.what()).starts_with("scene text, line "),
                    "a refusal that names no line");
        return 0;
    }
    fuzz::Check(!scene.name.empty(), "a scene without a name");
    for (size_t i = 0; i < scene.objects.size(); ++i) {
        const int parent = scene.objects[i].parent;
        fuzz::Check(parent >= -1 && parent < static_cast<int>(i), "a parent that is not earlier");
    }
    fuzz::Check(platform::ParseSceneText(platform::WriteSceneText(scene)) == scene,
                "the written text parses to another scene");

    size_t unknown = 0;
    for (auto& object : scene.objects) {
        for (auto& component : object.components) {
            if (component != "FuzzProbe") {
                component.insert(0, "unregistered:");
                ++unknown;
            }
        }
    }
    platform::Engine engine;
    platform::Scene& made = platform::Scenes::Make(scene, platform::SceneLoad::Add);
    std::vector<Node> got;
    for (const auto* root : made.Roots()) {
        Walk(*root, 0, got);
    }
    std::vector<Node> want;
    for (size_t i = 0; i < scene.objects.size(); ++i) {
        if (scene.objects[i].parent == -1) {
            Expect(scene, static_cast<int>(i), 0, want);
        }
    }
    fuzz::Check(made.name() == scene.name && got == want, "the scene's objects");
    fuzz::Check(console.Texts(platform::LogLevel::Error).size() == std::min<size_t>(unknown, 4096),
                "one error per unknown component type");
    return 0;
}
