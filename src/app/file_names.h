// From the page's `x-file-name` header to a safe file name for Downloads:
// the header rule, percent-decoding, lossy UTF-8 and cleaning.
#pragma once

#include <string>
#include <string_view>

#include "shell/shell.h"

namespace tembrel::app {

inline constexpr std::string_view k_fallback_file_name = "export.bin";

/// The header's value when every byte is printable ASCII or a tab, else "export.bin".
std::string raw_file_name(const shell::Headers& headers);

/// Percent-decoding byte by byte; a "%" without two hex digits stays.
std::string decode_file_name(std::string_view raw);

/// The bytes as UTF-8, each maximal invalid subpart replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

/// Whether the bytes are valid UTF-8.
bool is_valid_utf8(std::string_view bytes);
/// Length of the well-formed UTF-8 sequence the bytes start with, or 0.
std::size_t utf8_sequence_length(std::string_view bytes);

/// "/", ":" and control characters become "-"; leading dots, then leading
/// and trailing Unicode white space are removed; nothing left gives "export.bin".
std::string sanitize_file_name(std::string_view utf8);

/// The cleaned file name for a request's headers.
std::string export_file_name(const shell::Headers& headers);

struct NameParts {
  std::string stem;
  std::string extension;  // from the last "." on; empty when the name has none past its first character

  bool operator==(const NameParts&) const = default;
};

NameParts split_extension(std::string_view name);

}  // namespace tembrel::app
