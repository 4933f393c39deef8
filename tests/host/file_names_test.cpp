// From the x-file-name header to a clean file name: the header rule,
// percent-decoding, lossy UTF-8, cleaning and the extension split.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/file_names.h"
#include "fakes.h"

using namespace tembrel;
using fakes::repeat;

namespace {

// The UTF-8 encoding of the replacement character that utf8_lossy inserts.
const std::string k_fffd = "\xEF\xBF\xBD";

}  // namespace

// A header with any byte outside printable ASCII (tab allowed) is ignored in favour of export.bin.
// For example "a%2Fb%3Ac.wav" decodes to "a/b:c.wav", and cleaning then gives "a-b-c.wav".
TEST(FileNames, TheHeaderIsUsedOnlyWhenPrintableAscii) {
  struct Case {
    std::optional<std::string> header;
    std::string name;  // after decoding and cleaning
  };
  const std::vector<Case> cases{
      {"My%20Mix.wav", "My Mix.wav"},
      {"Untitled%20Session.quorvel.json", "Untitled Session.quorvel.json"},
      {"a%2Fb%3Ac.wav", "a-b-c.wav"},
      {"100%", "100%"},
      {"50%zz", "50%zz"},
      {"%e2%82%ac.wav", "\u20ac.wav"},
      {"Mix\xc3\xa9.wav", "export.bin"},  // unencoded non-ASCII
      {"Mix\x80.wav", "export.bin"},
      {"a\x01.wav", "export.bin"},
      {"a\x7f.wav", "export.bin"},
      {"a\tb.wav", "a-b.wav"},  // a tab passes the header rule, then is cleaned
      {"%0a.wav", "-.wav"},
      {"", "export.bin"},
      {std::nullopt, "export.bin"},
      {"...", "export.bin"},
      {"%20%20", "export.bin"},
  };
  for (const auto& c : cases) {
    shell::Headers headers;
    // The header is added as "X-File-Name" but read as "x-file-name", so header lookup must ignore
    // case.
    if (c.header) headers.add("X-File-Name", *c.header);
    EXPECT_EQ(app::export_file_name(headers), c.name) << c.header.value_or("(none)");
  }
}

// Malformed escapes such as "%zz" or a trailing "%" are kept as written. Decoding runs once, so
// "%2541" becomes "%41".
TEST(FileNames, PercentDecodingIsByteByByte) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"My%20Mix.wav", "My Mix.wav"}, {"a%2Fb%3Ac.wav", "a/b:c.wav"}, {"100%", "100%"},
      {"50%zz", "50%zz"},             {"%e2%82%ac", "\u20ac"},         {"%ff", "\xff"},
      {"%2541", "%41"},
  };
  for (const auto& [raw, decoded] : cases) EXPECT_EQ(app::decode_file_name(raw), decoded) << raw;
}

TEST(FileNames, InvalidUtf8BecomesReplacementCharacters) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"abc", "abc"},
      {"\u00e9\u20ac\U0001F600", "\u00e9\u20ac\U0001F600"},
      {"\xff", k_fffd},
      {"a\x80z", "a" + k_fffd + "z"},
      {"\xc3", k_fffd},
      {"\xe2\x82", k_fffd},  // a truncated sequence is one maximal subpart
      {"\xe2\x82z", k_fffd + "z"},
      {"\xf0\x9f\x98", k_fffd},
      {"\xc0\xaf", repeat(k_fffd, 2)},  // overlong
      {"\xed\xa0\x80", repeat(k_fffd, 3)},  // surrogate
      {"\xf4\x90\x80\x80", repeat(k_fffd, 4)},  // beyond U+10FFFF
      // Unicode's own example of maximal subparts
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + repeat(k_fffd, 3) + "b" + k_fffd + "c" + repeat(k_fffd, 2) + "d"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(app::utf8_lossy(bytes), text) << bytes;
  // "%ff" becomes one replacement and the truncated "%e2%82" becomes one more, so the name keeps
  // exactly two.
  shell::Headers headers{{"x-file-name", "Mix%ff%e2%82.wav"}};
  EXPECT_EQ(app::export_file_name(headers), "Mix" + k_fffd + k_fffd + ".wav");
}

// Separators and control characters become "-". Leading dots are trimmed next, then surrounding
// white space. So " .profile" keeps its dot, and a name left empty becomes export.bin.
TEST(FileNames, CleaningReplacesSeparatorsAndTrimsDotsThenWhiteSpace) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"My Mix.wav", "My Mix.wav"},
      {"a/b:c.wav", "a-b-c.wav"},
      {"../../etc/passwd", "-..-etc-passwd"},
      {"C:\\Temp\\x.wav", "C-\\Temp\\x.wav"},
      {".hidden.wav", "hidden.wav"},
      {"...wav", "wav"},
      {" .profile", ".profile"},
      {" .. ", ".."},
      {" .", "."},
      {". . .", ". ."},
      {"   ", "export.bin"},
      {"...", "export.bin"},
      {"", "export.bin"},
      {"\tname\n.wav", "-name-.wav"},
      {"a\x7f" "b\u0085" "c\u009f.wav", "a-b-c-.wav"},
      {"\u00a0Mix\u3000", "Mix"},
      {"\u2003 Mix \u2009\u200a", "Mix"},
      {"\u205fMix\u202f\u2028\u2029\u1680", "Mix"},
      {"Mix\u200b", "Mix\u200b"},  // zero-width space is not white space
      {"\u0085", "-"},              // a control becomes "-" before trimming
      {"Gr\u00fc\u00dfe \u97f3.wav", "Gr\u00fc\u00dfe \u97f3.wav"},
      {" \u00a0.wav", ".wav"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(app::sanitize_file_name(in), out) << in;
}

// The extension starts at the last dot unless that dot is the first character. ".." has its last
// dot at index 1 and splits into "." and ".".
TEST(FileNames, ExtensionStartsAtTheLastDotButNeverAtTheFirstCharacter) {
  const std::vector<std::pair<std::string, app::NameParts>> cases{
      {"take.wav", {"take", ".wav"}},
      {"a.b.wav", {"a.b", ".wav"}},
      {"Untitled Session.quorvel.json", {"Untitled Session.quorvel", ".json"}},
      {"README", {"README", ""}},
      {".profile", {".profile", ""}},
      {"name.", {"name", "."}},
      {"..", {".", "."}},
      {".", {".", ""}},
  };
  for (const auto& [name, parts] : cases) EXPECT_EQ(app::split_extension(name), parts) << name;
}
