// Standard items travel as the target of one action, by name; the host's
// own items as the target of another, by id.
#include "shell/gtk/menu_bar.h"

#include <array>
#include <optional>
#include <string_view>

#include "shell/gtk/gobject.h"

namespace tembrel::shell::gtk {
namespace {

// Both actions live in the application's action map, so each menu item names them with the "app."
// prefix and tells its item apart by a string target.
constexpr const char* k_menu_action = "menu-item";
constexpr const char* k_standard_action = "standard";

// Each standard item's name is the string target of the "standard" action, so the names must stay
// distinct; both lookups below scan this table in order.
constexpr std::array<std::pair<StandardItem, std::string_view>, 13> k_standard_names{{
    {StandardItem::services, "services"},
    {StandardItem::hide, "hide"},
    {StandardItem::hide_others, "hide-others"},
    {StandardItem::show_all, "show-all"},
    {StandardItem::quit, "quit"},
    {StandardItem::cut, "cut"},
    {StandardItem::copy, "copy"},
    {StandardItem::paste, "paste"},
    {StandardItem::select_all, "select-all"},
    {StandardItem::toggle_full_screen, "toggle-full-screen"},
    {StandardItem::minimize, "minimize"},
    {StandardItem::zoom, "zoom"},
    {StandardItem::close_window, "close-window"},
}};

// An item missing from the table gets an empty name, which standard_from_name matches to nothing,
// so choosing that item does nothing.
std::string_view standard_name(StandardItem item) {
  for (const auto& [s, name] : k_standard_names) {
    if (s == item) return name;
  }
  return {};
}

std::optional<StandardItem> standard_from_name(std::string_view name) {
  for (const auto& [s, n] : k_standard_names) {
    if (n == name) return s;
  }
  return std::nullopt;
}

// The accelerator is first turned into GTK's string form and parsed; a string that fails to parse,
// or parses to no key, is an error and nothing is set. On success it replaces any accelerators the
// detailed action had.
Status set_accelerator(GtkApplication* app, const std::string& detailed_action, const Accelerator& accelerator) {
  const auto accel = gtk_accelerator(accelerator);
  guint key = 0;
  GdkModifierType mods{};
  if (!gtk_accelerator_parse(accel.c_str(), &key, &mods) || key == 0) {
    return Error{"invalid accelerator \"" + accel + "\""};
  }
  const char* accels[] = {accel.c_str(), nullptr};
  gtk_application_set_accels_for_action(app, detailed_action.c_str(), accels);
  return {};
}

// Appends one item to the section and sets its accelerator: a host item targets the "menu-item"
// action with its id, and a standard item targets the "standard" action with its table name and
// takes its label and accelerator from the standard item.
Status append_entry(GtkApplication* app, GMenu* section, const MenuEntry& entry, const std::string& product_name) {
  std::string label;
  std::string action;
  GVariantPtr target;
  std::optional<Accelerator> accelerator;
  if (const auto* item = std::get_if<MenuItem>(&entry)) {
    label = item->label;
    action = std::string("app.") + k_menu_action;
    target = sink(g_variant_new_string(item->id.c_str()));
    accelerator = item->accelerator;
  } else {
    const auto standard = std::get<StandardItem>(entry);
    label = standard_label(standard, product_name);
    action = std::string("app.") + k_standard_action;
    target = sink(g_variant_new_string(std::string(standard_name(standard)).c_str()));
    accelerator = standard_accelerator(standard);
  }
  auto menu_item = GRef<GMenuItem>::adopt(g_menu_item_new(label.c_str(), nullptr));
  g_menu_item_set_action_and_target_value(menu_item.get(), action.c_str(), target.get());
  g_menu_append_item(section, menu_item.get());
  if (!accelerator) return {};
  // The detailed name joins action and target, for instance app.standard with target copy, so each
  // item gets its own accelerator even though many items share one action.
  const GCharPtr detailed(g_action_print_detailed_name(action.c_str(), target.get()));
  // A bad accelerator reports its error with the item already in the section.
  return set_accelerator(app, detailed.get(), *accelerator);
}

}  // namespace

// Registers the two actions with the listener as their data, then builds one submenu per entry of
// the platform's bar. An error from any item returns at once: the actions and earlier accelerators
// stay, but no menu bar is set.
Status install_menu(GtkApplication* app, const MenuBar& bar, const std::string& product_name, MenuListener& listener) {
  auto* actions = G_ACTION_MAP(app);
  auto menu_action = GRef<GSimpleAction>::adopt(g_simple_action_new(k_menu_action, G_VARIANT_TYPE_STRING));
  g_signal_connect(menu_action.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* id, gpointer data) {
                     static_cast<MenuListener*>(data)->item_chosen(g_variant_get_string(id, nullptr));
                   }),
                   &listener);
  g_action_map_add_action(actions, G_ACTION(menu_action.get()));
  auto standard_action = GRef<GSimpleAction>::adopt(g_simple_action_new(k_standard_action, G_VARIANT_TYPE_STRING));
  g_signal_connect(standard_action.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* name, gpointer data) {
                     // A name not in the table is ignored.
                     if (auto item = standard_from_name(g_variant_get_string(name, nullptr))) {
                       static_cast<MenuListener*>(data)->standard_chosen(*item);
                     }
                   }),
                   &listener);
  g_action_map_add_action(actions, G_ACTION(standard_action.get()));

  auto menubar = GRef<GMenu>::adopt(g_menu_new());
  for (const auto& submenu : for_platform(bar).submenus) {
    auto menu = GRef<GMenu>::adopt(g_menu_new());
    // GTK draws separators between sections.
    auto section = GRef<GMenu>::adopt(g_menu_new());
    for (const auto& entry : submenu.entries) {
      // A separator closes the current section and opens a new one: cut, copy, separator,
      // select-all give two sections, [cut, copy] and [select-all].
      if (std::holds_alternative<Separator>(entry)) {
        g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(section.get()));
        section = GRef<GMenu>::adopt(g_menu_new());
      } else if (auto added = append_entry(app, section.get(), entry, product_name); !added) {
        return added;
      }
    }
    // The last section is appended even when it is empty, for example after a trailing separator.
    g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(section.get()));
    g_menu_append_submenu(menubar.get(), submenu.label.c_str(), G_MENU_MODEL(menu.get()));
  }
  gtk_application_set_menubar(app, G_MENU_MODEL(menubar.get()));
  return {};
}

