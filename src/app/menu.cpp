#include "app/menu.h"

#include <array>
#include <utility>

#include "app/links.h"
#include "tembrel/generated/manifest_settings.h"

namespace tembrel::app {
namespace {

using shell::MenuEntry;
using shell::StandardItem;
using Entry = shell::Result<MenuEntry>;

// An omitted accelerator is passed on as an empty string_view.
Entry item(std::string_view id, std::string_view label, std::string_view accelerator = {}) {
  return shell::menu_item(std::string(id), std::string(label), accelerator);
}
Entry separator() { return MenuEntry{shell::Separator{}}; }
Entry standard(StandardItem s) { return MenuEntry{s}; }

// Stops at the first failed entry and returns its error, so a submenu is either complete or not
// made at all.
shell::Result<shell::Submenu> submenu(std::string label, std::initializer_list<Entry> entries) {
  shell::Submenu out{std::move(label), {}};
  for (const auto& entry : entries) {
    if (!entry) return shell::Error{entry.error()};
    out.entries.push_back(entry.value());
  }
  return out;
}

}  // namespace

shell::Result<shell::MenuBar> build_app_menu(shell::App&) {
  const std::string name(generated::product_name);
  const std::string about = "About " + name;
  const std::string help = name + " Help";
  // All seven submenus are built before any is checked; the loop below reports the first failure
  // in menu order, from the application menu through Help.
  const std::array<shell::Result<shell::Submenu>, 7> submenus{
      submenu(name, {item("qrvl-about", about), separator(), standard(StandardItem::services), separator(),
                     standard(StandardItem::hide), standard(StandardItem::hide_others),
                     standard(StandardItem::show_all), separator(), standard(StandardItem::quit)}),
      submenu("Edit", {item("qrvl-cmd-undo", "Undo", "CmdOrCtrl+Z"), item("qrvl-cmd-redo", "Redo", "CmdOrCtrl+Shift+Z"),
                       separator(), standard(StandardItem::cut), standard(StandardItem::copy),
                       standard(StandardItem::paste), standard(StandardItem::select_all)}),
      submenu("View", {item("qrvl-zoom-fit", "Zoom to Fit (Whole File)", "CmdOrCtrl+Shift+F"),
                       item("qrvl-zoom-in", "Zoom In", "CmdOrCtrl+="), item("qrvl-zoom-out", "Zoom Out", "CmdOrCtrl+-"),
                       separator(), standard(StandardItem::toggle_full_screen)}),
      submenu("Clip", {item("qrvl-cmd-clip-split", "Cut / Split at Playhead"),
                       item("qrvl-cmd-clip-duplicate", "Duplicate Clip", "CmdOrCtrl+D"),
                       item("qrvl-cmd-clip-delete", "Delete Clip"), separator(), item("qrvl-cmd-snap", "Snap On / Off")}),
      submenu("Track", {item("qrvl-cmd-new-track", "New Empty Track", "CmdOrCtrl+Shift+N"),
                        item("qrvl-cmd-track-delete", "Delete Track"), separator(),
                        item("qrvl-cmd-track-up", "Move Track Up", "Alt+CmdOrCtrl+Up"),
                        item("qrvl-cmd-track-down", "Move Track Down", "Alt+CmdOrCtrl+Down"),
                        item("qrvl-cmd-track-swap-next", "Swap with Track Below")}),
      submenu("Window", {standard(StandardItem::minimize), standard(StandardItem::zoom), separator(),
                         standard(StandardItem::close_window)}),
      submenu("Help", {item("qrvl-help", help), separator(), item("qrvl-site", "Quorvel website"),
                       item("qrvl-support", "Contact support\u2026")}),
  };
  shell::MenuBar bar;
  for (const auto& s : submenus) {
    if (!s) return shell::Error{s.error()};
    bar.submenus.push_back(s.value());
  }
  return bar;
}

void handle_menu_event(shell::App& app, std::string_view id) {
  // Exact ids that become page events with no payload; they are matched before the command prefix
  // is tested.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> k_events{{
      {"qrvl-help", "qrvl://help"},
      {"qrvl-about", "qrvl://about"},
      {"qrvl-zoom-in", "qrvl://zoom-in"},
      {"qrvl-zoom-fit", "qrvl://zoom-fit"},
      {"qrvl-zoom-out", "qrvl://zoom-out"},
  }};
  for (const auto& [item_id, event] : k_events) {
    if (id == item_id) {
      (void)app.emit(event, nullptr);
      return;
    }
  }
  // Every repeated prefix is stripped, so "qrvl-cmd-qrvl-cmd-undo" and "qrvl-cmd-undo" both emit
  // "undo" as the string payload.
  if (id.starts_with(k_command_prefix)) {
    while (id.starts_with(k_command_prefix)) id.remove_prefix(k_command_prefix.size());
    (void)app.emit("qrvl://cmd", std::string(id));
    return;
  }
  // The site and support links still pass the allow-list check; a refusal or an opener failure is
  // dropped, and any other id has no effect.
  if (id == "qrvl-site") {
    (void)open_link_checked(site_link(), app.opener());
  } else if (id == "qrvl-support") {
    (void)open_link_checked(support_link(), app.opener());
  }
}

}  // namespace tembrel::app

