#pragma once
// Host text messages: texts that the host application sends to a named method of a named scene
// object. They may arrive on any thread (a line read from a stream, a command-line option);
// they are queued and delivered on the main thread, in arrival order, through
// Engine::SendHostMessage when DeliverQueued runs (once a frame, by the host's relay).
//
// A stream reader takes one message per line: a line ends at LF, a CR before the LF is
// dropped, and a last line without an LF counts when the stream ends. A line longer than
// InputLimits::hostMessageLineBytes is dropped with one console error.

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

class HostMessages {
public:
    HostMessages(std::string objectName, std::string method);
    // Stops the reader and joins it.
    ~HostMessages();
    HostMessages(const HostMessages&) = delete;
    HostMessages& operator=(const HostMessages&) = delete;

    // Queues one message. Any thread.
    void Post(std::string text);
    // Reads lines from the file descriptor on a thread of its own until the stream ends or
    // the reader is stopped. The descriptor stays open; one reader at a time.
    void StartReading(int fd);
    void StopReading();

    // Main thread: delivers every queued message, in order. Returns how many were delivered
    // (a message that no component takes is reported on the console by the engine).
    size_t DeliverQueued();

    const std::string& objectName() const { return object_; }
    const std::string& method() const { return method_; }

private:
    void ReadLoop(int fd);

    std::string object_;
    std::string method_;
    std::mutex mutex_;
    std::deque<std::string> queue_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

}  // namespace platform
