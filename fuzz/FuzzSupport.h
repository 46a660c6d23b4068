#pragma once
// What the fuzz targets share besides their input: the check that turns a broken promise into
// a crash that the fuzzer keeps, a console that keeps the lines of the current input instead
// of printing them (a run prints nothing but the fuzzer's own lines), and the start of a run.

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Debuger.h"
#include "platform/os/Console.h"

namespace fuzz {

// Aborts with `what` on standard error when `holds` is false: the fuzzer records the input.
inline void Check(bool holds, std::string_view what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(what.size()),
                     what.data());
        std::abort();
    }
}

// The console's lines since the last Clear. Installed once per process, on first use.
class ConsoleLines {
public:
    static ConsoleLines& Instance() {
        static ConsoleLines lines;
        return lines;
    }
    ~ConsoleLines() { platform::Console::SetSink({}); }
    ConsoleLines(const ConsoleLines&) = delete;
    ConsoleLines& operator=(const ConsoleLines&) = delete;
    void Clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }
    std::vector<std::string> Texts(platform::LogLevel level) const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> texts;
        for (const auto& line : lines_) {
            if (line.level == level) {
                texts.push_back(line.text);
            }
        }
        return texts;
    }

private:
    ConsoleLines() {
        platform::Console::SetSink([this](const platform::ConsoleLine& line) {
            std::lock_guard lock(mutex_);
            if (lines_.size() < kMaxLines) {
                lines_.push_back(line);
            }
        });
    }
    // An input may write many lines (one per dropped junk byte, say); what a check needs is
    // at the front.
    static constexpr size_t kMaxLines = 4096;
    mutable std::mutex mutex_;
    std::vector<platform::ConsoleLine> lines_;
};

// The start of a run: no log file is written (writing it is not what is under test) and the
// console lines of earlier inputs are forgotten. Returns the console lines of this one.
inline ConsoleLines& BeginRun() {
    Debuger::OnOff = false;
    ConsoleLines& console = ConsoleLines::Instance();
    console.Clear();
    return console;
}

}  // namespace fuzz
