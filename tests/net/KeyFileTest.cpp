// The key file: its format, the errors for a bad one, and the table shared by every holder.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "net/CSymmetricEncrypt.h"
#include "net/KeyFile.h"
#include "platform/os/Errors.h"
#include "platform/os/Files.h"
#include "testing/TestSupport.h"
#include "tests/net/NetTestSupport.h"

namespace {

// Seven groups of four base64 characters decode to 21 bytes, less one for the single '=', which
// gives the 20 bytes an entry must hold. These tests only parse it and never decipher it.
const std::string kEntry = "6orC/+dRqeLpXVhqWgiXJglH5pc=";

TEST(KeyFileTest, ReadsTheEntriesAndSkipsCommentsAndEmptyLines) {
    KeyTable table;
    std::string error;
    // The byte order mark stands before the '#', so it has to be dropped for the first line to
    // count as a comment. CRLF and LF endings are mixed on purpose.
    const std::string text =
        "\xEF\xBB\xBF# made for a test\r\n\r\nxxtea-key|0123456789abcdef\r\n"
        "check-xor|0xA32A6C2F\n7|" +
        kEntry + "\n600|" + kEntry + "\n";
    ASSERT_TRUE(KeyFile::Parse(text, table, error)) << error;
    EXPECT_EQ(table.xxteaKey, "0123456789abcdef");
    EXPECT_EQ(table.checkXor, 0xA32A6C2Fu);
    EXPECT_EQ(table.keys.size(), 2u);
    EXPECT_EQ(table.keys.at(600), kEntry);

    // The table still holds ids 7 and 600 here, so the empty key list below shows that a
    // successful parse replaces the old content. The two settings may come in either order, and a
    // key of blanks is not trimmed away.
    ASSERT_TRUE(KeyFile::Parse("check-xor|4294967295\nxxtea-key|                \n", table, error));
    EXPECT_EQ(table.checkXor, 0xFFFFFFFFu);
    EXPECT_TRUE(table.keys.empty());
}

TEST(KeyFileTest, MalformedFilesNameTheLineAndGiveNoTable) {
    const std::string head = "xxtea-key|0123456789abcdef\ncheck-xor|1\n";
    struct Case {
        std::string text;
        std::string error;
    };
    // Several cases sit just past a limit: 'é' takes two bytes in UTF-8, so that key is 16 bytes
    // long and fails only for not being ASCII; 4294967296 is 2^32; substr(1) leaves 27 characters,
    // while the 28 asterisks have the right length but are not base64. A missing setting has no
    // line to name, so its error carries no number.
    const Case cases[] = {
        {"xxtea-key|short\ncheck-xor|1\n", "line 1: the xxtea-key must be 16 ASCII characters"},
        {"xxtea-key|0123456789abcdé\ncheck-xor|1\n",
         "line 1: the xxtea-key must be 16 ASCII characters"},
        {"xxtea-key|0123456789abcdef\ncheck-xor|4294967296\n",
         "line 2: the check-xor must be an unsigned 32-bit number"},
        {"xxtea-key|0123456789abcdef\ncheck-xor|-1\n",
         "line 2: the check-xor must be an unsigned 32-bit number"},
        {head + "no bar here\n", "line 3: expected <name>|<value>"},
        {head + "abc|" + kEntry + "\n", "line 3: expected xxtea-key, check-xor or a table id"},
        {head + "5|" + kEntry.substr(1) + "\n",
         "line 3: the entry must be 28 characters of base64 holding 20 bytes"},
        {head + "5|" + std::string(28, '*') + "\n",
         "line 3: the entry must be 28 characters of base64 holding 20 bytes"},
        {head + "5|" + kEntry + "\n5|" + kEntry + "\n", "line 4: table id 5 appears twice"},
        {head + "xxtea-key|0123456789abcdef\n", "line 3: a second xxtea-key"},
        {"check-xor|1\n", "no xxtea-key line"},
        {"xxtea-key|0123456789abcdef\n", "no check-xor line"},
    };
    for (const Case& c : cases) {
        KeyTable table;
        // A marker entry: in the duplicate-id case a valid entry 5 precedes the bad line, and
        // storing it at once would make the size 2.
        table.keys[1] = "left alone";
        std::string error;
        EXPECT_FALSE(KeyFile::Parse(c.text, table, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(table.keys.size(), 1u) << "a refused text changes nothing";
    }
}

// The last character of an entry carries two bits past the 20th byte; a writer that leaves them
// set still means the same bytes.
TEST(KeyFileTest, BitsPastTheLastByteOfAnEntryAreIgnored) {
    std::string entry = kEntry;
    // The last group carries 18 bits for two bytes, so the low two bits of this character are
    // spare: 'c' is 011100 and 'd' is 011101.
    entry[26] = 'd';  // 'c' with the lowest bit set
    KeyTable table;
    std::string error;
    ASSERT_TRUE(
        KeyFile::Parse("xxtea-key|0123456789abcdef\ncheck-xor|1\n5|" + entry + "\n", table, error))
        << error;
    // The table keeps the entry's text as written, spare bits included.
    EXPECT_EQ(table.keys.at(5), entry);
}

TEST(KeyFileTest, ABadFileGivesOneConsoleErrorAndEveryKeyRequestFails) {
    testing_support::ConsoleCapture console;
    testing_support::TempDir dir;
    const std::string bad = dir.Path() + "/bad.keys";
    platform::File::WriteText(bad, "xxtea-key|0123456789abcdef\ncheck-xor|x\n");
    const std::string missing = dir.Path() + "/missing.keys";
    // Files that are no regular files fail at once instead of blocking or reading without end,
    // and a file past its bound is not read whole.
    const std::string fifo = dir.Path() + "/fifo.keys";
    // Nothing ever opens the writing end, so a plain blocking open for reading would hang the
    // test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = dir.Path() + "/huge.keys";
    platform::File::WriteText(huge, std::string((1 << 20) + 1, '#'));
    std::vector<std::string> firstErrors;
    // The checks after the loop use positions in this list: 0 is bad, 2 to 4 are the fifo, the
    // device and the directory, 5 is huge.
    for (const std::string& path :
         {bad, missing, fifo, std::string("/dev/zero"), dir.Path(), huge}) {
        console.Clear();
        KeyFile::SetPath(path);
        CSymmetricEncrypt first;
        CSymmetricEncrypt second;  // the table is loaded once: still one error line
        const auto errors = console.Texts(platform::LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u) << path;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(errors[0].rfind("Key file " + path + ": ", 0), 0u) << errors[0];
        firstErrors.push_back(errors[0]);
        EXPECT_THROW(first.createKey(1), platform::NotFoundError);
        EXPECT_EQ(first.m_nKeyLen, 0u);
    }
    EXPECT_EQ(firstErrors[0],
              "Key file " + bad + ": line 2: the check-xor must be an unsigned 32-bit number");
    for (size_t i : {2, 3, 4}) {
        EXPECT_TRUE(firstErrors[i].ends_with(": not a regular file")) << firstErrors[i];
    }
    EXPECT_EQ(firstErrors[5], "Key file " + huge + ": cannot be read: the file '" + huge +
                                  "' is larger than the limit of 1048576 bytes");
    // The path is shared by the whole process, so later tests would otherwise load the oversized
    // file.
    KeyFile::SetPath(net_test::SampleKeys());
}

TEST(KeyFileTest, EveryHolderSharesTheOneTableOfTheFile) {
    KeyFile::SetPath(net_test::SampleKeys());
    const auto table = KeyFile::Table();
    // This compares the handles and not the contents: both calls must give the same table object.
    EXPECT_EQ(table, KeyFile::Table());
    EXPECT_EQ(table->keys.size(), 600u);
    EXPECT_EQ(table->xxteaKey.size(), 16u);
}

}  // namespace
