// ReadNativeByte against the test stand-in for the host's native library, which each test copies
// into a search folder of its own.

#include "bridges/ReadNativeByte.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/os/Errors.h"
#include "platform/os/NativeLibrary.h"
#include "testing/TestSupport.h"

using clientcore::Text;

namespace {

namespace fs = std::filesystem;

// The names are compared as text with what IsBoundForTesting reports on, so they must match the
// bridge's entry names exactly.
const char* const kEntries[] = {"ReadAssetsBytes", "ReadAssetsBytesWithOffset", "Add",
                                "ReadRawBytes", "ReleaseBytes"};

// Gives each test an unbound bridge and an empty search folder of its own. Bindings are kept in
// static state shared by the whole process, which is why they are reset on both sides of a test.
class ReadNativeByteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ReadNativeByte::ResetForTesting();
        platform::NativeLibrary::SetSearchFolder(folder_.Path());
    }
    void TearDown() override {
        // The probe's handle and the bridge's bindings are let go here, while the folder still
        // exists: `folder_` is destroyed after TearDown, together with the fixture.
        probe_.reset();
        ReadNativeByte::ResetForTesting();
        platform::NativeLibrary::SetSearchFolder("");
    }

    // Puts a build of the library where the bridge looks for it.
    void Install(const char* build) {
        fs::copy_file(build, LibraryPath(), fs::copy_options::overwrite_existing);
    }

    // Builds the same file name the bridge looks for, with the platform's naming applied to
    // libName. Installing under another name would leave the library unfound.
    std::string LibraryPath() const {
        return folder_.Path() + "/" +
               platform::NativeLibrary::FileName(std::string(ReadNativeByte::libName));
    }

    // The library's own view of the last call, through its test entry points (the same loaded
    // copy the bridge uses).
    template <class Fn>
    Fn* Probe(const char* entry) {
        // Opened at the first use, so a test can install the library beforehand. The handle is
        // then kept until TearDown, because the function pointers from Symbol are usable only
        // while the library stays loaded.
        if (!probe_) {
            probe_.emplace(platform::NativeLibrary::OpenFile(LibraryPath()));
        }
        return reinterpret_cast<Fn*>(probe_->Symbol(entry));
    }
    const char* LastName() { return Probe<const char*()>("NativeLibTest_LastName")(); }

    // Takes the length from the call's result and does not look for a terminator, so the returned
    // block needs none.
    static std::string Bytes(void* ptr, int32_t length) {
        return std::string(static_cast<const char*>(ptr), static_cast<size_t>(length));
    }

    testing_support::TempDir folder_;
    std::optional<platform::NativeLibrary> probe_;
};

TEST_F(ReadNativeByteTest, EachEntryPointIsBoundAtItsOwnFirstCall) {
    Install(BRIDGES_NATIVELIB_FULL);
    for (const char* entry : kEntries) {
        EXPECT_FALSE(ReadNativeByte::IsBoundForTesting(entry)) << entry;
    }
    void* ptr = nullptr;
    ReadNativeByte::ReadRawBytes("a", ptr);
    for (const char* entry : kEntries) {
        // A single call must bind its own entry and leave the other four alone; binding them
        // together at the first call would fail here.
        EXPECT_EQ(ReadNativeByte::IsBoundForTesting(entry), std::strcmp(entry, "ReadRawBytes") == 0)
            << entry;
    }
    ReadNativeByte::ReleaseBytes(ptr);
    EXPECT_TRUE(ReadNativeByte::IsBoundForTesting("ReleaseBytes"));
    EXPECT_FALSE(ReadNativeByte::IsBoundForTesting("Add"));
}

TEST_F(ReadNativeByteTest, CallsPassTheirArgumentsAndResultsUnchanged) {
    Install(BRIDGES_NATIVELIB_FULL);
    void* ptr = nullptr;
    int32_t length = ReadNativeByte::ReadAssetsBytes("ui/atlas", ptr);
    // The test library answers with its entry's name, a colon and the name it received, so one
    // comparison shows both which function ran and what reached it.
    EXPECT_EQ(Bytes(ptr, length), "ReadAssetsBytes:ui/atlas");
    ReadNativeByte::ReleaseBytes(ptr);

    // A negative offset and the largest 32-bit length would expose clamping, swapping or narrowing
    // on the way; the probes below read the values the library itself saw.
    length = ReadNativeByte::ReadAssetsBytesWithOffset("big.bin", ptr, -7, 0x7FFFFFFF);
    EXPECT_EQ(Bytes(ptr, length), "ReadAssetsBytesWithOffset:big.bin");
    EXPECT_EQ(Probe<int32_t()>("NativeLibTest_LastOffset")(), -7);
    EXPECT_EQ(Probe<int32_t()>("NativeLibTest_LastLength")(), 0x7FFFFFFF);
    ReadNativeByte::ReleaseBytes(ptr);

    EXPECT_EQ(ReadNativeByte::Add(2, 40), 42);
    EXPECT_EQ(ReadNativeByte::Add(-5, 3), -2);
    // The sum wraps round inside the library, and the bridge hands the wrapped value on without a
    // check of its own.
    EXPECT_EQ(ReadNativeByte::Add(INT32_MAX, 1), INT32_MIN);
}

