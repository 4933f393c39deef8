#include "app/commands.h"

namespace tembrel::app {

bool handle_invoke(shell::App&, const shell::Request&, shell::Reply&) { return false; }

}  // namespace tembrel::app
