/*
 * Dispatches bridge requests by command name: each known command resolves or rejects the reply
 * before true is returned, and false leaves the reply untouched for the caller.
 */
#include "app/commands.h"

#include <cstdlib>

#include "app/app_info.h"
#include "app/export_file.h"
#include "app/links.h"

namespace tembrel::app {

bool handle_invoke(shell::App& app, const shell::Request& request, shell::Reply& reply) {
  if (request.command == "app_info") {
    reply.resolve(to_json(app_info()));
  } else if (request.command == "open_link") {
    auto url = shell::string_arg(request, "url");
    if (!url) {
      reply.reject(url.error());
    } else if (auto opened = open_link_checked(*url, app.opener()); !opened) {
      reply.reject(opened.error());
    } else {
      reply.resolve(nullptr);
    }
  } else if (request.command == "save_export") {
    // HOME may be null here; save_export turns an unset or empty HOME into a rejection, not a
    // path.
    auto saved = save_export(request, std::getenv("HOME"), app.opener());
    if (saved) {
      reply.resolve(*saved);
    } else {
      reply.reject(saved.error());
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace tembrel::app
