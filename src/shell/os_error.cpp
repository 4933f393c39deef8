/*
 * Gives the standard library's message for an errno value, followed by " (os error N)".
 */
#include "shell/os_error.h"

#include <system_error>

namespace tembrel::shell {

std::string os_error_text(int error_number) {
  return std::generic_category().message(error_number) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace tembrel::shell
