#pragma once
// Small fixtures for engine tests: a running engine with the console captured, and a
// component that writes every notice it gets to a journal.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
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

// Writes "<tag>.<notice>" for each notice; an optional hook runs inside OnFrame.
class Recorder : public platform::Component {
public:
    Recorder(Journal& journal, std::string tag) : journal_(journal), tag_(std::move(tag)) {}

    std::function<void()> onFrame;

protected:
    void OnWake() override { Note("OnWake"); }
    void OnFirstFrame() override { Note("OnFirstFrame"); }
    void OnFrame() override {
        Note("OnFrame");
        if (onFrame) {
            onFrame();
        }
    }
    void OnFocusChanged(bool focus) override { Note(focus ? "Focus" : "Unfocus"); }
    void OnPauseChanged(bool pause) override { Note(pause ? "Pause" : "Resume"); }
    void OnDestroyed() override { Note("OnDestroyed"); }

private:
    void Note(const char* notice) { journal_.push_back(tag_ + "." + notice); }
    Journal& journal_;
    std::string tag_;
};

// A component with no notices of its own, to own tasks and take messages.
class Host : public platform::Component {};

}  // namespace engine_test
