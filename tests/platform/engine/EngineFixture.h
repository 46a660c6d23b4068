#pragma once
// Small fixtures for engine tests: a running engine with the console captured, and a
// component that writes every notice it gets to a journal.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/os/Console.h"
#include "testing/TestSupport.h"

namespace engine_test {

using Journal = std::vector<std::string>;

class EngineTest : public ::testing::Test {
protected:
    std::vector<std::string> Errors() const { return console.Texts(platform::LogLevel::Error); }
    // The console holds exactly one line: the error `text` about the object `context`.
    void ExpectOnlyError(const std::string& text, const std::string& context) const {
        const auto lines = console.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, platform::LogLevel::Error);
        EXPECT_EQ(lines[0].text, text);
        EXPECT_EQ(lines[0].context, context);
    }
    // Runs frames of equal length.
    void Frames(int count, double seconds = 1.0 / 60) {
        for (int i = 0; i < count; ++i) {
            engine.Step(seconds);
        }
    }

    // Declared before the engine: components write to it until the engine has gone.
    Journal journal;
    testing_support::ConsoleCapture console;
    platform::Engine engine;
};

// Writes "<tag>.<notice>" for each notice; an optional hook runs inside Update.
class Recorder : public platform::Behaviour {
public:
    Recorder(Journal& journal, std::string tag) : journal_(journal), tag_(std::move(tag)) {}

    std::function<void()> onUpdate;

protected:
    void Awake() override { Note("Awake"); }
    void Start() override { Note("Start"); }
    void Update() override {
        Note("Update");
        if (onUpdate) {
            onUpdate();
        }
    }
    void OnApplicationFocus(bool focus) override { Note(focus ? "Focus" : "Unfocus"); }
    void OnApplicationPause(bool pause) override { Note(pause ? "Pause" : "Resume"); }
    void OnDestroy() override { Note("OnDestroy"); }

private:
    void Note(const char* notice) { journal_.push_back(tag_ + "." + notice); }
    Journal& journal_;
    std::string tag_;
};

// A component with no notices of its own, to own tasks and take messages.
class Host : public platform::Behaviour {};

}  // namespace engine_test
