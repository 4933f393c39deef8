/*
 * Starts helper programs with posix_spawnp, which searches PATH. It also keeps a list of the
 * variables the host set for its web view alone, so that child programs do not inherit them.
 * set_web_process_variable writes a variable into this process's environment and adds its name to
 * that list. spawn_process scans environ again on each call and leaves out every entry whose name
 * is on the list. Only variables set before a spawn are filtered from it.
 */
#include "shell/process.h"

#include <errno.h>
#include <spawn.h>
#include <stdlib.h>

#include <algorithm>
#include <string_view>

#include "shell/os_error.h"

extern char** environ;

namespace tembrel::shell {
namespace {

// A function-local static, built on first use, is the one list both functions share; within this
// file it only grows.
std::vector<std::string>& web_process_variables() {
  static std::vector<std::string> names;
  return names;
}

// The result holds pointers into environ's own strings, so it is only good until the environment
// next changes.
std::vector<char*> inherited_environment() {
  std::vector<char*> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    const auto& names = web_process_variables();
    // Matching on "NAME=" rather than the bare prefix keeps unrelated variables: a listed "FOO"
    // drops "FOO=1" but keeps "FOOBAR=1".
    if (std::none_of(names.begin(), names.end(), [&](const std::string& name) { return text.starts_with(name + '='); })) {
      entries.push_back(*entry);
    }
  }
  // posix_spawnp reads the environment up to a null pointer, as it does the argument array.
  entries.push_back(nullptr);
  return entries;
}

}  // namespace

void set_web_process_variable(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 1);
  // Setting the same name twice adds it twice; filtering is unaffected, since any one match drops
  // the entry.
  web_process_variables().push_back(name);
}

Result<pid_t> spawn_process(const std::vector<std::string>& argv) {
  // An empty argv or an empty program name gets the same "not found" text a missing program would.
  if (argv.empty() || argv.front().empty()) return Error{os_error_text(ENOENT)};
  std::vector<char*> args;
  // The spawn call takes char* arrays; the strings stay alive in the caller's argv until
  // posix_spawnp returns.
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  auto environment = inherited_environment();
  pid_t pid = 0;
  // glibc reports a failed exec (for example a missing program) as the
  // return value, so "cannot start" is known here and not lost in the child.
  if (const int error = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environment.data()); error != 0) {
    return Error{os_error_text(error)};
  }
  return pid;
}

}  // namespace tembrel::shell
