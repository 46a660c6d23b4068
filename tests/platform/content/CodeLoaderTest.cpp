// The code loader: metadata registrations with their result codes, modules loaded from bytes
// whose components register by name, and the signatures that guard both.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/content/CodeLoader.h"
#include "platform/content/CodeLoaderSignature.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/os/Files.h"
#include "testing/TestSupport.h"
#include "tools/sampledata/SigningKey.h"

namespace launcher_test {
namespace {

using platform::CodeLoader;
using platform::MetadataResult;
using testing_support::Bytes;

TEST(CodeLoader, MetadataRegistrationsKeepTheirOrderBehindResultCodes) {
    // Registrations are static and outlive a test, so they are cleared before and after; the exact
    // list checked below depends on it.
    CodeLoader::ResetMetadataForTesting();
    // The first line must match exactly, version included, or the bytes are NotMetadata. After
    // that, a missing or empty module line or a byte that is not UTF-8 is BadFormat. CR LF line
    // ends, further lines after the module and a missing final line break are accepted.
    const std::vector<std::pair<std::string, MetadataResult>> cases = {
        {"", MetadataResult::EmptyBytes},
        {"hello", MetadataResult::NotMetadata},
        {"clientcore-metadata 2\nmodule A.dll\n", MetadataResult::NotMetadata},
        {"clientcore-metadata 1", MetadataResult::BadFormat},
        {"clientcore-metadata 1\nmodule \n", MetadataResult::BadFormat},
        {"clientcore-metadata 1\nname A.dll\n", MetadataResult::BadFormat},
        {"clientcore-metadata 1\nmodule A.dll\n\xFF\n", MetadataResult::BadFormat},
        {"clientcore-metadata 1\r\nmodule B.dll\r\nkind x\r\n", MetadataResult::OK},
        {"clientcore-metadata 1\nmodule A.dll", MetadataResult::OK},
        {"clientcore-metadata 1\nmodule B.dll\n", MetadataResult::OK},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(
            CodeLoader::AddSupplementaryMetadata(Bytes(text), platform::MetadataMerge::Superset),
            expected)
            << text;
    }
    std::vector<std::string> modules;
    for (const auto& r : CodeLoader::Registrations()) {
        modules.push_back(r.module);
    }
    // Only the three accepted texts are kept, in call order. B.dll appears twice because a
    // repeated module is added again, neither merged nor refused.
    EXPECT_THAT(modules, ::testing::ElementsAre("B.dll", "A.dll", "B.dll"));
    // The bytes are kept exactly as given, here still without a final line break.
    EXPECT_EQ(CodeLoader::Registrations()[1].bytes, Bytes("clientcore-metadata 1\nmodule A.dll"));
    CodeLoader::ResetMetadataForTesting();
}

// Two modules one after the other: each must be the module that was given, also when the
// first one's memory file would have left its descriptor number free for the second.
TEST(CodeLoader, ModulesLoadFromBytesAndRegisterTheirComponents) {
    // Opened modules stay in the list for the whole process, so the test compares against a
    // starting count instead of expecting an empty list.
    const size_t before = CodeLoader::OpenedModules().size();
    CodeLoader::OpenModule(platform::File::ReadBytes(LAUNCHER_TEST_MODULE), "A.so");
    EXPECT_TRUE(platform::ComponentRegistry::Contains("LauncherTestModuleComponent"));
    // Component B must be absent before the second load. Otherwise its later presence would not
    // prove that the second module's own bytes were loaded.
    ASSERT_FALSE(platform::ComponentRegistry::Contains("LauncherTestModuleComponentB"));
    CodeLoader::OpenModule(platform::File::ReadBytes(LAUNCHER_TEST_MODULE_B), "B.so");
    EXPECT_TRUE(platform::ComponentRegistry::Contains("LauncherTestModuleComponentB"));
    const auto loaded = CodeLoader::OpenedModules();
    ASSERT_EQ(loaded.size(), before + 2);
    EXPECT_EQ(loaded[before], "A.so");
    EXPECT_EQ(loaded[before + 1], "B.so");
}

TEST(CodeLoader, BytesThatAreNoModuleAreRefused) {
    const size_t before = CodeLoader::OpenedModules().size();
    // The third input starts with the ELF magic, so it passes a check of the first bytes and must
    // fail later. Its literal is split because E would be read as part of the hex escape.
    for (const auto& bytes : {std::vector<uint8_t>{}, Bytes("not a module"),
                              Bytes("\x7F"
                                    "ELF and then nothing of use")}) {
        try {
            CodeLoader::OpenModule(bytes, "Runtime.dll");
            ADD_FAILURE() << "loaded " << bytes.size() << " bytes";
        } catch (const platform::InvalidOperationError& e) {
            EXPECT_THAT(e.what(), ::testing::StartsWith("cannot load module 'Runtime.dll': "));
        }
    }
    // A failed load adds no entry, not even under the name it was given.
    EXPECT_EQ(CodeLoader::OpenedModules().size(), before);
}

TEST(CodeSignature, VerifiesOnlyTheSignedBytesUnderTheSignersKey) {
    using platform::CodeSignature;
    // The second key pair is equally valid, so a refusal under it shows that the signature is
    // bound to the signer and not merely that a key was malformed.
    const auto signer = sampledata::SigningKey::Generate();
    const auto other = sampledata::SigningKey::Generate();
    const auto content = Bytes("module bytes");
    const auto signature = signer.Sign(content);
    // This has to stop the test on a wrong size: the code below indexes byte 10 and takes the
    // first 63 bytes, which would be undefined on a shorter signature.
    ASSERT_EQ(signature.size(), CodeSignature::kSignatureBytes);

    EXPECT_TRUE(CodeSignature::Verify(content, signature, signer.publicKey()));
    EXPECT_FALSE(CodeSignature::Verify(content, signature, other.publicKey()));
    EXPECT_FALSE(CodeSignature::Verify(Bytes("module bytes!"), signature, signer.publicKey()));
    auto flipped = signature;
    flipped[10] ^= 1;
    EXPECT_FALSE(CodeSignature::Verify(content, flipped, signer.publicKey()));
    // A cut or empty signature gives false; the caller needs no length check of its own.
    EXPECT_FALSE(
        CodeSignature::Verify(content, std::span(signature).first(63), signer.publicKey()));
    EXPECT_FALSE(CodeSignature::Verify(content, {}, signer.publicKey()));
}

TEST(CodeSignature, KeyTextIsSixtyFourHexDigits) {
    using platform::CodeSignature;
    const auto signer = sampledata::SigningKey::Generate();
    const std::string text = CodeSignature::KeyText(signer.publicKey());
    EXPECT_EQ(text.size(), 64u);
    CodeSignature::PublicKey parsed{};
    // White space around the key is ignored, so a line read from a text file with its line end
    // parses as it is.
    ASSERT_TRUE(CodeSignature::ParseKey("  " + text + "\r\n", parsed));
    EXPECT_EQ(parsed, signer.publicKey());
    // In turn: empty, 63 digits, 65 digits, 64 characters starting with a non-hex g, and 64
    // characters with a space at index 32. The last two have the right length, so they fail on
    // content; white space is skipped only at the ends.
    for (const std::string& bad :
         {std::string(), text.substr(1), text + "0", std::string("g").append(text, 1),
          text.substr(0, 32) + " " + text.substr(33)}) {
        EXPECT_FALSE(CodeSignature::ParseKey(bad, parsed)) << bad;
    }
}

}  // namespace
}  // namespace launcher_test
