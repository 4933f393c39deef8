// Saving into Downloads: the first free numbered name claimed by exclusive
// creation, and the whole save_export command in a temporary HOME.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <latch>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/export_file.h"
#include "fakes.h"

namespace fs = std::filesystem;
using namespace tembrel;
using fakes::names_in;
using fakes::read_text;
using fakes::repeat;
using fakes::TempDir;

namespace {

// Builds a save_export request whose body is the raw bytes and whose x-file-name header is passed
// still percent-encoded, as the page sends it.
shell::Request raw_request(std::string body, std::string encoded_name) {
  shell::Request request{"save_export", shell::Bytes(body.begin(), body.end()), {}};
  request.headers.add("x-file-name", std::move(encoded_name));
  return request;
}

// Claims a name and writes "new" into it; returns the file name taken.
std::string claim(const fs::path& folder, const std::string& name) {
  // The result holds the created file. Writing "new" lets a test tell it apart from existing
  // files, which TempDir::file fills with "old" by default.
  auto file = app::unique_export_path(folder, name);
  EXPECT_TRUE(file) << file.error();
  // On failure the empty name matches no expected case, so the caller's comparison fails as well.
  if (!file) return {};
  const auto taken = file->path().filename().string();
  const std::string content = "new";
  // write_all is called on an rvalue, so the claimed file is consumed by the write.
  EXPECT_TRUE(std::move(*file).write_all({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()}));
  return taken;
}

}  // namespace

// Numbering starts at 2 and fills the first gap: if only "take (2).wav" exists, the plain name is
// free. The number goes before the last extension, and after the whole name when there is none.
TEST(UniqueExportPath, TakesTheFirstFreeNumberedName) {
  struct Case {
    std::vector<std::string> files;
    std::string name;
    std::string taken;
  };
  const std::vector<Case> cases{
      {{}, "take.wav", "take.wav"},
      {{"take.wav"}, "take.wav", "take (2).wav"},
      {{"take.wav", "take (2).wav"}, "take.wav", "take (3).wav"},
      {{"take (2).wav"}, "take.wav", "take.wav"},
      {{"a.b.wav"}, "a.b.wav", "a.b (2).wav"},
      {{"README"}, "README", "README (2)"},
      {{".profile"}, ".profile", ".profile (2)"},
      {{"Untitled Session.quorvel.json"}, "Untitled Session.quorvel.json", "Untitled Session.quorvel (2).json"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    for (const auto& f : c.files) dir.file(f);
    EXPECT_EQ(claim(dir.path(), c.name), c.taken) << c.name;
    // Every file that already existed must still hold "old", so claiming never truncates an
    // existing name.
    for (const auto& f : c.files) EXPECT_EQ(read_text(dir / f), "old") << f << " was overwritten";
  }
}

// A folder, a dangling link, a link to a file and a link to itself each make their name taken.
// None of them is followed when the new file is created.
TEST(UniqueExportPath, FoldersAndLinksCountAsTakenAndAreNeverWrittenThrough) {
  TempDir outside;
  outside.file("target.wav");
  TempDir dir;
  dir.folder("mix.wav")
      .link("dangling.wav", outside / "missing.wav")
      .link("linked.wav", outside / "target.wav")
      .link("looped.wav", dir / "looped.wav");

  EXPECT_EQ(claim(dir.path(), "mix.wav"), "mix (2).wav");
  EXPECT_EQ(claim(dir.path(), "dangling.wav"), "dangling (2).wav");
  EXPECT_EQ(claim(dir.path(), "linked.wav"), "linked (2).wav");
  EXPECT_EQ(claim(dir.path(), "looped.wav"), "looped (2).wav");
  // Had the dangling link been followed, its missing target would now exist.
  EXPECT_FALSE(fs::exists(outside / "missing.wav"));
  EXPECT_EQ(read_text(outside / "target.wav"), "old");
  EXPECT_TRUE(fs::is_directory(dir / "mix.wav"));
}

// "." names the folder itself, so the claim takes ". (2)". ".." splits into "." and ".", so its
// number goes between them, giving ". (2).".
TEST(UniqueExportPath, DotNamesNeverLeaveTheFolder) {
  TempDir home;
  home.folder("Downloads");
  const auto downloads = home / "Downloads";
  EXPECT_EQ(claim(downloads, "."), ". (2)");
  EXPECT_EQ(claim(downloads, ".."), ". (2).");
  EXPECT_EQ(names_in(downloads), (std::vector<std::string>{". (2)", ". (2)."}));
  // The parent folder gains nothing, so no name resolved up out of Downloads.
  EXPECT_EQ(names_in(home.path()), std::vector<std::string>{"Downloads"});
}

// The header is decoded to "My Mix.wav". A second save of the same name gets "(2)" and leaves the
// first file intact. reveal is called once per save, in order.
TEST(SaveExport, WritesTheBodyUnderTheCleanedNameAndRevealsIt) {
  TempDir home;
  fakes::RecordingOpener opener;
  const auto first = app::save_export(raw_request("RIFF....WAVE", "My%20Mix.wav"), home.path().c_str(), opener);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, (home / "Downloads/My Mix.wav").string());
  EXPECT_EQ(read_text(*first), "RIFF....WAVE");

  const auto second = app::save_export(raw_request("second", "My%20Mix.wav"), home.path().c_str(), opener);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, (home / "Downloads/My Mix (2).wav").string());
  EXPECT_EQ(read_text(*first), "RIFF....WAVE");
  EXPECT_EQ(opener.revealed, (std::vector<fs::path>{*first, *second}));
}

