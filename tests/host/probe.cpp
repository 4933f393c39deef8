// Test-only twin of the product binary: the same shell, manifest and
// callbacks, plus a line protocol on standard input so integration tests
// can evaluate checks in the page. Each input line is a JSON object
// {"id": n, "js": "<async function body>"}; each answer is one line
// {"id": n, "ok": <JSON result>} or {"id": n, "error": "<message>"}.
#include <glib-unix.h>
#include <glib.h>

#include <unistd.h>

#include <iostream>
#include <string>

#include "app/commands.h"
#include "app/context.h"
#include "app/menu.h"
#include "shell/shell.h"

namespace {

tembrel::shell::App* g_app = nullptr;
std::string g_pending;

void answer(const tembrel::shell::Json& line) { std::cout << line.dump() << std::endl; }

void run_line(const std::string& line) {
  auto request = tembrel::shell::Json::parse(line, nullptr, false);
  if (request.is_discarded() || !request.contains("id") || !request.contains("js")) {
    answer({{"id", nullptr}, {"error", "bad probe request"}});
    return;
  }
  auto id = request["id"];
  g_app->evaluate(request["js"].get<std::string>(), [id](tembrel::shell::Result<tembrel::shell::Json> result) {
    if (result) {
      answer({{"id", id}, {"ok", *result}});
    } else {
      answer({{"id", id}, {"error", result.error()}});
    }
  });
}

gboolean stdin_ready(gint fd, GIOCondition, gpointer) {
  char buffer[65536];
  const auto n = read(fd, buffer, sizeof buffer);
  if (n <= 0) return G_SOURCE_REMOVE;
  g_pending.append(buffer, static_cast<std::size_t>(n));
  for (auto end = g_pending.find('\n'); end != std::string::npos; end = g_pending.find('\n')) {
    const auto line = g_pending.substr(0, end);
    g_pending.erase(0, end + 1);
    if (!line.empty()) run_line(line);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
  using namespace tembrel;
  shell::Builder builder;
  builder
      .menu([](shell::App& app) {
        g_app = &app;
        return app::build_app_menu(app);
      })
      .on_menu_event(app::handle_menu_event)
      .invoke_handler(app::handle_invoke);
  auto application = std::move(builder).build(app::build_context());
  if (!application) {
    std::cerr << "Failed to launch QRVL Tembrel: " << application.error() << std::endl;
    return 101;
  }
  g_unix_fd_add(0, G_IO_IN, stdin_ready, nullptr);
  return (*application)->run();
}
