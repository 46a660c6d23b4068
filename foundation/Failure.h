#pragma once
// The text form of a caught failure, for the dispatchers that log what a handler threw.

#include <exception>
#include <string>

namespace clientcore {

// what() of a std::exception; a fixed text for anything else that was thrown.
std::string FailureText(const std::exception_ptr& failure);

}  // namespace clientcore
