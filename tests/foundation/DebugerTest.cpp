/*
 * Checks the logger by what leaves it: the text file, the captured console and the strings handed
 * to the upload hook. The fixture resets the logger's static state, points it at a temporary
 * folder and runs it on a manual clock, so file contents can be compared byte for byte. LogError
 * goes to the console and through a repeat filter to file and hook, while PrintLog writes a file
 * line and feeds an upload cache that is sent when its last argument is true. The final test does
 * without the fixture and compares log folders across platforms.
 */
#include "foundation/Debuger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/engine/Application.h"
#include "platform/os/Files.h"
#include "testing/TestSupport.h"

using clientcore::Object;
using clientcore::Text;

namespace {

using platform::LogLevel;
using testing_support::ReadFile;

const std::string kBom = "\xEF\xBB\xBF";
// What a new file holds when no user field was set before the first line: empty texts, channel 0
// and a closing blank line.
const std::string kEmptyHeader = "user_name:\r\nchar_name:\r\nchar_id:\r\nchannel_id:0\r\n\r\n";

class DebugerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The logger's state is static and so shared by the tests of one process; without this,
        // line numbers, repeat counts and the cache would carry over.
        Debuger::ResetForTesting();
        platform::Application::ResetToDefaults();
        // On Android the log folder lies under the persistent data folder, which the next line
        // turns into the temporary one. On a desktop platform it would come from the application
        // data folder instead.
        platform::Application::SetPlatform(platform::Platform::Android);
        platform::Application::SetPersistentDataFolder(dir_.Path());
    }
    void TearDown() override {
        Debuger::ResetForTesting();
        platform::Application::ResetToDefaults();
    }

    std::string LogFolder() const { return dir_.Path() + "/Log"; }
    // The run's file for a first line at 09:05:02 on 7 March.
    std::string LogFile() const { return LogFolder() + "/3.7(09.05.02).txt"; }

    // Installs a hook that records what it receives, the stack text cut off.
    void RecordUploads() {
        // The hook captures this fixture, so it must not be called once the fixture is gone. The
        // mutex lets it run on another thread than the one reading Uploads().
        Debuger::actionUpdown = [this](const Text& text) {
            std::lock_guard lock(mutex_);
            const std::string& t = text.value();
            // LogError uploads its text, CRLF and then stack lines that start with "  at ".
            // Keeping cut + 2 characters turns "boom\r\n  at ..." into "boom\r\n"; an upload
            // without a stack is recorded whole.
            const size_t cut = t.find("\r\n  at ");
            uploads_.push_back(cut == std::string::npos ? t : t.substr(0, cut + 2));
        };
    }
    std::vector<std::string> Uploads() {
        std::lock_guard lock(mutex_);
        return uploads_;
    }

    testing_support::TempDir dir_;
    testing_support::ManualClockScope clock_;
    testing_support::ConsoleCapture console_;
    std::mutex mutex_;
    std::vector<std::string> uploads_;
};

TEST_F(DebugerTest, FirstLineCreatesFileWithByteOrderMarkHeaderAndNumberedLines) {
    Debuger::userName = "player one";
    Debuger::charName = "勇者";
    Debuger::charID = "000123";
    Debuger::channelID = 7;
    Debuger::LogError("boom");
    // The header was written together with the first line, so this name must not turn up in the
    // file.
    Debuger::userName = "set too late";
    // 1.5 seconds after 9:05:02 shows as 9:05:03, since the stamp holds whole seconds only.
    clock_.Clock().Advance(1.5);
    Debuger::PrintLog("trace", false, false);

    EXPECT_EQ(ReadFile(LogFile()),
              kBom +
                  "user_name:player one\r\nchar_name:勇者\r\nchar_id:000123\r\nchannel_id:7\r\n\r\n"
                  "1.2026/3/7 9:05:02boom\r\n"
                  "2.2026/3/7 9:05:03trace\r\n");
    EXPECT_EQ(console_.Texts(LogLevel::Error), std::vector<std::string>{"boom"});
    EXPECT_TRUE(console_.Texts(LogLevel::Info).empty()) << "trace lines do not reach the console";
}

// The file name has month, day and time but no year, so a run can meet a file from an earlier
// year. Its content is kept, no second byte order mark or header is added, and numbering still
// starts at 1.
TEST_F(DebugerTest, FileOfTheSameNameIsAppendedToWithoutHeader) {
    platform::Directory::Make(LogFolder());
    platform::File::WriteText(LogFile(), "earlier year\r\n");
    Debuger::LogError("again");
    EXPECT_EQ(ReadFile(LogFile()), "earlier year\r\n1.2026/3/7 9:05:02again\r\n");
}

