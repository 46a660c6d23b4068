#pragma once
// The text of the current call stack, one frame a line, innermost first.

#include <string>

namespace platform {

// `skip` leaves out that many frames above the caller.
std::string StackTrace(int skip = 0);

}  // namespace platform
