// Starting helper programs: no shell, the arguments as a vector, the
// program looked up on PATH, the host's standard streams and environment
// inherited, less what the host set for its web view's processes alone.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "shell/result.h"

namespace tembrel::shell {

/// Starts argv[0] with the given arguments and returns its process id; the
/// caller reaps it. Fails with the system's error text when it cannot start.
[[nodiscard]] Result<pid_t> spawn_process(const std::vector<std::string>& argv);

/// Sets a variable in the host's environment, which the web view's processes
/// inherit when they start, and keeps it out of the programs spawn_process
/// starts (a browser opened for a link must not take the web view's
/// settings). A variable the user set is the caller's to leave alone.
void set_web_process_variable(const std::string& name, const std::string& value);

}  // namespace tembrel::shell
