// Fuzzes the way from a page-sent file name to the file created in
// Downloads: percent-decoding, cleaning and claiming the first free name.
// Whatever the bytes, the name is a single, non-empty, printable path
// component and the file lands directly in the folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/export_file.h"
#include "app/file_names.h"
#include "shell/os_error.h"

namespace fs = std::filesystem;
using namespace tembrel;

namespace {

fs::path g_folder;

void check(bool ok, const char* what, std::string_view name) {
  if (ok) return;
  std::fprintf(stderr, "%s: \"%.*s\"\n", what, static_cast<int>(name.size()), name.data());
  std::abort();
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// A cleaned name is valid UTF-8 with no "/" and no control character. Both
// are at most two bytes long, so longer sequences need no decoding.
void check_clean(std::string_view name) {
  check(!name.empty(), "empty name", name);
  check(app::is_valid_utf8(name), "not UTF-8", name);
  for (std::size_t i = 0; i < name.size();) {
    const auto n = app::utf8_sequence_length(name.substr(i));
    const auto b = static_cast<unsigned char>(name[i]);
    char32_t c = b;
    if (n == 2) c = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(name[i + 1]) & 0x3Fu);
    check(c != U'/', "slash in name", name);
    check(!is_control(c), "control character in name", name);
    i += n;
  }
}

// Claims the name and checks where the file went; `numbered` is the bytes
// the numbered name adds. Fails only for names past the 255-byte limit.
fs::path claim(std::string_view name, std::size_t numbered) {
  auto file = app::unique_export_path(g_folder, name);
  if (!file) {
    check(file.error() == shell::os_error_text(ENAMETOOLONG), "unexpected failure", file.error());
    check(name.size() + numbered > 255, "a short name failed", name);
    return {};
  }
  const auto path = file->path();
  const auto leaf = path.filename().string();
  check(path.parent_path() == g_folder, "outside the folder", path.string());
  check(leaf != "." && leaf != "..", "dot name", leaf);
  check_clean(leaf);
  struct stat st{};
  check(::fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode), "no file created",
        path.string());
  (void)std::move(*file).write_all({});
  return path;
}

void remove_folder() {
  std::error_code ignored;
  fs::remove_all(g_folder, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (fs::temp_directory_path() / "tembrel-fuzz-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  g_folder = pattern;
  std::atexit(remove_folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const auto name = app::sanitize_file_name(app::decode_file_name(raw));
  check_clean(name);

  // The name twice: the second claim must take a numbered name beside the first.
  const auto first = claim(name, 0);
  const auto second = first.empty() ? fs::path{} : claim(name, std::string_view(" (2)").size());
  check(first.empty() || second != first, "name claimed twice", name);
  for (const auto& path : {first, second}) {
    if (!path.empty()) check(::unlink(path.c_str()) == 0, "cannot remove", path.string());
  }
  check(fs::is_empty(g_folder), "files left behind", name);
  return 0;
}
