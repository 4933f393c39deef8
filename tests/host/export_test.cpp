// Saving into Downloads: the first free numbered name claimed by exclusive
// creation, and the whole save_export command in a temporary HOME.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/export_file.h"
#include "fakes.h"

namespace fs = std::filesystem;
using namespace tembrel;
using fakes::names_in;
using fakes::read_text;
using fakes::TempDir;

namespace {

shell::Request raw_request(std::string body, std::string encoded_name) {
  shell::Request request{"save_export", shell::Bytes(body.begin(), body.end()), {}};
  request.headers.add("x-file-name", std::move(encoded_name));
  return request;
}

// Claims a name and writes "new" into it; returns the file name taken.
std::string claim(const fs::path& folder, const std::string& name) {
  auto file = app::unique_export_path(folder, name);
  EXPECT_TRUE(file) << file.error();
  if (!file) return {};
  const auto taken = file->path().filename().string();
  const std::string content = "new";
  EXPECT_TRUE(std::move(*file).write_all({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()}));
  return taken;
}

}  // namespace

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
    for (const auto& f : c.files) EXPECT_EQ(read_text(dir / f), "old") << f << " was overwritten";
  }
}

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
  EXPECT_FALSE(fs::exists(outside / "missing.wav"));
  EXPECT_EQ(read_text(outside / "target.wav"), "old");
  EXPECT_TRUE(fs::is_directory(dir / "mix.wav"));
}

TEST(UniqueExportPath, DotNamesNeverLeaveTheFolder) {
  TempDir home;
  home.folder("Downloads");
  const auto downloads = home / "Downloads";
  EXPECT_EQ(claim(downloads, "."), ". (2)");
  EXPECT_EQ(claim(downloads, ".."), ". (2).");
  EXPECT_EQ(names_in(downloads), (std::vector<std::string>{". (2)", ". (2)."}));
  EXPECT_EQ(names_in(home.path()), std::vector<std::string>{"Downloads"});
}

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

TEST(SaveExport, ADeepHomeGetsItsDownloadsFolderWithParents) {
  TempDir root;
  fakes::RecordingOpener opener;
  const auto home = root / "a/b/c";
  const auto saved = app::save_export(raw_request("x", "x.bin"), home.c_str(), opener);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, (home / "Downloads/x.bin").string());
}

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
  const auto too_long = app::save_export(raw_request("x", long_name + ".wav"), other.path().c_str(), opener);
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error(), "Could not save " + long_name + ".wav: File name too long (os error 36)");
  EXPECT_TRUE(opener.revealed.empty());
  EXPECT_TRUE(names_in(other / "Downloads").empty());
}

TEST(SaveExport, AReadOnlyFolderIsReported) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  TempDir home;
  home.folder("Downloads");
  fs::permissions(home / "Downloads", fs::perms::owner_read | fs::perms::owner_exec);
  fakes::RecordingOpener opener;
  const auto saved = app::save_export(raw_request("x", "mix.wav"), home.path().c_str(), opener);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Could not save mix.wav: Permission denied (os error 13)");
  EXPECT_TRUE(opener.revealed.empty());
}

TEST(SaveExport, AWriteThatFailsMidwayLeavesNoPartialFile) {
  TempDir home;
  fakes::RecordingOpener opener;
  // A file-size limit makes the write fail after the file exists.
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  small.rlim_cur = 1024;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const auto saved = app::save_export(raw_request(std::string(4096, 'x'), "big.wav"), home.path().c_str(), opener);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Could not save big.wav: File too large (os error 27)");
  EXPECT_TRUE(names_in(home / "Downloads").empty());
  EXPECT_TRUE(opener.revealed.empty());
}
