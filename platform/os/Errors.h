#pragma once
// The named failure kinds that the core raises to its callers. "The failure's message" is what().

#include <cerrno>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A bad argument value.
class ArgumentError : public Error {
public:
    using Error::Error;
};

// A name, key, file or entry point that does not exist.
class NotFoundError : public Error {
public:
    using Error::Error;
};

// An operation on an object that is absent (missing or already destroyed).
class NullObjectError : public Error {
public:
    using Error::Error;
};

// An index outside its range.
class IndexError : public Error {
public:
    using Error::Error;
};

// An operation that is not valid in the current state or on this build.
class InvalidOperationError : public Error {
public:
    using Error::Error;
};

// A failure of a file, folder or other operating-system service.
class IOError : public Error {
public:
    using Error::Error;
};

// Outside input past the bound set for its kind (platform/content/InputLimits.h).
class InputLimitError : public IOError {
public:
    InputLimitError(std::string_view what, size_t limit)
        : IOError(std::string(what) + " is larger than the limit of " + std::to_string(limit) +
                  " bytes"),
          limit_(limit) {}
    size_t limit() const { return limit_; }

private:
    size_t limit_;
};

// "<what>: <the system's text for errno>", read at the call. Thread-safe, unlike strerror.
inline std::string ErrnoText(std::string_view what) {
    const int error = errno;
    return std::string(what) + ": " + std::generic_category().message(error);
}

}  // namespace platform
