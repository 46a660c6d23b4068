/*
 * Runs web requests over one shared curl multi handle without blocking the caller. Get and Post
 * make a request, and Start adds its easy handle to the multi handle. The first StillWaiting call
 * of a frame runs PumpAll, which moves the transfers along, feeds body bytes to Take through the
 * write callback and passes finished transfers to Complete. Curl holds a raw pointer to the
 * request, so a transfer must never outlive its request. The shared counters and the slot have no
 * lock, so all calls belong on one thread.
 */
#include "platform/content/HttpRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/content/InputLimits.h"
#include "platform/engine/Time.h"
#include "platform/os/Errors.h"
#include "platform/os/Files.h"

namespace platform {
namespace {

// The one multi handle of the process, alive while a transfer needs it.
struct Multi {
    Multi() {
        static std::once_flag global;
        std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        handle = curl_multi_init();
        if (handle == nullptr) {
            throw IOError("HTTP: cannot make a transfer set");
        }
    }
    ~Multi() { curl_multi_cleanup(handle); }
    Multi(const Multi&) = delete;
    Multi& operator=(const Multi&) = delete;

    CURLM* handle = nullptr;
};

std::weak_ptr<Multi>& MultiSlot() {
    static std::weak_ptr<Multi> slot;
    return slot;
}

// The slot holds only a weak reference, so the last Transfer to go takes the multi handle with it,
// and the next request makes a new one.
std::shared_ptr<Multi> SharedMulti() {
    auto multi = MultiSlot().lock();
    if (!multi) {
        multi = std::make_shared<Multi>();
        MultiSlot() = multi;
    }
    return multi;
}

size_t g_live = 0;
int64_t g_last_pumped_frame = -1;

// The local path of a "file://" URL when something other than a regular file stands there.
bool NamesOtherThanFile(const std::string& url) {
    if (!url.starts_with("file://")) {
        return false;
    }
    CURLU* parsed = curl_url();
    if (parsed == nullptr) {
        return false;
    }
    bool other = false;
    char* path = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_PATH, &path, CURLU_URLDECODE) == CURLUE_OK) {
        other = File::IsNonRegular(path);
    }
    curl_free(path);
    curl_url_cleanup(parsed);
    return other;
}

bool IsBadContent(CURLcode code) {
    return code == CURLE_WRITE_ERROR || code == CURLE_BAD_CONTENT_ENCODING ||
           code == CURLE_FILESIZE_EXCEEDED || code == CURLE_OUT_OF_MEMORY;
}

}  // namespace

// Owns the easy handle and a share of the multi handle. The destructor takes the easy handle out
// of the set before cleaning it up, and `multi` is released only after that body has run, so the
// set is still there for the removal.
struct HttpRequest::Transfer {
    explicit Transfer(std::shared_ptr<Multi> m) : multi(std::move(m)), easy(curl_easy_init()) {
        if (easy == nullptr) {
            throw IOError("HTTP: cannot make a transfer");
        }
        ++g_live;
    }
    ~Transfer() {
        if (in_multi) {
            curl_multi_remove_handle(multi->handle, easy);
        }
        curl_easy_cleanup(easy);
        --g_live;
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    std::shared_ptr<Multi> multi;
    CURL* easy;
    bool in_multi = false;
    char error_buffer[CURL_ERROR_SIZE] = {};
};

std::shared_ptr<HttpRequest> HttpRequest::Get(std::string url) {
    auto request = std::make_shared<HttpRequest>(Key{}, std::move(url));
    request->Start(nullptr);
    return request;
}

std::shared_ptr<HttpRequest> HttpRequest::Post(std::string url, const HttpForm& form) {
    auto request = std::make_shared<HttpRequest>(Key{}, std::move(url));
    request->Start(&form);
    return request;
}

HttpRequest::HttpRequest(Key, std::string url) : url_(std::move(url)) {}

// Defaulted here because unique_ptr needs the full Transfer type to destroy it, and the header
// only declares it.
HttpRequest::~HttpRequest() = default;

void HttpRequest::Start(const HttpForm* form) {
    transfer_ = std::make_unique<Transfer>(SharedMulti());
    CURL* easy = transfer_->easy;
    curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer_->error_buffer);
    // PumpAll gets the request back from this pointer when the transfer is done.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    // The unary plus turns the lambda into a plain function pointer; curl_easy_setopt is variadic
    // and would not convert it.
    curl_easy_setopt(
        easy, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* self) {
            return static_cast<HttpRequest*>(self)->Take(data, size * count);
        });
    max_bytes_ = InputLimits::fileBytes;
    // Refuses at once a response that announces its size past the bound; Take stops the rest.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(std::min<uint64_t>(max_bytes_, INT64_MAX)));
    if (form != nullptr) {
        const std::string encoded = form->Encode();
        // Must come before COPYPOSTFIELDS, which copies this many bytes at the moment it is set.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(encoded.size()));
        // Copied by curl: the form may go before the transfer ends.
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, encoded.c_str());
    }
    // Checked before the transfer joins the set, so curl never opens such a path. The request is
    // then already complete when Get or Post returns it.
    if (NamesOtherThanFile(url_)) {
        Fail(HttpResult::NoAnswer, "cannot read " + url_ + ": not a regular file");
        return;
    }
    const CURLMcode added = curl_multi_add_handle(transfer_->multi->handle, easy);
    if (added != CURLM_OK) {
        Fail(HttpResult::NoAnswer, curl_multi_strerror(added));
        return;
    }
    transfer_->in_multi = true;
}

