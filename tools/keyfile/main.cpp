// `keyfile`: writes a key file with fresh random keys.
//
//     keyfile [--count N] [--xxtea-key KEY16] [--check-xor N] OUTPUT
//
// The table key (16 ASCII characters) and the check word's constant are random unless given;
// a server that is to talk to the client needs the same file.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>
#include <string>
#include <string_view>

#include "net/KeyFile.h"
#include "platform/os/Files.h"
#include "tools/keyfile/KeyFileMaker.h"

namespace {

constexpr const char* kUsage =
    "usage: keyfile [--count N] [--xxtea-key KEY16] [--check-xor N] OUTPUT\n"
    "  --count N          table ids 1 to N (default 600)\n"
    "  --xxtea-key KEY16  the table key, 16 ASCII characters (default: random)\n"
    "  --check-xor N      the check word's constant, decimal or 0x-hex (default: random)\n";

bool ParseNumber(std::string_view text, uint64_t max, uint64_t& out) {
    char* end = nullptr;
    const std::string copy(text);
    const unsigned long long value = std::strtoull(copy.c_str(), &end, 0);
    if (copy.empty() || *end != '\0' || copy[0] == '-' || value > max) {
        return false;
    }
    out = value;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    keyfile::MakerOptions options;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        uint64_t number = 0;
        if (arg == "--count" && hasValue && ParseNumber(argv[i + 1], 1'000'000, number)) {
            options.count = static_cast<int32_t>(number);
            ++i;
        } else if (arg == "--xxtea-key" && hasValue) {
            options.tableKey = argv[++i];
        } else if (arg == "--check-xor" && hasValue &&
                   ParseNumber(argv[i + 1], 0xFFFFFFFF, number)) {
            options.checkXor = static_cast<uint32_t>(number);
            ++i;
        } else if (!arg.starts_with("-") && output.empty()) {
            output = arg;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (output.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        std::random_device seed;
        std::seed_seq seq{seed(), seed(), seed(), seed(), seed(), seed(), seed(), seed()};
        std::mt19937_64 random(seq);
        const std::string text = keyfile::MakeKeyFile(options, random);
        // Check the result with the client's own reader before writing it.
        KeyTable table;
        std::string error;
        if (!KeyFile::Parse(text, table, error)) {
            std::fprintf(stderr, "keyfile: %s\n", error.c_str());
            return 1;
        }
        platform::File::WriteText(output, text);
        std::printf("keyfile: wrote %zu keys to %s\n", table.keys.size(), output.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "keyfile: %s\n", e.what());
        return 1;
    }
}
