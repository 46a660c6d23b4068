/*
 * Scope objects change shared state in their constructors and put it back in their destructors:
 * the console sink and the clock are swapped, and the previous one is kept for the restore. Nested
 * scopes of one kind must therefore end in reverse order of creation. The two waits poll a
 * condition and report whether it held; StepUntil also drives the engine between polls.
 */
#include "testing/TestSupport.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/engine/Engine.h"

namespace testing_support {

ConsoleCapture::ConsoleCapture() : state_(std::make_shared<State>()) {
    // The sink holds its own reference to the state, not to this object, so a call still running
    // during destruction finds a valid mutex and list.
    previous_ = platform::Console::SetSink([state = state_](const platform::ConsoleLine& line) {
        std::lock_guard lock(state->mutex);
        state->lines.push_back(line);
    });
}

ConsoleCapture::~ConsoleCapture() {
    platform::Console::SetSink(previous_);
}

std::vector<platform::ConsoleLine> ConsoleCapture::Lines() const {
    std::lock_guard lock(state_->mutex);
    return state_->lines;
}

std::vector<std::string> ConsoleCapture::Texts(platform::LogLevel level) const {
    std::vector<std::string> out;
    // Lines() locks and returns a copy; holding the non-recursive mutex here as well would
    // deadlock.
    for (const auto& line : Lines()) {
        if (line.level == level) {
            out.push_back(line.text);
        }
    }
    return out;
}

void ConsoleCapture::Clear() {
    std::lock_guard lock(state_->mutex);
    state_->lines.clear();
}

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        auto candidate = base / ("clientcore-test-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(counter.fetch_add(1)));
        // False means the name is already taken, so the next number is tried; other failures
        // throw.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate.generic_string();
            return;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

ManualClockScope::ManualClockScope(platform::LocalDateTime start)
    : clock_(std::make_shared<platform::ManualClock>(start)),
      previous_(platform::SetClock(clock_)) {}

ManualClockScope::~ManualClockScope() {
    platform::SetClock(previous_);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool StepUntil(platform::Engine& engine, const std::function<bool()>& done, int frames) {
    for (int i = 0; i < frames; ++i) {
        if (done()) {
            return true;
        }
        engine.Step(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // With `frames` 0 this is the one check made.
    return done();
}

}  // namespace testing_support
