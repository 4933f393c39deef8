// The menu bar of the GTK backend: the application's actions for the
// host's items and the standard ones, the menu model GTK draws from the
// host's menu bar, the accelerators, and what the standard items do.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>

#include "shell/shell.h"

namespace tembrel::shell::gtk {

/// Where a chosen menu item goes; outlives the application's actions.
class MenuListener {
 public:
  virtual void item_chosen(const char* id) = 0;
  virtual void standard_chosen(StandardItem item) = 0;

 protected:
  ~MenuListener() = default;
};

/// Adds the menu's actions to the application, the bar as its menu bar and
/// the items' accelerators.
Status install_menu(GtkApplication* app, const MenuBar& bar, const std::string& product_name, MenuListener& listener);

/// Does what a standard item does to the application, the window and its
/// view; the window and view are null once it is closed.
void carry_out(StandardItem item, GtkApplication* app, GtkWindow* window, WebKitWebView* view);

}  // namespace tembrel::shell::gtk
