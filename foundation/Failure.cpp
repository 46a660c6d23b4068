/*
 * Turns a stored exception into text by rethrowing it and catching it by type; a null pointer
 * gives the empty text.
 */
#include "foundation/Failure.h"

namespace clientcore {

std::string FailureText(const std::exception_ptr& failure) {
    try {
        if (failure) {
            std::rethrow_exception(failure);
        }
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
    return {};
}

}  // namespace clientcore
