#include "app/menu.h"

namespace tembrel::app {

shell::Result<shell::MenuBar> build_app_menu(shell::App&) { return shell::MenuBar{}; }

void handle_menu_event(shell::App&, std::string_view) {}

}  // namespace tembrel::app