TEST(SaveExport, AnEmptyBodyWritesAnEmptyFile) {
  TempDir home;
  fakes::RecordingOpener opener;
  const auto saved = app::save_export(raw_request("", "empty.wav"), home.path().c_str(), opener);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_TRUE(fs::is_regular_file(*saved));
  EXPECT_EQ(fs::file_size(*saved), 0u);
}

// Neither a/b/c nor its Downloads folder exists yet; the save creates the whole chain.
TEST(SaveExport, ADeepHomeGetsItsDownloadsFolderWithParents) {
  TempDir root;
  fakes::RecordingOpener opener;
  const auto home = root / "a/b/c";
  const auto saved = app::save_export(raw_request("x", "x.bin"), home.c_str(), opener);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, (home / "Downloads/x.bin").string());
}

// The working folder is switched to an empty one, so any write through a relative "Downloads" path
// would show up there.
TEST(SaveExport, AnEmptyHomeSavesNothingAndLeavesTheWorkingFolderAlone) {
  TempDir working;
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(working.path());
  fakes::RecordingOpener opener;
  const auto saved = app::save_export(raw_request("x", "a.wav"), "", opener);
  // The working folder is restored before any ASSERT, because a failing ASSERT returns at once and
  // would otherwise leave it changed for later tests.
  std::filesystem::current_path(before);
  // *saved is streamed only when the assertion fails, which is exactly when saved holds a value.
  ASSERT_FALSE(saved) << *saved;
  EXPECT_EQ(saved.error(), "Could not save a.wav: No such file or directory (os error 2)");
  EXPECT_TRUE(opener.revealed.empty());
  EXPECT_TRUE(names_in(working.path()).empty());
}

// The cases are a JSON body instead of raw bytes, a missing home, a home that is not valid UTF-8
// (quoted with escapes in the error) and a Downloads that is a file. In the last case "a%2Fb" is
// decoded and cleaned to "a-b.wav" before ENOTDIR is reported.
TEST(SaveExport, FailuresAnswerWithTheirTextAndRevealNothing) {
  TempDir home;
  home.file("Downloads", "a file where the folder should be");
  const std::string long_name(300, 'n');
  struct Case {
    shell::Request request;
    const char* home;
    std::string error;
  };
  const std::vector<Case> cases{
      {shell::Request{"save_export", shell::Json{{"bytes", "AAA"}}, {{"x-file-name", "a.wav"}}}, home.path().c_str(),
       "No file data received."},
      {raw_request("x", "a.wav"), nullptr, "environment variable not found"},
      {raw_request("x", "a.wav"), "/tmp/\xff" "home\n\"q\"",
       "environment variable was not valid unicode: \"/tmp/\\xFFhome\\n\\\"q\\\"\""},
      {raw_request("x", "a%2Fb.wav"), home.path().c_str(), "Could not save a-b.wav: Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    fakes::RecordingOpener opener;
    const auto saved = app::save_export(c.request, c.home, opener);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), c.error);
    EXPECT_TRUE(opener.revealed.empty());
  }

  TempDir other;
  fakes::RecordingOpener opener;
  // 300 bytes plus ".wav" is past the 255-byte name limit, so the open fails with ENAMETOOLONG.
  const auto too_long = app::save_export(raw_request("x", long_name + ".wav"), other.path().c_str(), opener);
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error(), "Could not save " + long_name + ".wav: File name too long (os error 36)");
  EXPECT_TRUE(opener.revealed.empty());
  // names_in would throw if Downloads were missing, so the folder is created even though no file
  // is left in it.
  EXPECT_TRUE(names_in(other / "Downloads").empty());
}

