// Prints the hardware-acceleration policy the host chooses on this display,
// "never" or "always" (TEMBREL_HARDWARE_ACCELERATION included), so that the
// page benchmarks' WebKit view draws on the path the editor takes here.
#include <gtk/gtk.h>

#include <iostream>

#include "shell/gtk/acceleration.h"

int main() {
  gtk_init();
  const bool never =
      tembrel::shell::gtk::hardware_acceleration_policy() == WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  std::cout << (never ? "never" : "always") << '\n';
}
