/*
 * Sends each console line to an installed sink, or to the standard streams when there is none:
 * errors to stderr, the rest to stdout. Info and Error only build a line for Write, which picks
 * the destination.
 */
#include "platform/os/Console.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace platform {
namespace {

std::mutex& SinkMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<const Console::Sink>& SinkSlot() {
    static std::shared_ptr<const Console::Sink> slot;
    return slot;
}

void WriteToStreams(const ConsoleLine& line) {
    // One fwrite per line keeps lines from several threads whole.
    std::string out = line.text;
    if (!line.context.empty()) {
        out += " (";
        out += line.context;
        out += ")";
    }
    out += '\n';
    std::FILE* stream = line.level == LogLevel::Error ? stderr : stdout;
    std::fwrite(out.data(), 1, out.size(), stream);
    std::fflush(stream);
}

}  // namespace

void Console::Info(std::string_view text, std::string_view context) {
    Write(ConsoleLine{LogLevel::Info, std::string(text), std::string(context)});
}

void Console::Error(std::string_view text, std::string_view context) {
    Write(ConsoleLine{LogLevel::Error, std::string(text), std::string(context)});
}

void Console::Write(const ConsoleLine& line) {
    // Only the pointer is copied under the lock. The sink runs after the lock is released, so it
    // may itself write or change the sink, and this copy keeps it alive if another thread replaces
    // it meanwhile.
    std::shared_ptr<const Sink> sink;
    {
        std::lock_guard lock(SinkMutex());
        sink = SinkSlot();
    }
    if (sink && *sink) {
        (*sink)(line);
    } else {
        WriteToStreams(line);
    }
}

Console::Sink Console::SetSink(Sink sink) {
    std::lock_guard lock(SinkMutex());
    auto previous = SinkSlot();
    SinkSlot() = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
    // An empty result means no sink was set; passing it back restores the streams.
    return previous ? *previous : Sink{};
}

}  // namespace platform
