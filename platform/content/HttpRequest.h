#pragma once
// Web requests on libcurl's multi interface, driven on the main thread once per frame so that
// no request ever blocks a frame for the network. "file://" URLs take the same road.
//
// A request starts when it is made. A frame-driven task waits for it with
//     co_await request->Completion();
// and resumes in the first frame in which it has completed. The first poll of a frame drives
// every transfer in flight once (HttpRequest::PumpAll), so requests progress while some task
// waits on them. The wait object refers to the request weakly: the task's own std::shared_ptr
// decides how long the request lives.
//
// Bounds: a response body may hold at most InputLimits::fileBytes (read when the request
// starts); the transfer stops at the bound and the request ends as `BadContent`
// with exceededLimit() set. A "file://" URL must name a regular file: a folder, a FIFO or a
// device ends the request at once as `NoAnswer`, without waiting on it.
//
// Release: a request's transfer goes as soon as it completes (its result, status, bytes and
// error text stay with the request), when the last std::shared_ptr to it goes (a task that
// fails or is stopped drops its own), or by Release().
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/content/HttpForm.h"

namespace platform {

enum class HttpResult {
    Pending,
    Success,
    // No answer: unreachable host, refused connection, unreadable local file, ...
    NoAnswer,
    // The server answered with an error status (400 and above).
    ErrorStatus,
    // The answer arrived but could not be taken in.
    BadContent,
};

class HttpRequest;

// The engine wait object of a request (see platform/engine/Task.h); it ends when the request has
// completed or is gone.
class HttpCompletion {
public:
    explicit HttpCompletion(std::weak_ptr<HttpRequest> request) : request_(std::move(request)) {}
    bool StillWaiting();

private:
    std::weak_ptr<HttpRequest> request_;
};

class HttpRequest : public std::enable_shared_from_this<HttpRequest> {
    struct Key {};

public:
    // Starts a GET of `url`.
    static std::shared_ptr<HttpRequest> Get(std::string url);
    // Starts a POST of the form to `url`, URL-encoded as an HTML form.
    static std::shared_ptr<HttpRequest> Post(std::string url, const HttpForm& form);

    HttpRequest(Key, std::string url);
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // What a task awaits.
    HttpCompletion Completion() { return HttpCompletion(weak_from_this()); }
    // Drives the transfers (at most once per frame) and tells whether this request is still
    // in progress.
    bool StillWaiting();

    bool IsComplete() const { return result_ != HttpResult::Pending; }
    HttpResult result() const { return result_; }
    // Empty while in progress and on success; otherwise what went wrong.
    const std::string& error() const { return error_; }
    // The HTTP status, 0 when none was received (and for file:// URLs).
    int64_t Status() const { return response_code_; }
    const std::vector<uint8_t>& Body() const { return body_; }
    // Moves the body out; the request holds no bytes afterwards.
    std::vector<uint8_t> TakeBody() { return std::exchange(body_, {}); }
    // The response went past the bound on its size; error() names the URL and the bound.
    bool exceededLimit() const { return exceeded_limit_; }
    const std::string& url() const { return url_; }

    // Releases the transfer now; a request still in progress ends as `NoAnswer`
    // "Request released".
    void Release();

    // Drives every transfer in flight once, and completes those that have finished. Called by
    // StillWaiting at most once per frame; the host may call it too.
    static void PumpAll();
    // Transfers not yet released (for tests that check releases).
    static size_t LiveCount();

private:
    struct Transfer;
    void Start(const HttpForm* form);
    void Complete(int curlCode);
    void Fail(HttpResult result, std::string error);
    size_t Take(const char* data, size_t size);

    std::string url_;
    std::unique_ptr<Transfer> transfer_;
    HttpResult result_ = HttpResult::Pending;
    std::string error_;
    int64_t response_code_ = 0;
    std::vector<uint8_t> body_;
    size_t max_bytes_ = 0;
    bool exceeded_limit_ = false;
};

}  // namespace platform
