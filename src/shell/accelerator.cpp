// Reading the shell's accelerator notation and writing GTK's.
#include <array>
#include <utility>

#include "shell/ascii.h"
#include "shell/menu.h"

namespace tembrel::shell {
namespace {

// Named keys that GTK spells differently from the notation.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> k_named_keys{{
    {"=", "equal"},
    {"-", "minus"},
    {"Up", "Up"},
    {"Down", "Down"},
    {"Left", "Left"},
    {"Right", "Right"},
    {"Escape", "Escape"},
    {"Delete", "Delete"},
}};

bool is_single_letter_or_digit(std::string_view key) {
  return key.size() == 1 && ascii::is_alnum(key[0]);
}

// Accepts only F1 to F12, so "F0", "F13" and "F123" fail, while a bare "F" is taken as a letter
// key instead.
bool is_function_key(std::string_view key) {
  if (key.size() < 2 || key.size() > 3 || key[0] != 'F') return false;
  int n = 0;
  for (char c : key.substr(1)) {
    if (!ascii::is_digit(c)) return false;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= 12;
}

std::optional<std::string_view> gtk_key_name(std::string_view key) {
  for (const auto& [written, gtk] : k_named_keys) {
    if (key == written) return gtk;
  }
  return std::nullopt;
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
  const auto fail = [&] { return Error{"invalid accelerator \"" + std::string(text) + "\""}; };
  Accelerator accel;
  std::vector<std::string_view> parts;
  // Modifiers first, the key last, all joined by "+".
  std::size_t start = 0;
  // Splits on every "+" and keeps empty pieces, so "Ctrl+Shift+S" gives Ctrl, Shift, S, while
  // "Ctrl++" gives Ctrl, "", "" and fails on the empty modifier.
  while (start <= text.size()) {
    const auto plus = text.find('+', start);
    const auto end = plus == std::string_view::npos ? text.size() : plus;
    parts.push_back(text.substr(start, end - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (parts.empty()) return fail();
  // Every piece but the last must be a modifier; a repeated one just sets its flag again, and
  // their order does not matter.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const auto m = parts[i];
    if (m == "CmdOrCtrl" || m == "CommandOrControl" || m == "Ctrl" || m == "Control") {
      accel.control = true;
    } else if (m == "Shift") {
      accel.shift = true;
    } else if (m == "Alt" || m == "Option") {
      accel.alt = true;
    } else {
      return fail();
    }
  }
  const auto key = parts.back();
  // The key must be one letter or digit, F1 to F12, or one of the named keys, so "Space" or "Tab"
  // is refused.
  if (!is_single_letter_or_digit(key) && !is_function_key(key) && !gtk_key_name(key)) return fail();
  accel.key = std::string(key);
  return accel;
}

// Writes modifiers in a fixed order and lowercases a single letter: "Shift+CmdOrCtrl+S" becomes
// "<Control><Shift>s" and "Ctrl+=" becomes "<Control>equal".
std::string gtk_accelerator(const Accelerator& accel) {
  std::string out;
  if (accel.alt) out += "<Alt>";
  if (accel.control) out += "<Control>";
  if (accel.shift) out += "<Shift>";
  if (auto named = gtk_key_name(accel.key)) {
    out += *named;
  } else if (is_single_letter_or_digit(accel.key)) {
    out += ascii::to_lower(accel.key[0]);
  } else {
    out += accel.key;
  }
  return out;
}

}  // namespace tembrel::shell
