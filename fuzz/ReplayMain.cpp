// Runs a fuzz target over files instead of under the fuzzer: each argument is a file or a
// folder whose files (sorted by name) are run in turn. The normal build uses it to run every
// target over its seed corpus and its kept crash inputs with the build's own compiler and
// sanitizers. A path that does not exist is skipped; running no input at all is a failure.
//
// As under the fuzzer (scripts/fuzz passes -malloc_limit_mb), one allocation larger than
// kAllocationLimit is a finding: the replay aborts, so that an input that once made a parser
// allocate what a length field claimed fails here too instead of passing slowly.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/AllocationCounter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

constexpr size_t kAllocationLimit = size_t{128} << 20;

void RunFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    std::printf("replay %s (%zu bytes)\n", path.string().c_str(), bytes.size());
    std::fflush(stdout);
    // A copy of its own, so that a read past the input's end is caught as it is under the
    // fuzzer.
    std::vector<uint8_t> input(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(input.empty() ? nullptr : input.data(), input.size());
}

}  // namespace

int main(int argc, char** argv) {
    testing_support::AllocationCounter::SetSizeLimit(kAllocationLimit);
    size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg(argv[i]);
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::directory_iterator(arg)) {
                if (entry.is_regular_file()) {
                    files.push_back(entry.path());
                }
            }
            std::sort(files.begin(), files.end());
        } else if (std::filesystem::is_regular_file(arg)) {
            files.push_back(arg);
        }
        for (const auto& file : files) {
            RunFile(file);
            ++count;
        }
    }
    std::printf("replayed %zu inputs\n", count);
    return count > 0 ? 0 : 1;
}
