// Web requests: GET of file:// and http:// URLs, form posts, results and error texts, and the
// release of a request however its task ends.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/content/HttpRequest.h"
#include "platform/content/InputLimits.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/os/Files.h"
#include "testing/LoopbackHttpServer.h"
#include "testing/TestSupport.h"

namespace launcher_test {
namespace {

using platform::HttpRequest;
using platform::HttpResult;

// An empty component, needed only because tasks are started and stopped through one.
class Host : public platform::Component {};

// The request is taken by value, so the coroutine frame shares its ownership and drops it when the
// task ends or is stopped. The counter is a reference and must outlive the task.
platform::Task AwaitRequest(std::shared_ptr<HttpRequest> request, int& resumed) {
    platform::HttpCompletion completion = request->Completion();
    co_await completion;
    ++resumed;
}

class HttpTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the engine exists before the game object is
    // created. Moving host above engine would break that.
    HttpTest() : host(platform::GameObject::Create("Host").NewComponent<Host>()) {}

    // Awaits the request from a task and steps frames until the task has resumed.
    bool Await(const std::shared_ptr<HttpRequest>& request) {
        int resumed = 0;
        host.StartTask(AwaitRequest(request, resumed));
        testing_support::StepUntil(
            engine, [&] { return resumed != 0; }, 3000);
        // True only for exactly one resumption; a timeout leaves 0, and a task resumed twice would
        // also fail.
        return resumed == 1;
    }

