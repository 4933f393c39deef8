#include "shell/process.h"

#include <errno.h>
#include <spawn.h>

#include "shell/os_error.h"

extern char** environ;

namespace tembrel::shell {

Result<pid_t> spawn_process(const std::vector<std::string>& argv) {
  if (argv.empty() || argv.front().empty()) return Error{os_error_text(ENOENT)};
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // glibc reports a failed exec (for example a missing program) as the
  // return value, so "cannot start" is known here and not lost in the child.
  if (const int error = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ); error != 0) {
    return Error{os_error_text(error)};
  }
  return pid;
}

}  // namespace tembrel::shell
