#pragma once
// What the process holds, read from /proc: for checks that a piece of work leaves no descriptor
// or thread behind. Counted the same way each time, so two counts compare.

#include <filesystem>
#include <system_error>

namespace testing_support {

inline int CountFolderEntries(const char* folder) {
    int count = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        ++count;
    }
    return count;
}

struct ProcessResources {
    int descriptors = CountFolderEntries("/proc/self/fd");
    int threads = CountFolderEntries("/proc/self/task");
};

}  // namespace testing_support
