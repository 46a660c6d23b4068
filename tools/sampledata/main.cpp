// `sampledata`: makes the sample data that the client boots from.
//
//     sampledata --module PATH --out DIR --public-key-out FILE
//                [--platform-folder NAME] [--version N] [--downloaded] [--unsigned]
//
// A fresh Ed25519 key pair signs the code files of this run; its public half goes to the
// --public-key-out file (the client's --trusted-key) and its secret half is never written.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "platform/content/CodeLoaderSignature.h"
#include "platform/os/Files.h"
#include "platform/os/Parse.h"
#include "tools/sampledata/SampleData.h"
#include "tools/sampledata/SigningKey.h"

namespace {

constexpr const char* kUsage =
    "usage: sampledata --module PATH --out DIR --public-key-out FILE [options]\n"
    "  --module PATH          the sample logic module, stored as Code/Runtime.dll\n"
    "  --out DIR              the packaged data folder (or persistent, with --downloaded)\n"
    "  --public-key-out FILE  where the public key of this run's signatures goes\n"
    "  --platform-folder NAME platform folder name (default Linux)\n"
    "  --version N            packaged names carry the suffix _N\n"
    "  --downloaded           the downloaded-data layout (Hotfix3/AssetBundles, no suffix)\n"
    "  --unsigned             no signatures (then --public-key-out is not needed)\n";

}  // namespace

// Options are read in one pass into `options` and a few locals, then the data is made. The exit
// status tells the caller what happened: 0 when all was written, 2 for a bad command line, 1 for
// an exception thrown in the `try` block, with its text on stderr.
int main(int argc, char** argv) {
    sampledata::SampleDataOptions options;
    std::string module;
    std::string publicKeyOut;
    bool sign = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // An option that needs a value but stands last matches no branch and ends in the usage
        // text: `--module m.dll --out` has i = 3 and argc = 4, so hasValue is false. The next
        // argument is taken as the value whatever it looks like, even another option.
        const bool hasValue = i + 1 < argc;
        if (arg == "--module" && hasValue) {
            module = argv[++i];
        } else if (arg == "--out" && hasValue) {
            options.root = argv[++i];
        } else if (arg == "--public-key-out" && hasValue) {
            publicKeyOut = argv[++i];
        } else if (arg == "--platform-folder" && hasValue) {
            options.platformFolder = argv[++i];
        } else if (arg == "--version" && hasValue) {
            int32_t version = 0;
            if (!platform::ParseInt32(argv[++i], version)) {
                std::fputs(kUsage, stderr);
                return 2;
            }
            options.version = version;
        } else if (arg == "--downloaded") {
            options.downloaded = true;
        } else if (arg == "--unsigned") {
            sign = false;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    // Checked before any file is read or written. An option given as an empty string counts as
    // missing here.
    if (module.empty() || options.root.empty() || (sign && publicKeyOut.empty())) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        options.module = platform::File::ReadBytes(module);
        // Declared outside the `if` because options.signer points into it: the key must live until
        // MakeSampleData has returned.
        std::optional<sampledata::SigningKey> key;
        if (sign) {
            key.emplace(sampledata::SigningKey::Generate());
            options.signer = &*key;
            // The public key goes out first, so its file stays behind when MakeSampleData then
            // throws.
            platform::File::WriteText(publicKeyOut,
                                      platform::CodeSignature::KeyText(key->publicKey()) + "\n");
            std::printf("sampledata: public key %s\n", publicKeyOut.c_str());
        }
        for (const auto& path : sampledata::MakeSampleData(options)) {
            std::printf("sampledata: wrote %s\n", path.c_str());
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sampledata: %s\n", e.what());
        return 1;
    }
}
