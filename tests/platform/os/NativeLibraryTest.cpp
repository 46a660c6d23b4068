// The platform's native-library loader: file names, the search folder, and its failures.

#include "platform/os/NativeLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os/Errors.h"
#include "testing/TestSupport.h"

namespace {

TEST(NativeLibraryTest, FileNameFollowsThePlatformsConvention) {
    EXPECT_EQ(platform::NativeLibrary::FileName("NativeLib"), "libNativeLib.so");
}

TEST(NativeLibraryTest, FailuresNameWhatWasMissing) {
    testing_support::TempDir folder;
    platform::NativeLibrary::SetSearchFolder(folder.Path());
    try {
        platform::NativeLibrary::Open("NoSuchLibraryAnywhere");
        FAIL() << "no error";
    } catch (const platform::NotFoundError& e) {
        EXPECT_NE(std::string(e.what()).find("libNoSuchLibraryAnywhere.so"), std::string::npos);
    }

    std::filesystem::copy_file(BRIDGES_NATIVELIB_PARTIAL, folder.Path() + "/libProbe.so");
    const platform::NativeLibrary library = platform::NativeLibrary::Open("Probe");
    EXPECT_EQ(library.Path(), folder.Path() + "/libProbe.so");
    EXPECT_NE(library.Symbol("ReadRawBytes"), nullptr);
    try {
        library.Symbol("Add");
        FAIL() << "no error";
    } catch (const platform::NotFoundError& e) {
        EXPECT_NE(std::string(e.what()).find("'Add'"), std::string::npos);
    }
    platform::NativeLibrary::SetSearchFolder("");
}

}  // namespace
