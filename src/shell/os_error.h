// Operating-system error texts as the page sees them.
#pragma once

#include <string>

namespace tembrel::shell {

/// The system's description of an errno value followed by " (os error N)".
std::string os_error_text(int error_number);

}  // namespace tembrel::shell
