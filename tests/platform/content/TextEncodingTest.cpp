// The default text encoding, lower-casing, printable texts, and host text messages read from a
// stream and delivered to a named method of a scene object.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/content/HostMessages.h"
#include "platform/content/InputLimits.h"
#include "platform/content/TextEncoding.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "testing/TestSupport.h"

namespace platform_test {
namespace {

using ::testing::ElementsAre;

// Passes the text on as unsigned bytes with an explicit length, so a zero byte inside it does not
// end it. The span only borrows the bytes; the caller's string must live through the call.
std::string Decode(std::string_view bytes) {
    return platform::Encoding::DecodeDefault(
        std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

TEST(TextEncoding, DecodesUtf8AndReplacesWhatIsNotWellFormed) {
    // The UTF-8 form of U+FFFD, the replacement character. The cases expect one per rejected byte,
    // not one per broken sequence: E2 82 cut short at the end gives two.
    const std::string r = "\xEF\xBF\xBD";
    // The literal with \xFF is split in two because a hex escape takes every hex digit that
    // follows, and the letter b is one.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a.dll", "a.dll"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},  // a byte order mark stays a character
        {"a\xFF"
         "b",
         "a" + r + "b"},
        {"\xC0\xAF", r + r},                  // overlong
        {"\xED\xA0\x80", r + r + r},          // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
        {"ab\xE2\x82", "ab" + r + r},         // cut short at the end
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(Decode(in), out) << in;
    }
}

TEST(TextEncoding, LengthCountsUtf16UnitsAndLowerCasingIsAsciiOnly) {
    using platform::Encoding::Utf16Length;
    EXPECT_EQ(Utf16Length(""), 0u);
    EXPECT_EQ(Utf16Length(" y"), 2u);
    EXPECT_EQ(Utf16Length("\xC3\xA9"), 1u);          // one letter in two bytes
    EXPECT_EQ(Utf16Length("\xF0\x9F\x98\x80"), 2u);  // a surrogate pair
    // The last letter is a capital E with an acute accent, C3 89. It must come out unchanged,
    // while the ASCII capitals before it are lowered.
    EXPECT_EQ(platform::LowerAscii("Code/Runtime.DLL \xC3\x89"), "code/runtime.dll \xC3\x89");
}

TEST(TextEncoding, PrintableEscapesControlsMalformedBytesAndTheBackslash) {
    // Escapes are written byte by byte: U+009B is well-formed UTF-8 but a control, so its two
    // bytes become \xc2\x9b. The backslash is doubled so that text which already contains \x00
    // cannot be mistaken for an escaped zero byte. The case with the zero byte needs its length
    // given, or the string would end at "a".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain a.dll", "plain a.dll"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x1b[31mred\r\n\t\x7f", R"(\x1b[31mred\x0d\x0a\x09\x7f)"},
        {"c1 \xC2\x9B and \xC2\xA0", "c1 \\xc2\\x9b and \xC2\xA0"},  // NBSP stays
        {"bad \xFF\xC3", "bad \\xff\\xc3"},
        {"a\\b", "a\\\\b"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(platform::Encoding::Printable(in), out) << in;
    }
}

class Receiver : public platform::Component {
public:
    // The handler is registered in the constructor, so the component takes messages as soon as it
    // exists. The any_cast needs the argument to be exactly a std::string and throws for any other
    // type.
    Receiver() {
        TakeMessage("OnMsgFromJs", [this](const std::any& a) {
            received.push_back(std::any_cast<std::string>(a));
        });
    }
    std::vector<std::string> received;
};

// Feeds HostMessages through a real pipe: the tests write to fds[1] and the reader gets fds[0].
// Members are built in declaration order, so the engine is there before the receiver's object is
// created in it. Each test's HostMessages is a local and is gone before the destructor closes the
// read end.
class HostMessagesTest : public ::testing::Test {
protected:
    HostMessagesTest()
        : receiver(platform::GameObject::Create("Launcher").NewComponent<Receiver>()) {
        if (::pipe(fds) != 0) {
            ADD_FAILURE() << "pipe";
        }
    }
    ~HostMessagesTest() override {
        ::close(fds[0]);
        // A test that has closed the write end itself marks it with -1, so it is not closed a
        // second time here.
        if (fds[1] >= 0) {
            ::close(fds[1]);
        }
    }
    void Write(std::string_view text) {
        ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // Delivers on the calling thread until `count` messages have arrived, or gives up after 3000
    // rounds of at least a millisecond each. It reports no failure itself; the caller's
    // expectations do. One delivery may bring more than `count`.
    void DeliverUntil(platform::HostMessages& messages, size_t count) {
        for (int i = 0; i < 3000 && receiver.received.size() < count; ++i) {
            messages.DeliverQueued();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    testing_support::ConsoleCapture console;
    platform::Engine engine;
    Receiver& receiver;
    int fds[2] = {-1, -1};
};

TEST_F(HostMessagesTest, LinesOfAStreamArriveInOrderAfterPostedOnes) {
    platform::HostMessages messages("Launcher", "OnMsgFromJs");
    messages.Post("from the command line");
    messages.StartReading(fds[0]);
    // The carriage return before the line feed is not part of the line, and "sec" is held back
    // until the next write completes it as "second".
    Write("dataVersion=7\r\nsec");
    Write("ond\n\nlast without line end");
    ::close(fds[1]);
    // Closing the write end is what ends the last line, as no line feed follows it.
    fds[1] = -1;
    DeliverUntil(messages, 5);
    EXPECT_THAT(receiver.received, ElementsAre("from the command line", "dataVersion=7", "second",
                                               "", "last without line end"));
}

// A line past its bound is dropped whole, however many reads it spans, with one console error
// each; the lines around it arrive.
TEST_F(HostMessagesTest, ALineLongerThanItsBoundIsDroppedAndReadingGoesOn) {
    // The limit is shared state, so it is put back by a destructor, which also runs when a failed
    // ASSERT leaves the test early.
    struct RestoreLimit {
        ~RestoreLimit() { platform::InputLimits::ResetToDefaults(); }
    } restore;
    platform::InputLimits::hostMessageLineBytes = 8;
    platform::HostMessages messages("Launcher", "OnMsgFromJs");
    messages.StartReading(fds[0]);
    // Eight bytes are just within the limit and nine are past it; the line feed does not count.
    Write("12345678\n123456789\n");
    Write(std::string(10000, 'x'));
    // Continues the line of x's: 20000 bytes in all, but one line and so one error.
    Write(std::string(10000, 'y') + "\nafter\n");
    Write("unended and too long");
    ::close(fds[1]);
    fds[1] = -1;
    DeliverUntil(messages, 2);
    // The error for the unended line can come after "after" has been delivered, since it is known
    // to be over only when the stream ends.
    ASSERT_TRUE(testing_support::WaitFor(
        [&] { return console.Texts(platform::LogLevel::Error).size() >= 3; }));
    // With the reader stopped, one last delivery brings out anything still queued, so a wrongly
    // kept line would show up below.
    messages.StopReading();
    messages.DeliverQueued();
    EXPECT_THAT(receiver.received, ElementsAre("12345678", "after"));
    const std::string dropped =
        "Host messages: a line is larger than the limit of 8 bytes; it is dropped";
    EXPECT_THAT(console.Texts(platform::LogLevel::Error), ElementsAre(dropped, dropped, dropped));
}

TEST_F(HostMessagesTest, StoppingDoesNotWaitForTheStreamToEnd) {
    platform::HostMessages messages("Launcher", "OnMsgFromJs");
    messages.StartReading(fds[0]);
    Write("one\n");
    DeliverUntil(messages, 1);
    messages.StopReading();  // the write end is still open
    EXPECT_THAT(receiver.received, ElementsAre("one"));
}

TEST_F(HostMessagesTest, AMessageForAMissingObjectIsReportedAndTheNextStillArrives) {
    platform::HostMessages elsewhere("Nobody", "OnMsgFromJs");
    elsewhere.Post("lost");
    // The count includes a message whose object was not found: it has left the queue and is not
    // tried again.
    EXPECT_EQ(elsewhere.DeliverQueued(), 1u);
    EXPECT_EQ(console.Texts(platform::LogLevel::Error).size(), 1u);
    platform::HostMessages messages("Launcher", "OnMsgFromJs");
    messages.Post("kept");
    messages.DeliverQueued();
    EXPECT_THAT(receiver.received, ElementsAre("kept"));
}

}  // namespace
}  // namespace platform_test
