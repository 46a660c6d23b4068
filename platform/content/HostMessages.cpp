/*
 * Collects text messages from any thread and hands them to one method of one scene object. Post
 * and the reader thread add to a queue under the mutex, and DeliverQueued empties it on the main
 * thread. The reader builds lines out of read chunks and ends by itself at the end of the stream,
 * or soon after the stop flag is set.
 */
#include "platform/content/HostMessages.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <string_view>
#include <utility>

#include "platform/content/InputLimits.h"
#include "platform/engine/Engine.h"
#include "platform/os/Console.h"
#include "platform/os/Errors.h"

namespace platform {

HostMessages::HostMessages(std::string objectName, std::string method)
    : object_(std::move(objectName)), method_(std::move(method)) {}

HostMessages::~HostMessages() {
    StopReading();
}

void HostMessages::Post(std::string text) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(text));
}

void HostMessages::StartReading(int fd) {
    // The old reader is joined before the flag is cleared, or it could miss its stop. Assigning to
    // a thread that is still joinable would also end the process.
    StopReading();
    stop_ = false;
    reader_ = std::thread([this, fd] { ReadLoop(fd); });
}

void HostMessages::StopReading() {
    stop_ = true;
    if (reader_.joinable()) {
        reader_.join();
    }
}

// Polls with a short time-out so that a stop is seen without closing the descriptor, which
// belongs to the caller. A line longer than its bound is dropped whole, with one console
// error, and reading goes on after its end.
void HostMessages::ReadLoop(int fd) {
    std::string line;
    bool dropping = false;
    const auto take = [&](std::string_view part) {
        if (dropping) {
            return;
        }
        const size_t limit = InputLimits::hostMessageLineBytes;
        // The right side is the room left, held at zero or above: with a limit of 10 and 8 bytes
        // held, a part of 2 fits and a part of 3 drops the line. A CR before the LF counts too.
        if (part.size() > limit - std::min(limit, line.size())) {
            Console::Error(
                "Host messages: " + std::string(InputLimitError("a line", limit).what()) +
                "; it is dropped");
            line.clear();
            line.shrink_to_fit();
            dropping = true;
            return;
        }
        line.append(part);
    };
    const auto end = [&] {
        if (!dropping) {
            // Checked on the joined line, because a CR and its LF may come in different reads.
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            Post(std::exchange(line, {}));
        }
        line.clear();
        dropping = false;
    };
    char buffer[4096];
    while (!stop_) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 50);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            break;
        }
        if (ready == 0) {
            continue;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n <= 0) {
            break;  // the stream ended
        }
        std::string_view rest(buffer, static_cast<size_t>(n));
        for (size_t at = rest.find('\n'); at != std::string_view::npos; at = rest.find('\n')) {
            take(rest.substr(0, at));
            end();
            rest.remove_prefix(at + 1);
        }
        // Keeps the unfinished tail for the next read: "ab\ncd" posts "ab" and holds "cd".
        take(rest);
    }
    // After a stop, a half-read line is thrown away and not posted as if it were whole.
    if (!line.empty() && !stop_) {
        end();
    }
}

size_t HostMessages::DeliverQueued() {
    std::deque<std::string> ready;
    {
        std::lock_guard lock(mutex_);
        // Swapping lets the sends run without the lock, so a receiver may call Post; its message
        // waits for the next call.
        ready.swap(queue_);
    }
    Engine& engine = Engine::Instance();
    for (const auto& text : ready) {
        // One failing message must not take the ones after it along.
        try {
            engine.SendHostMessage(object_, method_, text);
        } catch (const std::exception& e) {
            Console::Error("Host message to " + object_ + "." + method_ + " failed: " + e.what());
        }
    }
    return ready.size();
}

}  // namespace platform
