// The platform-free parts of the shell's interface: versions, permission
// lookup, headers, argument reading and the settling of requests.
#include "shell/shell.h"

#include <algorithm>

#include "shell/ascii.h"

namespace tembrel::shell {

// Pre-release and build parts are added only when non-empty, e.g. {1, 2, 3, "rc.1", "7"} gives
// "1.2.3-rc.1+7".
std::string to_string(const Version& v) {
  std::string out = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  if (!v.pre_release.empty()) out += "-" + v.pre_release;
  if (!v.build.empty()) out += "+" + v.build;
  return out;
}

// A single capability must both list the exact window label and grant core:default or
// core:event:default. A label in one capability and the grant in another do not combine, and no
// capabilities means false.
bool allows_events(const Context& context, std::string_view window_label) {
  return std::any_of(context.capabilities.begin(), context.capabilities.end(), [&](const Capability& c) {
    const bool for_window = std::find(c.windows.begin(), c.windows.end(), window_label) != c.windows.end();
    const bool grants = std::any_of(c.permissions.begin(), c.permissions.end(), [](const std::string& p) {
      return p == "core:default" || p == "core:event:default";
    });
    return for_window && grants;
  });
}

// The comparison is ASCII case-insensitive and needs equal lengths. The first matching pair in
// insertion order wins. The returned pointer points into m_list, so a later add may invalidate it.
const std::string* Headers::find(std::string_view name) const {
  const auto same = [&](const std::string& other) {
    return std::equal(other.begin(), other.end(), name.begin(), name.end(),
                      [](char a, char b) { return ascii::to_lower(a) == ascii::to_lower(b); });
  };
  for (const auto& [key, value] : m_list) {
    if (same(key)) return &value;
  }
  return nullptr;
}

// Checks run in this order: the body is a JSON object (a raw Bytes body fails here), the key is
// present, and the value is a string. Each message gets the same "invalid args `name` for command
// `cmd`: " prefix.
Result<std::string> string_arg(const Request& request, std::string_view name) {
  const auto fail = [&](std::string_view reason) {
    return Error{"invalid args `" + std::string(name) + "` for command `" + request.command + "`: " + std::string(reason)};
  };
  const auto* args = std::get_if<Json>(&request.body);
  if (!args || !args->is_object()) return fail("the arguments are not a JSON object");
  const auto member = args->find(name);
  if (member == args->end()) return fail("command " + request.command + " missing required key " + std::string(name));
  if (!member->is_string()) return fail("invalid type: expected a string, found " + std::string(member->type_name()));
  return member->get<std::string>();
}

// An unsettled reply rejects when destroyed; a settled or moved-from one does nothing, because
// settle returns early.
Reply::~Reply() { settle(Error{"Command " + m_command + " was not answered"}); }

void Reply::settle(Result<Answer> outcome) {
  if (!m_settle) return;
  // m_settle is cleared before the callback runs. A settle from inside the callback, or from the
  // destructor, is then a no-op, and settled() is already true.
  auto settle_once = std::exchange(m_settle, nullptr);
  settle_once(std::move(outcome));
}

// A request nobody takes is rejected as "not found". One that is taken but left unsettled on
// return is rejected as "not answered", so each request settles here or earlier.
void dispatch(App& app, const InvokeHandler& handler, const Request& request, Reply& reply) {
  if (!handler || !handler(app, request, reply)) {
    reply.reject("Command " + request.command + " not found");
  } else if (!reply.settled()) {
    reply.reject("Command " + request.command + " was not answered");
  }
}

}  // namespace tembrel::shell
