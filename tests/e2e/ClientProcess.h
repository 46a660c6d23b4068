#pragma once
// Runs the `client` executable as a child process for end-to-end tests: its standard input is
// a pipe the test writes to, its standard output and error are read line by line (merged) on
// a thread of its own. Every wait is bounded; the destructor kills a child that still runs.

#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

class ClientProcess {
public:
    // `environment` entries ("NAME=value") are added to the test's own environment.
    ClientProcess(const std::string& executable, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment = {});
    ~ClientProcess();
    ClientProcess(const ClientProcess&) = delete;
    ClientProcess& operator=(const ClientProcess&) = delete;

    void WriteLine(const std::string& line);
    std::vector<std::string> Lines() const;
    // Waits until some line satisfies `match`; false after `millis`.
    bool WaitForLine(const std::function<bool(const std::string&)>& match, int millis);
    bool WaitForLineContaining(const std::string& text, int millis);
    // True while the child has not ended.
    bool Running();
    // Waits for the end; -1 when it did not end within `millis`, else the exit code (128 + the
    // signal number when a signal ended it).
    int Wait(int millis);
    void Terminate();  // SIGTERM

private:
    void ReadLoop();

    pid_t pid_ = -1;
    int stdin_ = -1;
    int output_ = -1;
    int exit_code_ = -1;
    bool ended_ = false;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::thread reader_;
};

}  // namespace e2e