    testing_support::ConsoleCapture console;
    platform::Engine engine;
    Host& host;
};

TEST_F(HttpTest, FileUrlsGoTheSameRoad) {
    testing_support::TempDir dir;
    // The length is passed explicitly because a plain literal would end at the zero byte. The body
    // must come back with all three bytes.
    platform::File::WriteText(dir.Path() + "/data.bin", std::string("a\0b", 3));

    const auto found = HttpRequest::Get("file://" + dir.Path() + "/data.bin");
    // Even a local file is not finished when Get returns; its result arrives while frames are
    // stepped, as with HTTP.
    EXPECT_FALSE(found->IsComplete());
    ASSERT_TRUE(Await(found));
    EXPECT_EQ(found->result(), HttpResult::Success);
    EXPECT_EQ(found->Body(), (std::vector<uint8_t>{'a', 0, 'b'}));
    EXPECT_EQ(found->error(), "");

    const auto missing = HttpRequest::Get("file://" + dir.Path() + "/none");
    ASSERT_TRUE(Await(missing));
    EXPECT_EQ(missing->result(), HttpResult::NoAnswer);
    EXPECT_THAT(missing->error(), ::testing::HasSubstr("/none"));
}

// A response past the bound ends the transfer as a data-processing error that names the URL
// and the bound, and keeps none of its bytes; a file:// URL of what is no regular file fails
// at once instead of waiting on a FIFO or reading a device without end.
TEST_F(HttpTest, ResponsesAreHeldToTheirBoundAndFileUrlsToRegularFiles) {
    // Puts the static limits back even when an ASSERT returns early, so later tests do not inherit
    // the bound of 1000 bytes.
    struct RestoreLimit {
        ~RestoreLimit() { platform::InputLimits::ResetToDefaults(); }
    } restore;
    platform::InputLimits::fileBytes = 1000;
    testing_support::TempDir dir;
    // 1000 bytes meet the bound exactly and must pass; 1001 is the smallest size that must fail.
    platform::File::WriteText(dir.Path() + "/fits", std::string(1000, 'f'));
    platform::File::WriteText(dir.Path() + "/big", std::string(1001, 'b'));
    ASSERT_EQ(::mkfifo((dir.Path() + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", (dir.Path() + "/zero").c_str()), 0);
    // Both paths answer with 5000 bytes, five times the bound, and differ only in the third field,
    // which is true for /with-length. The bound has to hold either way.
    LoopbackHttpServer server([](const HttpExchange& e) {
        return HttpAnswer{200, std::string(5000, 'h'), e.path == "/with-length"};
    });

    const auto fits = HttpRequest::Get("file://" + dir.Path() + "/fits");
    ASSERT_TRUE(Await(fits));
    EXPECT_EQ(fits->result(), HttpResult::Success);
    EXPECT_EQ(fits->Body().size(), 1000u);
    EXPECT_FALSE(fits->exceededLimit());

    for (const std::string& url : {"file://" + dir.Path() + "/big", server.base() + "/with-length",
                                   server.base() + "/without-length"}) {
        const auto big = HttpRequest::Get(url);
        ASSERT_TRUE(Await(big)) << url;
        EXPECT_EQ(big->result(), HttpResult::BadContent) << url;
        EXPECT_TRUE(big->exceededLimit()) << url;
        EXPECT_EQ(big->error(),
                  "the response of " + url + " is larger than the limit of 1000 bytes");
        EXPECT_TRUE(big->Body().empty()) << url;
    }
    // The empty name makes the URL point at the directory itself. These requests are never
    // awaited: they must already be complete when Get returns, before any frame is stepped.
    for (const char* name : {"/fifo", "/zero", ""}) {
        const std::string url = "file://" + dir.Path() + name;
        const auto other = HttpRequest::Get(url);
        EXPECT_TRUE(other->IsComplete()) << url;
        EXPECT_EQ(other->result(), HttpResult::NoAnswer) << url;
        EXPECT_EQ(other->error(), "cannot read " + url + ": not a regular file");
    }
    // The count covers requests still in progress, not handles: fits is still held here and yet no
    // longer counts.
    EXPECT_EQ(HttpRequest::LiveCount(), 0u);
}

TEST_F(HttpTest, HttpAnswersBecomeResults) {
    LoopbackHttpServer server([](const HttpExchange& e) {
        return e.path == "/ok" ? HttpAnswer{200, "hello"} : HttpAnswer{404, "gone"};
    });
    // Both requests are started before either is awaited, so the second may already be finished
    // when its turn comes. Awaiting it must still resume the task.
    const auto ok = HttpRequest::Get(server.base() + "/ok");
    const auto missing = HttpRequest::Get(server.base() + "/missing");
    ASSERT_TRUE(Await(ok));
    ASSERT_TRUE(Await(missing));
    EXPECT_EQ(ok->result(), HttpResult::Success);
    EXPECT_EQ(std::string(ok->Body().begin(), ok->Body().end()), "hello");
    EXPECT_EQ(ok->Status(), 200);
    // A 404 is an answer, so it is ErrorStatus and keeps its status code. NoAnswer is for cases
    // such as the refused connection below, where no reply arrived.
    EXPECT_EQ(missing->result(), HttpResult::ErrorStatus);
    EXPECT_EQ(missing->error(), "HTTP error 404");
    EXPECT_EQ(missing->Status(), 404);

    // Nothing listens on port 1 of the loopback address.
    const auto refused = HttpRequest::Get("http://127.0.0.1:1/x");
    ASSERT_TRUE(Await(refused));
    EXPECT_EQ(refused->result(), HttpResult::NoAnswer);
    EXPECT_FALSE(refused->error().empty());
}

TEST_F(HttpTest, FormPostSendsTheFieldsInOrderUrlEncoded) {
    LoopbackHttpServer server([](const HttpExchange&) { return HttpAnswer{200, "ignored"}; });
    platform::HttpForm form;
    form.Add("data1", "42");
    form.Add("data2", "type:EventConnLua");
    // This field covers the encoding rules for both name and value: a space becomes +, while & and
    // = become %26 and %3D so they cannot split the field. Each of the three UTF-8 bytes is
    // escaped separately.
    form.Add("x y", "a b&c=\xE4\xB8\xAD");
    const auto post = HttpRequest::Post(server.base() + "/v8k-ams/test/ceshi/data", form);
    ASSERT_TRUE(Await(post));
    EXPECT_EQ(post->result(), HttpResult::Success);

    const auto requests = server.Requests();
    // Exactly one request must arrive: a repeated post would submit the form twice.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/v8k-ams/test/ceshi/data");
    // The server's header map is looked up with a lower-case name.
    EXPECT_EQ(requests[0].headers.at("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].body, "data1=42&data2=type%3AEventConnLua&x+y=a+b%26c%3D%E4%B8%AD");
}

TEST_F(HttpTest, ARequestIsReleasedWhenItsTaskEndsOrIsStopped) {
    LoopbackHttpServer server([](const HttpExchange&) { return HttpAnswer{200, "x"}; });
    // With the gate closed the server takes the request but holds back its answer, so the request
    // is certain to be unfinished when the task is stopped.
    server.SetGateOpen(false);
    {
        int resumed = 0;
        // The request is passed as a temporary, so after this line only the task owns it. That is
        // why stopping the task is enough to bring the live count back to 0.
        const auto handle = host.StartTask(AwaitRequest(HttpRequest::Get(server.base()), resumed));
        EXPECT_EQ(HttpRequest::LiveCount(), 1u);
        // Waiting until the server has seen the request makes the stop hit a transfer under way,
        // not one that has yet to start.
        testing_support::StepUntil(
            engine, [&] { return !server.Requests().empty(); }, 3000);
        ASSERT_EQ(server.Requests().size(), 1u);
        host.StopTask(handle);
        EXPECT_EQ(HttpRequest::LiveCount(), 0u);
        EXPECT_EQ(resumed, 0);
    }
    // The gate must open again before the next request, which would otherwise wait for an answer
    // until Await gives up.
    server.SetGateOpen(true);
    ASSERT_TRUE(Await(HttpRequest::Get(server.base())));
    EXPECT_EQ(HttpRequest::LiveCount(), 0u);

    const auto released = HttpRequest::Get(server.base());
    // Releasing by hand ends the request at once, without a frame being stepped. The handle stays
    // usable and reports NoAnswer with a fixed text, so a caller can tell this from a network
    // failure.
    released->Release();
    EXPECT_EQ(HttpRequest::LiveCount(), 0u);
    EXPECT_EQ(released->result(), HttpResult::NoAnswer);
    EXPECT_EQ(released->error(), "Request released");
}

}  // namespace
}  // namespace launcher_test
