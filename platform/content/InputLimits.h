#pragma once
// Upper bounds on the bytes that the core takes in from outside, one per kind of input. Each
// is enforced while the bytes arrive (a read or a transfer stops at the bound), so a file, a
// response or a line that never ends costs no more than its bound. The defaults lie far above
// what real data reaches; the host or the downloaded logic may change them at any time, from
// any thread (a read in progress keeps the bound it started with).

#include <atomic>
#include <cstddef>

namespace platform {

struct InputLimits {
    static constexpr size_t kDefaultFileBytes = size_t{256} << 20;
    static constexpr size_t kDefaultBundleEntryBytes = size_t{256} << 20;
    static constexpr size_t kDefaultKeyFileBytes = size_t{1} << 20;
    static constexpr size_t kDefaultTrustedKeyBytes = size_t{1} << 20;
    static constexpr size_t kDefaultHostMessageLineBytes = size_t{1} << 20;

    // A code or data file of the start-up sequence: a local copy read from disk, or the body of
    // a fetched URL (every HTTP response body is held to it).
    static inline std::atomic<size_t> fileBytes{kDefaultFileBytes};
    // One entry of a bundle, inflated when it is asked for.
    static inline std::atomic<size_t> bundleEntryBytes{kDefaultBundleEntryBytes};
    // The connections' key file.
    static inline std::atomic<size_t> keyFileBytes{kDefaultKeyFileBytes};
    // The file that holds the public key that downloaded code is checked against.
    static inline std::atomic<size_t> trustedKeyBytes{kDefaultTrustedKeyBytes};
    // One host text message read from a stream (a line).
    static inline std::atomic<size_t> hostMessageLineBytes{kDefaultHostMessageLineBytes};

    static void ResetToDefaults() {
        fileBytes = kDefaultFileBytes;
        bundleEntryBytes = kDefaultBundleEntryBytes;
        keyFileBytes = kDefaultKeyFileBytes;
        trustedKeyBytes = kDefaultTrustedKeyBytes;
        hostMessageLineBytes = kDefaultHostMessageLineBytes;
    }
};

}  // namespace platform
