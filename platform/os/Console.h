#pragma once
// The engine's console log with information and error levels. Thread-safe.
// Lines go to standard output (information) and standard error (error) unless a sink is
// installed; tests install one to capture the lines.

#include <functional>
#include <string>
#include <string_view>

namespace platform {

enum class LogLevel { Info, Error };

struct ConsoleLine {
    LogLevel level = LogLevel::Info;
    std::string text;
    // Text form of the scene object the line is attached to; empty when none.
    std::string context;
};

class Console {
public:
    using Sink = std::function<void(const ConsoleLine&)>;

    static void Info(std::string_view text, std::string_view context = {});
    static void Error(std::string_view text, std::string_view context = {});
    static void Write(const ConsoleLine& line);

    // Installs a sink (an empty one restores the default streams) and returns the previous one.
    // The sink is called outside the console's lock, so it may itself write to the console.
    static Sink SetSink(Sink sink);
};

}  // namespace platform
