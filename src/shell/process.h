// Starting helper programs: no shell, the arguments as a vector, the
// program looked up on PATH, the host's standard streams inherited.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "shell/result.h"

namespace tembrel::shell {

/// Starts argv[0] with the given arguments and returns its process id; the
/// caller reaps it. Fails with the system's error text when it cannot start.
[[nodiscard]] Result<pid_t> spawn_process(const std::vector<std::string>& argv);

}  // namespace tembrel::shell