// 23:59:58 plus 3 seconds is 0:00:01 on 1 January 2027. The second line carries that new date, yet
// it goes into the file named after the first line.
TEST_F(DebugerTest, FileNameIsFixedAtTheFirstLineOfTheRun) {
    clock_.Clock().SetLocal(platform::LocalDateTime::FromParts(2026, 12, 31, 23, 59, 58));
    Debuger::LogError("one");
    clock_.Clock().Advance(3.0);  // into the next year
    Debuger::LogError("two");
    EXPECT_EQ(ReadFile(LogFolder() + "/12.31(23.59.58).txt"),
              kBom + kEmptyHeader + "1.2026/12/31 23:59:58one\r\n2.2027/1/1 0:00:01two\r\n");
}

TEST_F(DebugerTest, RepeatFilterPassesTheFirstTenthAndHundredthOccurrence) {
    RecordUploads();
    for (int i = 0; i < 150; ++i) {
        Debuger::LogError("disk full");
        if (i < 12) {
            Debuger::LogError("disk ful1");  // one character apart: counted on its own
        }
    }
    // The console is not filtered: 150 + 12 = 162 lines, against five in the file and five
    // uploads.
    EXPECT_EQ(console_.Texts(LogLevel::Error).size(), 162u);
    EXPECT_EQ(Uploads(),
              (std::vector<std::string>{"disk full\r\n", "disk ful1\r\n", "次数：10  disk full\r\n",
                                        "次数：10  disk ful1\r\n", "次数：100  disk full\r\n"}));
    EXPECT_EQ(ReadFile(LogFile()), kBom + kEmptyHeader +
                                       "1.2026/3/7 9:05:02disk full\r\n"
                                       "2.2026/3/7 9:05:02disk ful1\r\n"
                                       "3.2026/3/7 9:05:02次数：10  disk full\r\n"
                                       "4.2026/3/7 9:05:02次数：10  disk ful1\r\n"
                                       "5.2026/3/7 9:05:02次数：100  disk full\r\n");
}

TEST_F(DebugerTest, UploadCarriesTheTextThenCrLfThenTheCallStack) {
    Text received;
    Debuger::actionUpdown = [&](const Text& text) { received = text; };
    Debuger::LogError("with stack");
    // An empty Text would mean the hook was never called; stopping here keeps the next line from
    // dereferencing it.
    ASSERT_TRUE(received);
    // rfind with position 0 can match only at the very start, which makes this a prefix test that
    // leaves the stack's content open.
    EXPECT_EQ(received->rfind("with stack\r\n  at ", 0), 0u) << *received;
}

// OnOff governs the file alone: not even the folder is made, while the hook still gets the error
// and, later, both cached lines in one upload.
TEST_F(DebugerTest, SwitchedOffWritesNoFileButStillUploadsAndCaches) {
    RecordUploads();
    Debuger::OnOff = false;
    Debuger::LogError("not on disk");
    Debuger::PrintLog("cached", false, false);
    Debuger::PrintLog("sent", false, true);
    EXPECT_FALSE(std::filesystem::exists(LogFolder()));
    EXPECT_EQ(Uploads(),
              (std::vector<std::string>{"not on disk\r\n", "1.cached\r\n2.sent\r\n\r\n"}));
}

TEST_F(DebugerTest, PrintLogUploadsTheWholeCacheAndRestartsItsNumbering) {
    RecordUploads();
    Debuger::PrintLog("a", false, false);
    Debuger::PrintLog(Text(), false, false);  // a missing message still takes a cache line
    Debuger::PrintLog("b", false, true);
    Debuger::PrintLog("c", true, true);
    EXPECT_EQ(Uploads(), (std::vector<std::string>{"1.a\r\n2.\r\n3.b\r\n\r\n", "1.c\r\n\r\n"}));
    EXPECT_EQ(console_.Texts(LogLevel::Info), std::vector<std::string>{"c"});
    // The file numbers run on across uploads; the missing message wrote no line.
    EXPECT_EQ(ReadFile(LogFile()), kBom + kEmptyHeader +
                                       "1.2026/3/7 9:05:02a\r\n2.2026/3/7 9:05:02b\r\n"
                                       "3.2026/3/7 9:05:02c\r\n");
}

TEST_F(DebugerTest, PrintLogWithoutHookStillEmptiesTheCache) {
    Debuger::PrintLog("lost", false, true);
    RecordUploads();
    Debuger::PrintLog("kept", false, true);
    EXPECT_EQ(Uploads(), std::vector<std::string>{"1.kept\r\n\r\n"});
}

