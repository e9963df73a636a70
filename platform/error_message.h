#pragma once
// The text of a caught error, for messages and logs.
#include <exception>
#include <string>

namespace platform {

// The message of any caught error ("Unknown exception" for what is not a std::exception).
std::string exceptionMessage(const std::exception_ptr& error);

} // namespace platform
