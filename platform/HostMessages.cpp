/*
 * Carries lines of text from a descriptor to one engine object's method. A reader thread splits
 * the stream into lines and queues them through Post; DeliverQueued, called by the engine's side,
 * empties the queue and sends the texts on in order. The mutex guards the queue, and stop_ tells
 * the reader to end.
 */
#include "platform/HostMessages.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <utility>

#include "platform/Console.h"
#include "platform/Engine.h"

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
    // Joins an earlier reader first, since assigning to a std::thread that is still joinable
    // terminates the program.
    StopReading();
    stop_ = false;
    reader_ = std::thread([this, fd] { ReadLoop(fd); });
}

void HostMessages::StopReading() {
    // Set before the join, or the reader would go on polling and the join would not return.
    stop_ = true;
    if (reader_.joinable()) {
        reader_.join();
    }
}

// Polls with a short time-out so that a stop is seen without closing the descriptor, which
// belongs to the caller.
void HostMessages::ReadLoop(int fd) {
    std::string line;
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
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != '\n') {
                line += buffer[i];
                continue;
            }
            // Accepts both line endings: "ab\r\n" and "ab\n" each post "ab". A blank line posts an
            // empty text.
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            Post(std::exchange(line, {}));
        }
    }
    // A last line without a newline is posted when the stream ends, but dropped when reading was
    // stopped midway.
    if (!line.empty() && !stop_) {
        if (line.back() == '\r') {
            line.pop_back();
        }
        Post(std::move(line));
    }
}

size_t HostMessages::DeliverQueued() {
    std::deque<std::string> ready;
    {
        // The lock covers just the swap, so a receiver may call Post without deadlock; what it
        // posts waits for the next call.
        std::lock_guard lock(mutex_);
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
