// Files read and written by name: only regular files, never waiting on a FIFO; whole-file
// reads held to their bound; paths joined inside their folder; local paths as URL paths.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>

#include "platform/content/UrlPath.h"
#include "platform/os/Errors.h"
#include "platform/os/Files.h"
#include "testing/TestSupport.h"

namespace platform_test {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

// Runs `work` on a thread of its own and tells what it raised. A FIFO that the work still
// waits on after two seconds is opened from the other side, so a failing test ends.
std::optional<std::string> RaisedPromptly(const std::string& fifo,
                                          const std::function<void()>& work) {
    // The work runs on its own thread, so a blocked open holds up that thread and not the
    // two-second wait below. Capturing by reference is sound because both ways out wait for the
    // task to finish first.
    auto done = std::async(std::launch::async, [&]() -> std::optional<std::string> {
        try {
            // Only an IOError becomes text here. Another exception is stored in the future and
            // rethrown by get() in the calling test.
            work();
        } catch (const platform::IOError& e) {
            return std::string(e.what());
        }
        return std::nullopt;
    });
    if (done.wait_for(2s) == std::future_status::ready) {
        return done.get();
    }
    ADD_FAILURE() << "still waiting on " << fifo;
    const int other = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    done.wait();
    ::close(other);
    // This text lacks the phrase the caller searches for, so the caller's own check fails too and
    // names the case.
    return "blocked";
}

TEST(Files, OnlyRegularFilesAreReadOrWrittenAndNothingWaitsOnAFifo) {
    testing_support::TempDir dir;
    const std::string fifo = dir.Path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nobody holds the other end of the FIFO, so a plain open of it would wait. /dev/zero has no
    // end, and the expected message shows that the file's kind stops the read, not the
    // 1,048,576-byte bound.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"read a FIFO", [&] { platform::File::ReadBytes(fifo); }},
        {"replace a FIFO", [&] { platform::File::WriteText(fifo, "x"); }},
        {"append to a FIFO", [&] { platform::File::AppendText(fifo, "x"); }},
        {"read a folder", [&] { platform::File::ReadBytes(dir.Path()); }},
        {"read a device", [&] { platform::File::ReadBytes("/dev/zero", 1 << 20); }},
        {"append to a device", [&] { platform::File::AppendText("/dev/null", "x"); }},
    };
    for (const auto& [name, work] : cases) {
        const auto raised = RaisedPromptly(fifo, work);
        // An assertion that ends the test, since the next line dereferences the optional.
        ASSERT_TRUE(raised.has_value()) << name;
        EXPECT_THAT(*raised, HasSubstr("not a regular file")) << name;
    }
    // Exists answers false although the path is there. IsNonRegular tells that apart from a
    // missing name, and shows that the refused replace left the FIFO in place.
    EXPECT_FALSE(platform::File::Exists(fifo));
    EXPECT_TRUE(platform::File::IsNonRegular(fifo));
    EXPECT_FALSE(platform::File::IsNonRegular(dir.Path() + "/none"));
}

TEST(Files, AWholeFileReadStopsAtItsBound) {
    testing_support::TempDir dir;
    const std::string file = dir.Path() + "/data.bin";
    platform::File::WriteText(file, std::string(5000, 'd'));
    // The bound is inclusive: 5000 bytes pass a bound of 5000, while 4999 refuses the same file
    // below.
    EXPECT_EQ(platform::File::ReadBytes(file, 5000).size(), 5000u);
    EXPECT_EQ(platform::File::ReadBytes(file).size(), 5000u);
    try {
        platform::File::ReadBytes(file, 4999);
        ADD_FAILURE() << "a file past its bound was read";
    } catch (const platform::InputLimitError& e) {
        EXPECT_EQ(e.limit(), 4999u);
        EXPECT_EQ(std::string(e.what()),
                  "the file '" + file + "' is larger than the limit of 4999 bytes");
    }

    // A sparse file of 3 GiB is refused from its size, before a byte is read or held.
    const std::string sparse = dir.Path() + "/sparse.bin";
    platform::File::WriteText(sparse, "");
    // The file must exist before truncate can extend it. The off_t operand matters: 3 << 30 is
    // 3,221,225,472, too large for a 32-bit int.
    ASSERT_EQ(::truncate(sparse.c_str(), off_t{3} << 30), 0);
    EXPECT_THROW(platform::File::ReadBytes(sparse, size_t{256} << 20), platform::InputLimitError);
}

TEST(Paths, JoinInsideKeepsTheResultInItsFolder) {
    // What counts is the depth along the way, not the final place. "code/../a.dll" goes down one
    // and back to zero, so it is joined with its dots kept; "code/../../a.dll" drops below zero
    // and gives nullopt. "../data/a.dll" is refused though it would end up back in /data. A
    // backslash separates like a slash, and "%2e" is taken literally.
    const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
        {"code/a.dll", "/data/code/a.dll"},
        {"code/../a.dll", "/data/code/../a.dll"},
        {"./a.dll", "/data/./a.dll"},
        {"a..b/..c", "/data/a..b/..c"},
        {"%2e%2e/x", "/data/%2e%2e/x"},
        {"..", std::nullopt},
        {"../data/a.dll", std::nullopt},
        {"code/../../a.dll", std::nullopt},
        {R"(code\..\..\a.dll)", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"\\x", std::nullopt},
        {"C:x.dll", std::nullopt},
    };
    for (const auto& [relative, joined] : cases) {
        EXPECT_EQ(platform::Path::JoinInside("/data", relative), joined) << relative;
    }
}

TEST(Paths, EachComponentBecomesAUrlPathSegment) {
    // A percent sign in a name is itself escaped, so "%41" becomes "%2541" and one decoding gives
    // back the name, not "A". The explicit length 6 keeps the zero byte, where a plain literal
    // would stop at "/d/a".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/data/AssetBundles/Linux/code/runtime.dll_12",
         "file:///data/AssetBundles/Linux/code/runtime.dll_12"},
        {"C:/games/pkg/a.txt", "file://C:/games/pkg/a.txt"},
        {"/d/a%41.dll", "file:///d/a%2541.dll"},
        {"/d/%2e%2e%2fx", "file:///d/%252e%252e%252fx"},
        {"/d/a b#c?d", "file:///d/a%20b%23c%3Fd"},
        {std::string("/d/a\0b", 6), "file:///d/a%00b"},
        {"/d/caf\xC3\xA9", "file:///d/caf%C3%A9"},
        {"/d/x-._~!$&'()*+,;=:@", "file:///d/x-._~!$&'()*+,;=:@"},
    };
    for (const auto& [path, url] : cases) {
        EXPECT_EQ(platform::UrlPath::FileUrl(path), url) << path;
    }
}

}  // namespace
}  // namespace platform_test
