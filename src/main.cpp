// Program entry: registers the host's three callbacks with the window
// shell, builds the manifest, builds the application and runs it until the
// user quits. Command-line arguments are not read.
#include <iostream>

#include "app/commands.h"
#include "app/context.h"
#include "app/menu.h"
#include "shell/shell.h"

namespace tembrel {

int run_app() {
  shell::Builder builder;
  builder.menu(app::build_app_menu).on_menu_event(app::handle_menu_event).invoke_handler(app::handle_invoke);
  auto application = std::move(builder).build(app::build_context());
  if (!application) {
    std::cerr << "Failed to launch QRVL Tembrel: " << application.error() << std::endl;
    return 101;
  }
  return (*application)->run();
}

}  // namespace tembrel

int main() { return tembrel::run_app(); }