TEST_F(ReadNativeByteTest, NamesArriveAsNulTerminatedUtf8AndAbsentNamesAsNull) {
    Install(BRIDGES_NATIVELIB_FULL);
    // The empty name belongs here: it must arrive as a pointer to an empty text, unlike the absent
    // name tried after the loop. The third literal is split so that the 'e' is not read as part of
    // the hex escape.
    const std::string names[] = {"", "plain.txt",
                                 "donn\xC3\xA9"
                                 "es/\xE4\xB8\xAD.bin",
                                 "\xF0\x9F\x98\x80.png"};
    for (const std::string& name : names) {
        void* ptr = nullptr;
        const int32_t length = ReadNativeByte::ReadRawBytes(name, ptr);
        // Stops the test on null, since building a std::string from a null pointer in the next
        // check is undefined.
        ASSERT_NE(LastName(), nullptr);
        // strlen stops at the NUL: the bytes before it are exactly the text's UTF-8.
        EXPECT_EQ(std::string(LastName()), name);
        EXPECT_EQ(Bytes(ptr, length), "ReadRawBytes:" + name);
        ReadNativeByte::ReleaseBytes(ptr);
    }
    void* ptr = nullptr;
    // An absent name crosses as a null pointer, which the test library spells "(null)" in its
    // answer.
    const int32_t length = ReadNativeByte::ReadRawBytes(std::nullopt, ptr);
    EXPECT_EQ(LastName(), nullptr);
    EXPECT_EQ(Bytes(ptr, length), "ReadRawBytes:(null)");
    ReadNativeByte::ReleaseBytes(ptr);
}

TEST_F(ReadNativeByteTest, ALibraryWritingIntoTheNameLeavesTheCallersTextAlone) {
    Install(BRIDGES_NATIVELIB_FULL);
    const std::string name = "!scratch.bin";  // '!': the library overwrites that byte
    // `text` is a second copy, so `name` stays as the reference to compare with even if the
    // library's write reached the caller's text.
    Text text = name;
    void* ptr = nullptr;
    const int32_t length = ReadNativeByte::ReadRawBytes(text, ptr);
    EXPECT_EQ(Bytes(ptr, length), "ReadRawBytes:" + name);
    ReadNativeByte::ReleaseBytes(ptr);
    EXPECT_EQ(*text, name) << "the library wrote into the caller's own text";
    // Differing addresses show that the library was given a copy; equal contents alone could also
    // come from a library that wrote nothing.
    EXPECT_NE(Probe<const void*()>("NativeLibTest_LastNameAddress")(), text->c_str());
}

TEST_F(ReadNativeByteTest, ThePointerIsFilledThroughTheReferenceAndTakenBack) {
    Install(BRIDGES_NATIVELIB_FULL);
    void* ptr = nullptr;
    const int32_t length = ReadNativeByte::ReadRawBytes("x", ptr);
    ASSERT_NE(ptr, nullptr);
    EXPECT_EQ(Bytes(ptr, length), "ReadRawBytes:x");
    ReadNativeByte::ReleaseBytes(ptr);
    // ReleaseBytes leaves the caller's pointer as it was, so its value can still be compared; the
    // memory behind it must not be read any more.
    EXPECT_EQ(Probe<void*()>("NativeLibTest_LastReleased")(), ptr);
}

TEST_F(ReadNativeByteTest, AMissingLibraryRaisesAndIsTriedAgainAtTheNextCall) {
    void* ptr = nullptr;
    // Nothing has been installed yet, so the search folder is empty. The failed call must bind
    // nothing and must leave the caller's pointer null.
    EXPECT_THROW(ReadNativeByte::ReadRawBytes("x", ptr), platform::NotFoundError);
    EXPECT_THROW(ReadNativeByte::Add(1, 2), platform::NotFoundError);
    EXPECT_FALSE(ReadNativeByte::IsBoundForTesting("ReadRawBytes"));
    EXPECT_EQ(ptr, nullptr);

    Install(BRIDGES_NATIVELIB_FULL);
    // No reset comes between the failures and this call: the bridge must not remember that the
    // library was missing.
    EXPECT_EQ(ReadNativeByte::Add(1, 2), 3);
    EXPECT_EQ(Bytes(ptr, ReadNativeByte::ReadRawBytes("x", ptr)), "ReadRawBytes:x");
    ReadNativeByte::ReleaseBytes(ptr);
}

TEST_F(ReadNativeByteTest, AMissingEntryPointRaisesWithoutTouchingTheOthers) {
    // This build has ReadRawBytes and ReleaseBytes but neither Add nor ReadAssetsBytes, so the
    // library opens and the lookup of a single entry is what fails.
    Install(BRIDGES_NATIVELIB_PARTIAL);
    void* ptr = nullptr;
    EXPECT_EQ(Bytes(ptr, ReadNativeByte::ReadRawBytes("x", ptr)), "ReadRawBytes:x");
    ReadNativeByte::ReleaseBytes(ptr);
    try {
        ReadNativeByte::Add(1, 2);
        FAIL() << "no error";
    } catch (const platform::NotFoundError& e) {
        // The message has to name the entry in quotes, so that a mismatched library can be told
        // from a missing one.
        EXPECT_NE(std::string(e.what()).find("'Add'"), std::string::npos) << e.what();
    }
    EXPECT_THROW(ReadNativeByte::ReadAssetsBytes("x", ptr), platform::NotFoundError);
    EXPECT_THROW(ReadNativeByte::Add(1, 2), platform::NotFoundError);  // looked up again
    EXPECT_FALSE(ReadNativeByte::IsBoundForTesting("Add"));
    EXPECT_TRUE(ReadNativeByte::IsBoundForTesting("ReadRawBytes"));
    EXPECT_EQ(Bytes(ptr, ReadNativeByte::ReadRawBytes("y", ptr)), "ReadRawBytes:y");
    ReadNativeByte::ReleaseBytes(ptr);
}

}  // namespace