namespace {

// Everything under a folder, links not followed: each entry's kind and its
// content (a file's bytes, a link's target), by path relative to the folder.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  // The iterator does not descend into symlinked folders by default, so a link is listed once and
  // never walked through.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const auto path = entry.path().lexically_relative(root).string();
    // The link test comes first because is_directory and is_regular_file follow links and would
    // report the target's kind.
    if (entry.is_symlink()) {
      out[path] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      out[path] = "folder";
    } else if (entry.is_regular_file()) {
      out[path] = "file " + read_text(entry.path());
    } else {
      // Pipes and other special files are never read, since reading a pipe with no writer would
      // block.
      out[path] = "special";
    }
  }
  return out;
}

// Runs a save with at most `limit` bytes per file, as on a full disk.
template <class Save>
auto with_file_size_limit(rlim_t limit, Save save) {
  // By default, exceeding RLIMIT_FSIZE raises SIGXFSZ, which kills the process. Ignoring the
  // signal makes the write fail with EFBIG instead.
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  // Only the soft limit is lowered; the hard limit is kept so the old value can be restored
  // afterwards.
  rlimit small = old_limit;
  small.rlim_cur = limit;
  ::setrlimit(RLIMIT_FSIZE, &small);
  // The limit applies to the whole process, not just the calling thread, for as long as save runs.
  auto result = save();
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);
  return result;
}

}  // namespace

// Names as a hostile page could send them, and folders that are full, read
// only or hold links, through the whole save path. The temporary root holds
// HOME and a victim beside it; after each case the only change anywhere
// under the root may be the one new file in Downloads.
TEST(SaveExport, HostileNamesAndFoldersChangeNothingButOneNewFileInDownloads) {
  enum class Folder { writable, read_only, full };
  struct Case {
    std::string header;  // as the page sends it
    std::string saved{};  // the new file's name in Downloads, or empty
    std::string error{};  // the answer when nothing is saved
    std::vector<std::pair<std::string, std::string>> files{};  // already in Downloads
    std::vector<std::pair<std::string, std::string>> links{};  // in Downloads, to paths under the root
    std::string fifo{};                                         // a named pipe in Downloads
    Folder folder = Folder::writable;
  };
  // The euro sign takes 3 bytes in UTF-8, so 85 of them make 255 bytes. "é" takes 2, so 150 of
  // them make 300.
  const std::string euros_255 = repeat("\u20ac", 85);
  const std::string e_acute_300 = repeat("\u00e9", 150);
  // "%20." decodes to " .". Dots are trimmed before white space, so the leading space protects the
  // dot and leaves ".", which is taken and becomes ". (2)". A bare "." loses its dot and falls
  // back to export.bin. With a 255-byte file already present, the numbered name would be 259 bytes
  // and fails.
  const std::vector<Case> cases{
      {.header = "..%2F..%2F.bashrc", .saved = "-..-.bashrc"},
      {.header = "%2Fetc%2Fpasswd", .saved = "-etc-passwd"},
      {.header = "..%5C..%5Cwin.ini", .saved = "\\..\\win.ini"},
      {.header = "%252e%252e%252f", .saved = "%2e%2e%2f"},  // decoded once only
      {.header = "%00", .saved = "-"},
      {.header = "%C0%AF", .saved = "\uFFFD\uFFFD"},  // an overlong "/" is not a "/"
      {.header = ".", .saved = "export.bin"},
      {.header = "..", .saved = "export.bin"},
      {.header = "%2e%2e", .saved = "export.bin"},
      {.header = "%20.", .saved = ". (2)"},
      {.header = "%20..", .saved = ". (2)."},
      {.header = "song%E2%80%AEvaw.exe", .saved = "song\u202evaw.exe"},  // a format character, not a control
      {.header = repeat("%E2%82%AC", 85), .saved = euros_255},           // 255 bytes: the longest name there is
      {.header = repeat("%E2%82%AC", 85),
       .error = "Could not save " + euros_255 + ": File name too long (os error 36)",
       .files = {{euros_255, "old"}}},
      {.header = repeat("%C3%A9", 150), .error = "Could not save " + e_acute_300 + ": File name too long (os error 36)"},
      {.header = "name.wav", .saved = "name (3).wav", .files = {{"name.wav", "first"}, {"name (2).wav", "second"}}},
      {.header = "name.wav", .saved = "name (2).wav", .links = {{"name.wav", "victim"}}},
      {.header = "name.wav",
       .saved = "name (3).wav",
       .files = {{"name (2).wav", "second"}},
       .links = {{"name.wav", "home/.bashrc"}}},
      {.header = "name.wav", .saved = "name (2).wav", .fifo = "name.wav"},  // opening it to write would block
      {.header = "mix.wav",
       .error = "Could not save mix.wav: Permission denied (os error 13)",
       .folder = Folder::read_only},
      {.header = "big.wav", .error = "Could not save big.wav: File too large (os error 27)", .folder = Folder::full},
  };
  // The 4096-byte body is larger than the 1024-byte limit used for the full-disk case, so that
  // write fails partway.
  const std::string body(4096, 'x');
  for (const auto& c : cases) {
    // Root ignores folder permissions.
    if (c.folder == Folder::read_only && ::geteuid() == 0) continue;
    TempDir root;
    // home/.bashrc is the victim file beside Downloads. Link targets are resolved under the
    // temporary root.
    root.folder("home/Downloads").file("home/.bashrc", "export PATH");
    const auto downloads = root / "home/Downloads";
    for (const auto& [name, content] : c.files) root.file("home/Downloads/" + name, content);
    for (const auto& [name, target] : c.links) root.link("home/Downloads/" + name, root / target);
    if (!c.fifo.empty()) {
      ASSERT_EQ(::mkfifo((downloads / c.fifo).c_str(), 0666), 0);
    }
    // Owner read and execute without write, so creating a file in Downloads fails with EACCES.
    if (c.folder == Folder::read_only) fs::permissions(downloads, fs::perms::owner_read | fs::perms::owner_exec);

    // The snapshot is taken after setup, so the save may add only the expected file and change
    // nothing else, not even a partial file on failure.
    auto expected = snapshot(root.path());
    if (!c.saved.empty()) expected["home/Downloads/" + c.saved] = "file " + body;
    fakes::RecordingOpener opener;
    const auto home = root / "home";
    const auto save = [&] { return app::save_export(raw_request(body, c.header), home.c_str(), opener); };
    const auto saved = c.folder == Folder::full ? with_file_size_limit(1024, save) : save();

    // Some headers are 765 characters long (85 × 9), so failure messages show only the first 40.
    const auto shown = c.header.substr(0, 40);
    if (c.saved.empty()) {
      ASSERT_FALSE(saved) << shown;
      EXPECT_EQ(saved.error(), c.error) << shown;
      EXPECT_TRUE(opener.revealed.empty()) << shown;
    } else {
      ASSERT_TRUE(saved) << shown << ": " << saved.error();
      EXPECT_EQ(*saved, (downloads / c.saved).string()) << shown;
      // Comparing canonical parents shows the file sits directly in Downloads and was not reached
      // through a link.
      EXPECT_EQ(fs::canonical(*saved).parent_path(), fs::canonical(downloads)) << shown;
      EXPECT_EQ(opener.revealed, std::vector<fs::path>{*saved}) << shown;
    }
    EXPECT_EQ(snapshot(root.path()), expected) << shown;
  }
}

