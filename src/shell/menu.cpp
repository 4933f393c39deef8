/*
 * Builds and tidies the menu bar data for this platform. menu_item checks a custom item's
 * accelerator. Three lookups switch over StandardItem for its support, label and key, and
 * for_platform filters a whole bar with them. Each switch names every enumerator and has no
 * default, so a new StandardItem needs a case in all three; the trailing returns only cover values
 * outside the enum.
 */
#include "shell/menu.h"

#include <utility>

namespace tembrel::shell {

Result<MenuEntry> menu_item(std::string id, std::string label, std::string_view accelerator) {
  MenuItem item{std::move(id), std::move(label), std::nullopt};
  // An empty accelerator means the item has none; any other text must parse, or the parse error
  // becomes this call's error.
  if (!accelerator.empty()) {
    auto parsed = parse_accelerator(accelerator);
    if (!parsed) return Error{parsed.error()};
    item.accelerator = std::move(parsed).value();
  }
  return MenuEntry{std::move(item)};
}

bool is_supported(StandardItem item) {
  switch (item) {
    case StandardItem::services:
    case StandardItem::hide:
    case StandardItem::hide_others:
    case StandardItem::show_all:
      return false;
    case StandardItem::quit:
    case StandardItem::cut:
    case StandardItem::copy:
    case StandardItem::paste:
    case StandardItem::select_all:
    case StandardItem::toggle_full_screen:
    case StandardItem::minimize:
    case StandardItem::zoom:
    case StandardItem::close_window:
      return true;
  }
  return false;
}

std::string standard_label(StandardItem item, std::string_view app_name) {
  switch (item) {
    case StandardItem::services: return "Services";
    // Only Hide and Quit carry the app name: an app named Editor gets "Hide Editor" and "Quit
    // Editor".
    case StandardItem::hide: return "Hide " + std::string(app_name);
    case StandardItem::hide_others: return "Hide Others";
    case StandardItem::show_all: return "Show All";
    case StandardItem::quit: return "Quit " + std::string(app_name);
    case StandardItem::cut: return "Cut";
    case StandardItem::copy: return "Copy";
    case StandardItem::paste: return "Paste";
    case StandardItem::select_all: return "Select All";
    case StandardItem::toggle_full_screen: return "Toggle Full Screen";
    case StandardItem::minimize: return "Minimize";
    case StandardItem::zoom: return "Zoom";
    case StandardItem::close_window: return "Close Window";
  }
  return {};
}

// Only toggle_full_screen gets a key without Control. Zoom is supported but has no key, as do the
// macOS-only items.
std::optional<Accelerator> standard_accelerator(StandardItem item) {
  const auto control = [](const char* key) { return Accelerator{.control = true, .key = key}; };
  switch (item) {
    case StandardItem::quit: return control("Q");
    case StandardItem::cut: return control("X");
    case StandardItem::copy: return control("C");
    case StandardItem::paste: return control("V");
    case StandardItem::select_all: return control("A");
    case StandardItem::toggle_full_screen: return Accelerator{.key = "F11"};
    case StandardItem::minimize: return control("M");
    case StandardItem::close_window: return control("W");
    case StandardItem::services:
    case StandardItem::hide:
    case StandardItem::hide_others:
    case StandardItem::show_all:
    case StandardItem::zoom:
      return std::nullopt;
  }
  return std::nullopt;
}

// Each submenu is filtered in one pass, and unsupported standard items are dropped before
// separators are judged. Trace [Separator, Hide, Separator, Quit, Separator]: both leading
// separators are skipped because nothing is kept yet, Hide is skipped, Quit is kept, and so is the
// last separator. The check after the loop then pops that separator, leaving [Quit].
MenuBar for_platform(MenuBar bar) {
  for (auto& submenu : bar.submenus) {
    std::vector<MenuEntry> kept;
    for (auto& entry : submenu.entries) {
      if (const auto* standard = std::get_if<StandardItem>(&entry); standard && !is_supported(*standard)) continue;
      const bool separator = std::holds_alternative<Separator>(entry);
      // A separator is skipped when nothing has been kept yet (it would lead) or when the last
      // kept entry is a separator (it would double).
      if (separator && (kept.empty() || std::holds_alternative<Separator>(kept.back()))) continue;
      kept.push_back(std::move(entry));
    }
    // The loop never keeps two separators in a row, so at most one trails here; a submenu left
    // empty keeps its label with no entries.
    if (!kept.empty() && std::holds_alternative<Separator>(kept.back())) kept.pop_back();
    submenu.entries = std::move(kept);
  }
  return bar;
}

}  // namespace tembrel::shell
