// The menu bar as data: submenus of custom items, separators and the shell's
// standard items. The host builds the tree; the backend renders it, keeping
// only the standard items its platform can carry out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/result.h"

namespace tembrel::shell {

/// A key combination in the shell's notation, e.g. "CmdOrCtrl+Shift+Z":
/// modifiers and one key joined by "+". CmdOrCtrl is Control here.
struct Accelerator {
  bool control = false;
  bool shift = false;
  bool alt = false;
  std::string key;  // as written: "Z", "=", "-", "Up"

  bool operator==(const Accelerator&) const = default;
};

[[nodiscard]] Result<Accelerator> parse_accelerator(std::string_view text);
/// The accelerator in GTK's notation ("<Control><Shift>z").
std::string gtk_accelerator(const Accelerator& accelerator);

/// The platform's own actions; their labels and keys are the shell's.
enum class StandardItem {
  services,
  hide,
  hide_others,
  show_all,
  quit,
  cut,
  copy,
  paste,
  select_all,
  toggle_full_screen,
  minimize,
  zoom,
  close_window,
};

struct MenuItem {
  std::string id;
  std::string label;
  std::optional<Accelerator> accelerator;

  bool operator==(const MenuItem&) const = default;
};

struct Separator {
  bool operator==(const Separator&) const = default;
};

using MenuEntry = std::variant<MenuItem, Separator, StandardItem>;

struct Submenu {
  std::string label;
  std::vector<MenuEntry> entries;
};

struct MenuBar {
  std::vector<Submenu> submenus;
};

/// A custom item; fails when the accelerator cannot be read.
[[nodiscard]] Result<MenuEntry> menu_item(std::string id, std::string label, std::string_view accelerator = {});

/// Whether this platform has a meaning for the item (Services, Hide, Hide
/// Others and Show All are macOS-only and have none here).
bool is_supported(StandardItem item);
std::string standard_label(StandardItem item, std::string_view app_name);
std::optional<Accelerator> standard_accelerator(StandardItem item);

/// The bar as this platform shows it: unsupported standard items dropped,
/// then separators tidied so that none is doubled or at a submenu's edge.
MenuBar for_platform(MenuBar bar);

}  // namespace tembrel::shell
