// The menu bar as data and the routing of its choices.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "app/menu.h"
#include "fakes.h"

using namespace tembrel;
using shell::StandardItem;

namespace {

// A submenu written as text: "id|label|accelerator", "---" for a
// separator, "[role]" for a standard item.
std::vector<std::string> describe(const shell::Submenu& submenu) {
  std::vector<std::string> out;
  for (const auto& entry : submenu.entries) {
    // Entries are a variant. Anything that is neither a MenuItem nor a Separator is read as a
    // StandardItem. An item with no accelerator ends in an empty field, e.g. "qrvl-about|About
    // QRVL Tembrel|".
    if (const auto* item = std::get_if<shell::MenuItem>(&entry)) {
      out.push_back(item->id + "|" + item->label + "|" +
                    (item->accelerator ? shell::gtk_accelerator(*item->accelerator) : ""));
    } else if (std::holds_alternative<shell::Separator>(entry)) {
      out.emplace_back("---");
    } else {
      // Standard items are labelled with "App" as the application name, which is why the expected
      // lines read "[Hide App]" and "[Quit App]".
      out.push_back("[" + shell::standard_label(std::get<StandardItem>(entry), "App") + "]");
    }
  }
  return out;
}

// A build error is reported with its text as a non-fatal failure, and an empty bar comes back in
// place of a value.
shell::MenuBar app_menu() {
  fakes::FakeApp app;
  auto bar = app::build_app_menu(app);
  EXPECT_TRUE(bar) << bar.error();
  return bar ? bar.value() : shell::MenuBar{};
}

/// What choosing each custom item of the bar does, one fake application per item.
std::vector<std::pair<std::string, fakes::FakeApp>> choose_every_item() {
  std::vector<std::pair<std::string, fakes::FakeApp>> out;
  for (const auto& submenu : app_menu().submenus) {
    for (const auto& entry : submenu.entries) {
      const auto* item = std::get_if<shell::MenuItem>(&entry);
      if (!item) continue;
      // emplace_back returns the new pair, so the handler records into the FakeApp kept in the
      // vector, one per item. Separators and standard items are skipped.
      app::handle_menu_event(out.emplace_back(item->id, fakes::FakeApp{}).second, item->id);
    }
  }
  return out;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(BuildAppMenu, SevenSubmenusWithTheirItemsInOrder) {
  const auto bar = app_menu();
  // The size assertion keeps the indexing of bar.submenus below in range. Accelerators are
  // compared in GTK's spelling, e.g. "<Control><Shift>z" for Redo.
  ASSERT_EQ(bar.submenus.size(), 7u);
  const std::vector<std::pair<std::string, Lines>> expected{
      {"QRVL Tembrel",
       {"qrvl-about|About QRVL Tembrel|", "---", "[Services]", "---", "[Hide App]", "[Hide Others]", "[Show All]", "---",
        "[Quit App]"}},
      {"Edit",
       {"qrvl-cmd-undo|Undo|<Control>z", "qrvl-cmd-redo|Redo|<Control><Shift>z", "---", "[Cut]", "[Copy]", "[Paste]",
        "[Select All]"}},
      {"View",
       {"qrvl-zoom-fit|Zoom to Fit (Whole File)|<Control><Shift>f", "qrvl-zoom-in|Zoom In|<Control>equal",
        "qrvl-zoom-out|Zoom Out|<Control>minus", "---", "[Toggle Full Screen]"}},
      {"Clip",
       {"qrvl-cmd-clip-split|Cut / Split at Playhead|", "qrvl-cmd-clip-duplicate|Duplicate Clip|<Control>d",
        "qrvl-cmd-clip-delete|Delete Clip|", "---", "qrvl-cmd-snap|Snap On / Off|"}},
      {"Track",
       {"qrvl-cmd-new-track|New Empty Track|<Control><Shift>n", "qrvl-cmd-track-delete|Delete Track|", "---",
        "qrvl-cmd-track-up|Move Track Up|<Alt><Control>Up", "qrvl-cmd-track-down|Move Track Down|<Alt><Control>Down",
        "qrvl-cmd-track-swap-next|Swap with Track Below|"}},
      {"Window", {"[Minimize]", "[Zoom]", "---", "[Close Window]"}},
      {"Help",
       {"qrvl-help|QRVL Tembrel Help|", "---", "qrvl-site|Quorvel website|", "qrvl-support|Contact support\u2026|"}},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(bar.submenus[i].label, expected[i].first);
    EXPECT_EQ(describe(bar.submenus[i]), expected[i].second) << expected[i].first;
  }
}

TEST(BuildAppMenu, OnThisPlatformTheMacOnlyItemsGoWithoutStrandingSeparators) {
  // On this platform the first submenu drops from nine lines to three: Services, Hide, Hide Others
  // and Show All go, and so do the separators they leave doubled or at an edge. The loop checks
  // that every submenu stays non-empty with no leading, trailing or adjacent separators.
  const auto bar = shell::for_platform(app_menu());
  EXPECT_EQ(describe(bar.submenus[0]), (Lines{"qrvl-about|About QRVL Tembrel|", "---", "[Quit App]"}));
  for (const auto& submenu : bar.submenus) {
    const auto lines = describe(submenu);
    ASSERT_FALSE(lines.empty()) << submenu.label;
    EXPECT_NE(lines.front(), "---") << submenu.label;
    EXPECT_NE(lines.back(), "---") << submenu.label;
    for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_FALSE(lines[i] == "---" && lines[i - 1] == "---") << submenu.label;
  }
}

// In the first case the leading and trailing separators go and the two between the items collapse
// to one. In the second, removing Services leaves a leading separator, which also goes. The fourth
// case empties the submenu completely.
TEST(ForPlatform, SeparatorRules) {
  using shell::MenuEntry;
  const auto sep = MenuEntry{shell::Separator{}};
  const auto about = shell::menu_item("a", "A").value();
  const auto services = MenuEntry{StandardItem::services};
  const auto quit = MenuEntry{StandardItem::quit};
  const std::vector<std::pair<std::vector<MenuEntry>, Lines>> cases{
      {{sep, about, sep, sep, quit, sep}, {"a|A|", "---", "[Quit App]"}},
      {{services, sep, about}, {"a|A|"}},
      {{about, sep, services}, {"a|A|"}},
      {{services, sep, services}, {}},
      {{about, services, quit}, {"a|A|", "[Quit App]"}},
  };
  for (const auto& [entries, lines] : cases) {
    // Each case is wrapped in a one-submenu bar labelled "S", because for_platform takes a whole
    // bar.
    shell::MenuBar bar{{shell::Submenu{"S", entries}}};
    EXPECT_EQ(describe(shell::for_platform(bar).submenus[0]), lines);
  }
}

TEST(MenuItem, AnAcceleratorItCannotReadFailsTheItem) {
  // An accelerator that cannot be read fails the whole item; the item is not built without a key.
  // The message quotes the text.
  const auto item = shell::menu_item("qrvl-x", "X", "Hyper+X");
  ASSERT_FALSE(item);
  EXPECT_EQ(item.error(), "invalid accelerator \"Hyper+X\"");
}

TEST(StandardItems, CarryTheShellsLabelsAndKeys) {
  // Quit's label takes the application name passed to standard_label. Zoom has no key, so its
  // expected text is empty.
  const std::vector<std::tuple<StandardItem, std::string, std::string>> cases{
      {StandardItem::quit, "Quit QRVL Tembrel", "<Control>q"},   {StandardItem::cut, "Cut", "<Control>x"},
      {StandardItem::copy, "Copy", "<Control>c"},                {StandardItem::paste, "Paste", "<Control>v"},
      {StandardItem::select_all, "Select All", "<Control>a"},    {StandardItem::toggle_full_screen, "Toggle Full Screen", "F11"},
      {StandardItem::minimize, "Minimize", "<Control>m"},        {StandardItem::zoom, "Zoom", ""},
      {StandardItem::close_window, "Close Window", "<Control>w"},
  };
  for (const auto& [item, label, accel] : cases) {
    EXPECT_TRUE(shell::is_supported(item)) << label;
    EXPECT_EQ(shell::standard_label(item, "QRVL Tembrel"), label);
    const auto key = shell::standard_accelerator(item);
    EXPECT_EQ(key ? shell::gtk_accelerator(*key) : "", accel) << label;
  }
  // These four are reported unsupported. They are the same four that vanish from the first submenu
  // after for_platform.
  for (auto item : {StandardItem::services, StandardItem::hide, StandardItem::hide_others, StandardItem::show_all}) {
    EXPECT_FALSE(shell::is_supported(item));
  }
}

TEST(HandleMenuEvent, EveryItemSendsItsEventOrOpensItsLink) {
  struct Case {
    std::string id;
    std::vector<std::pair<std::string, shell::Json>> emitted;
    std::vector<std::string> opened;
  };
  // cmd builds the pair a command item sends; event builds a plain event with a JSON null payload.
  const auto cmd = [](const char* name) { return std::pair<std::string, shell::Json>{"qrvl://cmd", name}; };
  const auto event = [](const char* name) { return std::pair<std::string, shell::Json>{name, nullptr}; };
  const std::vector<Case> cases{
      {"qrvl-help", {event("qrvl://help")}, {}},
      {"qrvl-about", {event("qrvl://about")}, {}},
      {"qrvl-zoom-in", {event("qrvl://zoom-in")}, {}},
      {"qrvl-zoom-fit", {event("qrvl://zoom-fit")}, {}},
      {"qrvl-zoom-out", {event("qrvl://zoom-out")}, {}},
      {"qrvl-cmd-undo", {cmd("undo")}, {}},
      {"qrvl-cmd-redo", {cmd("redo")}, {}},
      {"qrvl-cmd-clip-split", {cmd("clip-split")}, {}},
      {"qrvl-cmd-clip-duplicate", {cmd("clip-duplicate")}, {}},
      {"qrvl-cmd-clip-delete", {cmd("clip-delete")}, {}},
      {"qrvl-cmd-snap", {cmd("snap")}, {}},
      {"qrvl-cmd-new-track", {cmd("new-track")}, {}},
      {"qrvl-cmd-track-delete", {cmd("track-delete")}, {}},
      {"qrvl-cmd-track-up", {cmd("track-up")}, {}},
      {"qrvl-cmd-track-down", {cmd("track-down")}, {}},
      {"qrvl-cmd-track-swap-next", {cmd("track-swap-next")}, {}},
      {"qrvl-cmd-qrvl-cmd-snap", {cmd("snap")}, {}},
      {"qrvl-cmd-", {cmd("")}, {}},
      {"qrvl-cmd-no-such-command", {cmd("no-such-command")}, {}},
      {"qrvl-cmd-undo-qrvl-cmd-", {cmd("undo-qrvl-cmd-")}, {}},
      {"qrvl-site", {}, {"https://quorvel.example"}},
      {"qrvl-support", {}, {"mailto:support@quorvel.example?subject=Tembrel%20support"}},
      {"qrvl-Help", {}, {}},
      {"qrvl-help ", {}, {}},
      {"qrvl-cmd", {}, {}},
      {"QRVL-CMD-undo", {}, {}},
      {"qrvl-zoom", {}, {}},
      {"", {}, {}},
  };
  for (const auto& c : cases) {
    fakes::FakeApp app;
    app::handle_menu_event(app, c.id);
    EXPECT_EQ(app.emitted, c.emitted) << c.id;
    EXPECT_EQ(app.recording_opener.opened, c.opened) << c.id;
  }
}

TEST(HandleMenuEvent, EveryCustomItemOfTheBarIsRouted) {
  for (const auto& [id, app] : choose_every_item()) {
    // Every custom item must have exactly one effect, never none and never both. So an item added
    // to the bar without routing fails here.
    EXPECT_EQ(app.emitted.size() + app.recording_opener.opened.size(), 1u) << id;
  }
}

// The one contract across the two languages: the names the command items send
// are exactly those the page's `command` accepts, its `commandNames` list.
TEST(HandleMenuEvent, TheCommandItemsSendExactlyThePagesCommandNames) {
  std::vector<std::string> sent;
  for (const auto& [id, app] : choose_every_item()) {
    for (const auto& [event, payload] : app.emitted) {
      if (event == "qrvl://cmd") sent.push_back(payload.get<std::string>());
    }
  }
  // The regex needs the page's declaration in exactly this shape and spacing. Group 1 takes
  // everything up to the first "]", so reformatting that line in the page breaks the match.
  const std::string page = fakes::read_text(TEMBREL_PAGE_COMMANDS);
  std::smatch list;
  ASSERT_TRUE(std::regex_search(page, list, std::regex(R"(export const commandNames = \[([^\]]*)\] as const;)")))
      << "no commandNames list in " << TEMBREL_PAGE_COMMANDS;
  std::vector<std::string> accepted;
  const std::string names = list[1].str();
  // Only single-quoted names are collected; a double-quoted name in the list would be missed.
  const std::regex quoted(R"('([^']*)')");
  for (auto it = std::sregex_iterator(names.begin(), names.end(), quoted); it != std::sregex_iterator(); ++it) {
    accepted.push_back((*it)[1].str());
  }
  // Sorting makes order irrelevant, but duplicates still count: two items sending the same name
  // fail unless the page lists it twice.
  std::ranges::sort(sent);
  std::ranges::sort(accepted);
  EXPECT_EQ(sent, accepted);
}

// When the opener cannot start, the link items emit no event for the page and record nothing
// opened.
TEST(HandleMenuEvent, AMissingOpenerShowsNothing) {
  fakes::FakeApp app;
  app.recording_opener.failure = "No such file or directory (os error 2)";
  app::handle_menu_event(app, "qrvl-site");
  app::handle_menu_event(app, "qrvl-support");
  EXPECT_TRUE(app.emitted.empty());
  EXPECT_TRUE(app.recording_opener.opened.empty());
}