TEST_F(DebugerTest, ErrorEntriesFormTheirTexts) {
    RecordUploads();
    Debuger::LogError(Object(42));
    Debuger::LogError(Object("msg"), Object());
    Debuger::LogError(Object("msg"), Object("Player"));
    Debuger::LogError(Object());  // console only
    Debuger::LogErrorFormat("{0} of {1:D2} {2}", 3, 7);
    Debuger::LogErrorFormat("{0}", std::vector<Object>{Object(true)});
    // Six calls give five uploads, as the missing object has no text to send. A context is joined
    // to its message, {1:D2} turns 7 into 07, and {2} has no argument and leaves only the blank
    // before it.
    EXPECT_EQ(Uploads(), (std::vector<std::string>{"42\r\n", "msg\r\n", "msgPlayer\r\n",
                                                   "3 of 07 \r\n", "True\r\n"}));
    const auto lines = console_.Lines();
    ASSERT_EQ(lines.size(), 6u);
    // The console gets message and context apart, where the upload joined them to "msgPlayer".
    EXPECT_EQ(lines[2].text, "msg");
    EXPECT_EQ(lines[2].context, "Player");
    EXPECT_EQ(lines[3].text, "");
}

TEST_F(DebugerTest, MissingOrEmptyErrorTextReachesTheConsoleOnly) {
    RecordUploads();
    Debuger::LogError(Text());
    Debuger::LogError(std::string());
    EXPECT_EQ(console_.Texts(LogLevel::Error).size(), 2u);
    EXPECT_TRUE(Uploads().empty());
    EXPECT_FALSE(std::filesystem::exists(LogFolder()));
}

// The messages here are not empty, so the silence cannot come from the rule that drops empty error
// texts.
TEST_F(DebugerTest, DoNothingEntriesDoNothing) {
    RecordUploads();
    Debuger::Log("a");
    Debuger::Log(Object(1));
    Debuger::LogWarning("b");
    Debuger::LogWarning(Object(2), Object("ctx"));
    Debuger::LogWarningFormat("{0}", 1);
    Debuger::LogFormat("{0}", 2);
    Debuger::LogException(std::runtime_error("x"));
    EXPECT_TRUE(console_.Lines().empty());
    EXPECT_TRUE(Uploads().empty());
    EXPECT_FALSE(std::filesystem::exists(LogFolder()));
}

TEST_F(DebugerTest, UnwritableFolderGivesOneConsoleErrorAndLoggingGoesOn) {
    // The log folder would have to be made beneath a plain file, which the file system refuses, so
    // opening the log fails.
    platform::File::WriteText(dir_.Path() + "/blocker", "a file, not a folder");
    platform::Application::SetPersistentDataFolder(dir_.Path() + "/blocker");
    RecordUploads();
    EXPECT_NO_THROW(Debuger::LogError("first"));
    const auto errors = console_.Texts(LogLevel::Error);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "first");
    EXPECT_NE(errors[1].find("blocker/Log"), std::string::npos) << errors[1];
    EXPECT_EQ(Uploads(), std::vector<std::string>{"first\r\n"});
}

TEST_F(DebugerTest, ThrowingHookGivesOneConsoleErrorAndLoggingGoesOn) {
    Debuger::actionUpdown = [](const Text&) { throw std::runtime_error("network down"); };
    Debuger::LogError("one");
    Debuger::LogError("two");
    const auto errors = console_.Texts(LogLevel::Error);
    // Two calls with two console errors each: the text itself, then the report of the failed hook.
    // The report is neither written to the file nor uploaded.
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[1], "Debuger: the upload hook failed: network down");
    EXPECT_EQ(ReadFile(LogFile()),
              kBom + kEmptyHeader + "1.2026/3/7 9:05:02one\r\n2.2026/3/7 9:05:02two\r\n");
}

// The hook calls back into the logger while LogError is still running, which would hang if a
// non-recursive lock were held around the hook. The outer line is number 1, so it is written
// before the hook runs.
TEST_F(DebugerTest, HookMayLogWithoutDeadlock) {
    Debuger::actionUpdown = [](const Text&) { Debuger::PrintLog("from hook", false, false); };
    Debuger::LogError("outer");
    EXPECT_EQ(ReadFile(LogFile()),
              kBom + kEmptyHeader + "1.2026/3/7 9:05:02outer\r\n2.2026/3/7 9:05:02from hook\r\n");
}

TEST_F(DebugerTest, ForgottenRepeatTextsCountFromOneAgain) {
    RecordUploads();
    // The bound is inclusive, so the loop logs one text more than the table holds and pushes out
    // "e0".
    for (size_t i = 0; i <= Debuger::kRepeatTableMaxTexts; ++i) {
        Debuger::OnOff = false;  // keep the file small; the filter does not depend on it
        Debuger::LogError(std::string("e").append(std::to_string(i)));
    }
    // This has to come before "e0" is logged again, because taking "e0" back in would push out the
    // next oldest text, "e1".
    Debuger::LogError("e1");  // still counted: its second occurrence passes nothing
    Debuger::LogError("e0");  // the oldest text was forgotten: a first occurrence again
    const auto uploads = Uploads();
    // The loop gives kRepeatTableMaxTexts + 1 uploads, the returning "e0" one more, and "e1" none.
    ASSERT_EQ(uploads.size(), Debuger::kRepeatTableMaxTexts + 2);
    EXPECT_EQ(uploads.back(), "e0\r\n");
}