void HttpRequest::Fail(HttpResult result, std::string error) {
    transfer_.reset();
    result_ = result;
    error_ = std::move(error);
}

size_t HttpRequest::Take(const char* data, size_t size) {
    // The body never grows past max_bytes_, so the subtraction cannot wrap. With a bound of 100
    // and 90 bytes held, 10 more are taken and 11 are refused.
    if (size > max_bytes_ - body_.size()) {
        exceeded_limit_ = true;
        return 0;  // anything but `size` ends the transfer
    }
    body_.insert(body_.end(), data, data + size);
    return size;
}

void HttpRequest::Complete(int curlCode) {
    const auto code = static_cast<CURLcode>(curlCode);
    long status = 0;
    curl_easy_getinfo(transfer_->easy, CURLINFO_RESPONSE_CODE, &status);
    response_code_ = status;
    // Copied first, because the buffer is part of the transfer and goes with the reset below.
    const std::string curlError = transfer_->error_buffer;
    // Everything is taken over: a completed request holds no transfer.
    transfer_.reset();
    if (code == CURLE_OK) {
        if (status >= 400) {
            result_ = HttpResult::ErrorStatus;
            error_ = "HTTP error " + std::to_string(status);
        } else {
            result_ = HttpResult::Success;
        }
        return;
    }
    // The bound shows up in two ways: a refusal by Take ends as a write error with the flag set,
    // and an announced size ends as CURLE_FILESIZE_EXCEEDED. Both get the same result and text
    // here, and the partial body is dropped; other failures keep the bytes that had arrived.
    if (exceeded_limit_ || code == CURLE_FILESIZE_EXCEEDED) {
        exceeded_limit_ = true;
        body_.clear();
        body_.shrink_to_fit();
        result_ = HttpResult::BadContent;
        error_ = InputLimitError("the response of " + url_, max_bytes_).what();
        return;
    }
    result_ = IsBadContent(code) ? HttpResult::BadContent : HttpResult::NoAnswer;
    error_ = !curlError.empty() ? curlError : std::string(curl_easy_strerror(code));
}

bool HttpRequest::StillWaiting() {
    if (IsComplete()) {
        return false;
    }
    // However many tasks wait in a frame, only the first call pumps. The state is read again
    // afterwards, since the pump may have completed this very request.
    if (const int64_t frame = Time::FrameNumber(); frame != g_last_pumped_frame) {
        g_last_pumped_frame = frame;
        PumpAll();
    }
    return !IsComplete();
}

bool HttpCompletion::StillWaiting() {
    const auto request = request_.lock();
    return request && request->StillWaiting();
}

void HttpRequest::Release() {
    // A completed request has no transfer left, so its result and error stay as they are.
    if (!transfer_) {
        return;
    }
    transfer_.reset();
    if (!IsComplete()) {
        result_ = HttpResult::NoAnswer;
        error_ = "Request released";
    }
}

void HttpRequest::PumpAll() {
    // This reference keeps the multi handle alive through the loop: Complete drops transfers, and
    // the last one would otherwise destroy the handle while it is still being read.
    const auto multi = MultiSlot().lock();
    if (!multi) {
        return;
    }
    int running = 0;
    curl_multi_perform(multi->handle, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi->handle, &left)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        void* self = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &self);
        // Read the result before Complete removes the handle: the message goes with it.
        const CURLcode code = message->data.result;
        static_cast<HttpRequest*>(self)->Complete(code);
    }
}

size_t HttpRequest::LiveCount() {
    return g_live;
}

}  // namespace platform
