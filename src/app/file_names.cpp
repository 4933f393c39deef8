#include "app/file_names.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "shell/bridge.h"

namespace tembrel::app {
namespace {

constexpr std::string_view k_replacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed sequence a lead byte starts, and the range its
// second byte must fall in (Unicode's table of well-formed UTF-8).
struct Lead {
  // A length of 0 marks a byte that can never start a sequence; low and high bound only the second
  // byte.
  int length;
  std::uint8_t low, high;
};

Lead lead_of(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// Length of the well-formed sequence at the start of `bytes`, or of the
// maximal invalid subpart there as a negative number.
int sequence_at(std::string_view bytes) {
  const auto b0 = static_cast<std::uint8_t>(bytes[0]);
  if (b0 < 0x80) return 1;
  const auto lead = lead_of(b0);
  if (lead.length == 0) return -1;
  for (int k = 1; k < lead.length; ++k) {
    // A sequence cut off at the end counts as an invalid subpart of the k bytes seen so far, so
    // "\xE2\x82" returns -2.
    if (static_cast<std::size_t>(k) >= bytes.size()) return -k;
    const auto b = static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(k)]);
    const auto low = k == 1 ? lead.low : std::uint8_t{0x80};
    const auto high = k == 1 ? lead.high : std::uint8_t{0xBF};
    // A bad continuation ends the subpart before it, so "\xE2A" gives -1 and the "A" is looked at
    // again on its own.
    if (b < low || b > high) return -k;
  }
  return lead.length;
}

struct CodePoint {
  char32_t value;
  std::size_t length;
};

// Decodes one code point of valid UTF-8.
CodePoint decode_at(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<std::uint8_t>(s[i + k])); };
  // Relies on valid input, so that sequence_at gives a positive length from 1 to 4.
  const auto n = static_cast<std::size_t>(sequence_at(s.substr(i)));
  switch (n) {
    case 1: return {b(0), 1};
    case 2: return {((b(0) & 0x1F) << 6) | (b(1) & 0x3F), 2};
    case 3: return {((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F), 3};
    default: return {((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F), 4};
  }
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Unicode's White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_header_byte(char c) {
  const auto b = static_cast<std::uint8_t>(c);
  return (b >= 0x20 && b <= 0x7E) || b == '\t';
}

}  // namespace

std::string raw_file_name(const shell::Headers& headers) {
  const auto* value = headers.find("x-file-name");
  // Only printable ASCII and tab pass; a header with any other byte, even valid UTF-8, is replaced
  // whole by the fallback name.
  if (!value || !std::all_of(value->begin(), value->end(), is_header_byte)) return std::string(k_fallback_file_name);
  return *value;
}

std::string decode_file_name(std::string_view raw) { return shell::percent_decode(raw); }

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Each invalid subpart becomes one U+FFFD and is skipped by its length, so "\xE2\x82A" yields
    // U+FFFD followed by "A".
    const int n = sequence_at(bytes.substr(i));
    if (n > 0) {
      out.append(bytes.substr(i, static_cast<std::size_t>(n)));
      i += static_cast<std::size_t>(n);
    } else {
      out.append(k_replacement);
      i += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const int n = sequence_at(bytes.substr(i));
    if (n < 0) return false;
    i += static_cast<std::size_t>(n);
  }
  return true;
}

std::size_t utf8_sequence_length(std::string_view bytes) {
  const int n = bytes.empty() ? 0 : sequence_at(bytes);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::string sanitize_file_name(std::string_view utf8) {
  const std::string valid = utf8_lossy(utf8);
  // Cleaned characters with their code points, so trimming can test White_Space.
  std::vector<std::pair<char32_t, std::string_view>> chars;
  for (std::size_t i = 0; i < valid.size();) {
    const auto cp = decode_at(valid, i);
    // Separators and controls become "-" before trimming, so a leading tab turns into "-" and
    // stays, where it would otherwise have been trimmed as white space.
    const bool replace = cp.value == '/' || cp.value == ':' || is_control(cp.value);
    chars.emplace_back(replace ? U'-' : cp.value, replace ? std::string_view("-") : std::string_view(valid).substr(i, cp.length));
    i += cp.length;
  }
  // Leading dots go before leading white space, so "..a" gives "a", but " .a" keeps its dot and
  // gives ".a".
  auto first = std::find_if(chars.begin(), chars.end(), [](const auto& c) { return c.first != U'.'; });
  first = std::find_if(first, chars.end(), [](const auto& c) { return !is_white_space(c.first); });
  auto last = chars.end();
  while (last != first && is_white_space(std::prev(last)->first)) --last;

  std::string out;
  for (auto it = first; it != last; ++it) out.append(it->second);
  // A name that is empty or made only of dots and white space falls back to export.bin.
  return out.empty() ? std::string(k_fallback_file_name) : out;
}

std::string export_file_name(const shell::Headers& headers) {
  return sanitize_file_name(utf8_lossy(decode_file_name(raw_file_name(headers))));
}

NameParts split_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  // A dot at position 0 is not an extension: ".bashrc" has no extension, while "a.tar.gz" splits
  // into "a.tar" and ".gz".
  if (dot == std::string_view::npos || dot == 0) return {std::string(name), {}};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

}  // namespace tembrel::app