TEST_F(DebugerTest, UploadCacheKeepsItsNewestLinesWithinItsBound) {
    RecordUploads();
    Debuger::OnOff = false;
    const std::string big(1000, 'x');
    // 50 lines beyond the bound's worth of 1000-byte texts make sure that old lines have to be
    // dropped.
    const int lines = static_cast<int>(Debuger::kUploadCacheMaxBytes / 1000) + 50;
    for (int i = 0; i < lines; ++i) {
        Debuger::PrintLog(big, false, false);
    }
    Debuger::PrintLog("last", false, true);
    const auto uploads = Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    // The 2 extra bytes are the CRLF that closes an upload.
    EXPECT_LE(uploads[0].size(), Debuger::kUploadCacheMaxBytes + 2);
    // Dropped lines keep their numbers, so the last line is numbered lines + 1 although the upload
    // no longer starts at 1.
    const std::string tail = std::to_string(lines + 1) + ".last\r\n\r\n";
    EXPECT_EQ(uploads[0].substr(uploads[0].size() - tail.size()), tail);
}

TEST_F(DebugerTest, LinesFromManyThreadsAreWholeAndNumberedInOrder) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 200;
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kPerThread; ++i) {
                const std::string text = std::string("t")
                                             .append(std::to_string(t))
                                             .append("-")
                                             .append(std::to_string(i));
                // Both entry points share one file and one counter. Each text is unique, so the
                // repeat filter holds back no error.
                if (i % 2 == 0) {
                    Debuger::LogError(text);
                } else {
                    Debuger::PrintLog(text, false, false);
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    std::istringstream in(ReadFile(LogFile()).substr(kBom.size() + kEmptyHeader.size()));
    std::string line;
    int expected = 1;
    std::vector<std::string> seen;
    while (std::getline(in, line)) {
        ASSERT_FALSE(line.empty());
        // getline takes the "\n" away and leaves the "\r" of each CRLF.
        ASSERT_EQ(line.back(), '\r');
        const std::string prefix = std::to_string(expected) + ".2026/3/7 9:05:02t";
        ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
        // The prefix ends in the text's own "t", hence the start one character earlier; the length
        // leaves out the "\r". "5.2026/3/7 9:05:02t3-17\r" yields "t3-17".
        seen.push_back(line.substr(prefix.size() - 1, line.size() - prefix.size()));
        ++expected;
    }
    EXPECT_EQ(expected - 1, kThreads * kPerThread);
    std::sort(seen.begin(), seen.end());
    // Threads may interleave in any order, so only the set is checked: 1600 lines without a
    // duplicate mean that no text was lost or written twice.
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

struct LogFolderCase {
    platform::Platform platform;
    std::string expected;
};

TEST(DebugerLogSavePath, DependsOnThePlatform) {
    const LogFolderCase cases[] = {
        {platform::Platform::Android, "/persist/Log"},
        {platform::Platform::IPhone, "/persist/Log"},
        {platform::Platform::Web, "/persist/Log"},
        {platform::Platform::Linux, "/games/client/Log"},
        {platform::Platform::Windows, "/games/client/Log"},
        {platform::Platform::WindowsEditor, "/games/client/Log"},
    };
    for (const auto& c : cases) {
        // The folder is worked out once and then kept, so each case needs a reset before its first
        // LogSavePath call.
        Debuger::ResetForTesting();
        platform::Application::ResetToDefaults();
        platform::Application::SetPlatform(c.platform);
        platform::Application::SetPersistentDataFolder("/persist");
        // The desktop cases go two levels up from this folder: "/games/client/bin/app-data" leads
        // to "/games/client/Log".
        platform::Application::SetApplicationDataFolder("/games/client/bin/app-data");
        EXPECT_EQ(Debuger::LogSavePath(), c.expected) << platform::ToText(c.platform);
        // Worked out afresh, the desktop cases would now give "/elsewhere/Log"; the other
        // platforms do not use this folder.
        platform::Application::SetApplicationDataFolder("/elsewhere/x/y");
        EXPECT_EQ(Debuger::LogSavePath(), c.expected) << "kept after its first use";
    }
    Debuger::ResetForTesting();
    platform::Application::ResetToDefaults();
}

}  // namespace
