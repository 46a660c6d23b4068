/*
 * Starts a program with its standard input and its merged output on pipes, and lets a test drive
 * it by lines. The constructor forks and then starts a thread in ReadLoop, which cuts the output
 * into `lines_`; `mutex_` guards that list and `changed_` wakes those who wait for a line. Running
 * collects the child's end, and Wait, Terminate and the destructor go through it, so no signal is
 * sent to a pid already collected. The end state has no lock, so these calls belong on one thread.
 */
#include "tests/e2e/ClientProcess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace e2e {

ClientProcess::ClientProcess(const std::string& executable,
                             const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment) {
    int in[2];
    int out[2];
    // Close-on-exec leaves the child just the dup2 copies, which do not inherit the flag.
    // Otherwise it would hold the write end of its own input and never see that input end.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // The environment and both pointer arrays are built before the fork: allocating in the child
    // of a process with several threads can deadlock.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        env.emplace_back(*e);
    }
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const auto& a : arguments) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // The pointers refer to strings inside `env`, which therefore must not grow from here on.
    envp.reserve(env.size() + 1);
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    // The child makes nothing but system calls. If execve fails it returns, and the child ends
    // with 127, which Wait then reports.
    if (pid_ == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(out[1], STDERR_FILENO);
        ::execve(executable.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // The parent has just closed its copies of the child's ends. Had it kept out[1], the reader
    // would never see the end of the output.
    stdin_ = in[1];
    output_ = out[0];
    reader_ = std::thread([this] { ReadLoop(); });
}

ClientProcess::~ClientProcess() {
    if (Running()) {
        ::kill(pid_, SIGKILL);
    }
    Wait(10000);
    if (stdin_ >= 0) {
        ::close(stdin_);
    }
    // The reader ends when the child's side of the pipe closes, so the child is ended first;
    // `output_` is closed after the join because the reader still uses it.
    reader_.join();
    ::close(output_);
}

void ClientProcess::ReadLoop() {
    // Kept across reads, as a line may arrive in pieces: "ab" and then "c\n" give the one line
    // "abc".
    std::string line;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(output_, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        std::lock_guard lock(mutex_);
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == '\n') {
                lines_.push_back(std::exchange(line, {}));
            } else {
                line += buffer[i];
            }
        }
        changed_.notify_all();
    }
    std::lock_guard lock(mutex_);
    // Output that ends without a newline still counts as a last line.
    if (!line.empty()) {
        lines_.push_back(line);
    }
    changed_.notify_all();
}

void ClientProcess::WriteLine(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(stdin_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("write to the client failed");
    }
}

std::vector<std::string> ClientProcess::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool ClientProcess::WaitForLine(const std::function<bool(const std::string&)>& match, int millis) {
    std::unique_lock lock(mutex_);
    // Each wake looks through the whole list from its start, so lines that came before the call
    // count too. `match` runs with the mutex held and must not call back into Lines or a wait.
    return changed_.wait_for(lock, std::chrono::milliseconds(millis),
                             [&] { return std::ranges::any_of(lines_, match); });
}

bool ClientProcess::WaitForLineContaining(const std::string& text, int millis) {
    return WaitForLine([&](const std::string& l) { return l.find(text) != std::string::npos; },
                       millis);
}

bool ClientProcess::Running() {
    if (ended_) {
        return false;
    }
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
        ended_ = true;
        // A normal end gives its own code; a child ended by SIGKILL, signal 9, gives 128 + 9 =
        // 137.
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

int ClientProcess::Wait(int millis) {
    for (int waited = 0; waited < millis; waited += 2) {
        if (!Running()) {
            return exit_code_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A last look catches a child that ended during the final sleep, and makes a wait of 0 a plain
    // check.
    return Running() ? -1 : exit_code_;
}

void ClientProcess::Terminate() {
    if (Running()) {
        ::kill(pid_, SIGTERM);
    }
}

}  // namespace e2e
