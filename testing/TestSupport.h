#pragma once
// Shared test fixtures: console capture, temporary folders, an installed manual clock, and
// waits for work that other threads or real transfers do.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/os/Clock.h"
#include "platform/os/Console.h"

namespace platform {
class Engine;
}

namespace testing_support {

// Captures every console line while it lives; restores the previous sink after.
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    std::vector<platform::ConsoleLine> Lines() const;
    std::vector<std::string> Texts(platform::LogLevel level) const;
    void Clear();

private:
    struct State {
        mutable std::mutex mutex;
        std::vector<platform::ConsoleLine> lines;
    };
    std::shared_ptr<State> state_;
    platform::Console::Sink previous_;
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Installs a manual clock while it lives.
class ManualClockScope {
public:
    explicit ManualClockScope(
        platform::LocalDateTime start = platform::LocalDateTime::FromParts(2026, 3, 7, 9, 5, 2));
    ~ManualClockScope();
    ManualClockScope(const ManualClockScope&) = delete;
    ManualClockScope& operator=(const ManualClockScope&) = delete;
    platform::ManualClock& Clock() { return *clock_; }

private:
    std::shared_ptr<platform::ManualClock> clock_;
    std::shared_ptr<platform::IClock> previous_;
};

// Runs its action when it is destroyed. Held only by a handler's captures, it shows what the
// table that lets the handler go is like at that moment.
class OnDestroy {
public:
    explicit OnDestroy(std::function<void()> action) : action_(std::move(action)) {}
    ~OnDestroy() { action_(); }
    OnDestroy(const OnDestroy&) = delete;
    OnDestroy& operator=(const OnDestroy&) = delete;

private:
    std::function<void()> action_;
};

// The whole content of a file as bytes in a string; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// The bytes of a text, as the byte-taking calls want them.
inline std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Polls in 1-ms steps; false after `timeout`. For work on the receive and completion threads.
bool WaitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Steps 1/60-s frames until `done` holds, at most `frames` of them; real transfers get a
// millisecond between frames. `done` is asked before each frame and after the last.
bool StepUntil(platform::Engine& engine, const std::function<bool()>& done, int frames);

}  // namespace testing_support