// Quit needs no window; every other item acts on the window or its view and does nothing once the
// window is gone.
void carry_out(StandardItem item, GtkApplication* app, GtkWindow* window, WebKitWebView* view) {
  if (item == StandardItem::quit) {
    g_application_quit(G_APPLICATION(app));
    return;
  }
  if (!window) return;
  // Application accelerators see keys before the web view does, so the
  // editing items must hand them to the page's focused element themselves.
  const auto edit = [&](const char* command) { webkit_web_view_execute_editing_command(view, command); };
  switch (item) {
    case StandardItem::cut: edit(WEBKIT_EDITING_COMMAND_CUT); break;
    case StandardItem::copy: edit(WEBKIT_EDITING_COMMAND_COPY); break;
    case StandardItem::paste: edit(WEBKIT_EDITING_COMMAND_PASTE); break;
    case StandardItem::select_all: edit(WEBKIT_EDITING_COMMAND_SELECT_ALL); break;
    case StandardItem::toggle_full_screen:
      gtk_window_is_fullscreen(window) ? gtk_window_unfullscreen(window) : gtk_window_fullscreen(window);
      break;
    case StandardItem::minimize: gtk_window_minimize(window); break;
    case StandardItem::zoom:
      gtk_window_is_maximized(window) ? gtk_window_unmaximize(window) : gtk_window_maximize(window);
      break;
    case StandardItem::close_window: gtk_window_close(window); break;
    // Quit was handled above, and the other items here have no effect on this platform; listing
    // them keeps the switch covering every item.
    case StandardItem::quit:
    case StandardItem::services:
    case StandardItem::hide:
    case StandardItem::hide_others:
    case StandardItem::show_all:
      break;
  }
}

}  // namespace tembrel::shell::gtk