// Eight threads each save a different 1 MiB body under "take.wav" at the same time.
TEST(SaveExport, SavesOfOneNameAtOnceWriteCompleteFilesUnderDistinctNames) {
  TempDir home;
  home.folder("Downloads");
  constexpr int k_savers = 8;
  std::vector<std::string> bodies;
  for (int i = 0; i < k_savers; ++i) bodies.push_back(std::string(std::size_t{1} << 20, static_cast<char>('a' + i)));
  std::vector<std::optional<shell::Result<std::string>>> answers(k_savers);
  // Each thread waits on the latch until all eight have arrived, so the saves overlap as much as
  // possible.
  std::latch start(k_savers);
  {
    // The jthreads join when this block ends, so every answers slot is filled before it is read
    // below.
    std::vector<std::jthread> savers;
    for (int i = 0; i < k_savers; ++i) {
      // The threads capture by reference, but each one writes only its own answers slot.
      savers.emplace_back([&, i] {
        fakes::RecordingOpener opener;
        start.arrive_and_wait();
        answers[static_cast<std::size_t>(i)] =
            app::save_export(raw_request(bodies[static_cast<std::size_t>(i)], "take.wav"), home.path().c_str(), opener);
      });
    }
  }
  std::set<std::string> paths;
  for (int i = 0; i < k_savers; ++i) {
    const auto& answer = *answers[static_cast<std::size_t>(i)];
    ASSERT_TRUE(answer) << answer.error();
    // Each file holds exactly its own body, which rules out interleaved or truncated writes.
    EXPECT_EQ(read_text(*answer), bodies[static_cast<std::size_t>(i)]) << *answer;
    paths.insert(*answer);
  }
  EXPECT_EQ(paths.size(), std::size_t{k_savers});
  std::vector<std::string> expected{"take.wav"};
  for (int n = 2; n <= k_savers; ++n) expected.push_back("take (" + std::to_string(n) + ").wav");
  std::sort(expected.begin(), expected.end());
  // Exactly "take.wav" and "take (2).wav" through "take (8).wav" exist, with no leftover files.
  // The expected list is sorted to match names_in.
  EXPECT_EQ(names_in(home / "Downloads"), expected);
}
