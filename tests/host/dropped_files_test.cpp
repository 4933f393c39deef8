// Files dropped on the window: which paths are taken (never in a way that
// can block), and the drops waiting for the page's drop chooser, each
// collected once and only by its own chooser.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "shell/dropped_files.h"

using namespace tembrel::shell;
namespace fs = std::filesystem;
using Paths = std::vector<std::string>;
using Types = std::vector<std::string>;

namespace {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tembrel-drop-XXXXXX").string();
    m_path = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(m_path); }
  const fs::path& path() const { return m_path; }
  fs::path write(const std::string& name, const std::string& bytes) const {
    std::ofstream(m_path / name, std::ios::binary) << bytes;
    return m_path / name;
  }

 private:
  fs::path m_path;
};

// The types the page's own file input accepts.
const Types k_page_chooser{"audio/*"};

}  // namespace

// A regular file and a link to one pass; a folder, a pipe, a link to the pipe, a dangling link, a
// missing path and two device files are each refused.
TEST(CheckDroppedFile, TakesRegularFilesAndSkipsEverythingElseWithoutBlocking) {
  TempDir dir;
  const auto take = dir.write("take.wav", "RIFF....");
  // The link points at a regular file, so the check has to judge the target rather than the link
  // itself.
  fs::create_symlink(take, dir.path() / "link to take.wav");
  fs::create_directory(dir.path() / "folder.wav");
  // A named pipe with no writer: opening it for reading the ordinary way would wait forever.
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.wav").c_str(), 0600), 0);
  // gone.wav is never created, so this link stays dangling.
  fs::create_symlink(dir.path() / "gone.wav", dir.path() / "dangling.wav");
  fs::create_symlink(dir.path() / "pipe.wav", dir.path() / "link to pipe.wav");

  // Each const char* from the list is copied into a std::string so that it can be joined to the
  // folder path.
  for (const std::string name : {"take.wav", "link to take.wav"}) {
    const auto checked = check_dropped_file((dir.path() / name).string());
    // gtest evaluates the streamed message only when the expectation fails, so error() is read
    // only on a failed result.
    EXPECT_TRUE(checked) << name << ": " << checked.error();
  }
  for (const std::string name : {"folder.wav", "pipe.wav", "link to pipe.wav", "dangling.wav", "missing.wav"}) {
    EXPECT_FALSE(check_dropped_file((dir.path() / name).string())) << name;
  }
  // Device files are not regular files, so they are refused just like the pipe.
  EXPECT_FALSE(check_dropped_file("/dev/null"));
  EXPECT_FALSE(check_dropped_file("/dev/tty"));
}

TEST(CheckDroppedFile, SkipsAFileItMayNotRead) {
  // Root bypasses permission bits, so the file would be readable and the test would prove nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  TempDir dir;
  const auto secret = dir.write("secret.wav", "x");
  // No permission bits remain, yet the file is still a regular file, so only the read permission
  // can make the check fail.
  fs::permissions(secret, fs::perms::none);
  const auto checked = check_dropped_file(secret.string());
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), "Permission denied (os error 13)");
}

// add returns a token, and a chooser whose single type is that token's chooser_type gets those
// paths in the order given, exactly once.
TEST(PendingDrops, EachDropIsCollectedOnceByItsOwnChooserInDropOrder) {
  PendingDrops drops;
  const auto now = PendingDrops::Clock::now();
  // The paths are given out of alphabetical order, so the result shows that drop order is kept
  // rather than sorted.
  const auto first = drops.add({"/home/u/b.wav", "/home/u/a.wav"}, now);
  const auto second = drops.add({"/tmp/c.wav"}, now);
  ASSERT_NE(first, second);

  // Choosers that are not a waiting drop's get nothing, and take nothing away.
  const std::vector<Types> strangers{
      k_page_chooser,
      {},
      {chooser_type(std::string(32, '0'))},
      {chooser_type(first), "audio/*"},
      {chooser_type(first.substr(1))},
      {chooser_type(first) + "0"},
      {"application/x-qrvl-drop-"},
  };
  // None of these choosers matches, and nothing is removed by a miss: the two takes below still
  // succeed. The misses include an unissued 32-digit token, the right type plus a second type, and
  // a token one character short or one too long.
  for (const auto& types : strangers) EXPECT_EQ(drops.take(types, now), std::nullopt) << testing::PrintToString(types);

  // The second drop is taken before the first, so lookup goes by token and not by queue order.
  EXPECT_EQ(drops.take(Types{chooser_type(second)}, now), (Paths{"/tmp/c.wav"}));
  EXPECT_EQ(drops.take(Types{chooser_type(first)}, now), (Paths{"/home/u/b.wav", "/home/u/a.wav"}));
  // A second take of either token finds nothing, because a successful take removes the drop.
  for (const auto& token : {first, second}) EXPECT_EQ(drops.take(Types{chooser_type(token)}, now), std::nullopt);
}

// A type list is a drop chooser when any of its types is a chooser_type, whatever the token, even
// "x". A type without the trailing dash is not one.
TEST(PendingDrops, TellsTheDropScriptsChoosersFromTheUsers) {
  const std::vector<std::pair<Types, bool>> cases{
      {k_page_chooser, false},
      {{"audio/wav", "audio/mpeg"}, false},
      {{}, false},
      {{"application/x-qrvl-drop"}, false},
      {{chooser_type(std::string(32, 'a'))}, true},
      // Never shown to the user, even when it also accepts something else.
      {{"audio/*", chooser_type("x")}, true},
  };
  for (const auto& [types, drop] : cases) {
    EXPECT_EQ(PendingDrops::is_drop_chooser(types), drop) << testing::PrintToString(types);
  }
}

// With a 30-second lifetime, each drop's age is counted from its own add time.
TEST(PendingDrops, ADropIsForgottenWhenItsTimeIsUp) {
  PendingDrops drops(std::chrono::seconds(30));
  const auto now = PendingDrops::Clock::now();
  const auto early = drops.add({"/a.wav"}, now);
  const auto late = drops.add({"/b.wav"}, now + std::chrono::seconds(20));
  // An age of exactly 30 seconds already counts as expired.
  EXPECT_EQ(drops.take(Types{chooser_type(early)}, now + std::chrono::seconds(30)), std::nullopt);
  // This drop was added at +20 and is taken at +49, so its age is 29 seconds and it is still
  // waiting.
  EXPECT_EQ(drops.take(Types{chooser_type(late)}, now + std::chrono::seconds(49)), (Paths{"/b.wav"}));
}

// Twenty tokens, each 32 lowercase hex digits. Putting them in a set drops any repeat, so a final
// size of 20 means none repeated.
TEST(PendingDrops, TokensAreFreshAndUnguessable) {
  PendingDrops drops;
  std::set<std::string> tokens;
  for (int i = 0; i < 20; ++i) {
    const auto token = drops.add({"/t.wav"}, PendingDrops::Clock::now());
    EXPECT_EQ(token.size(), 32u);  // 128 bits in hexadecimal
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    tokens.insert(token);
  }
  EXPECT_EQ(tokens.size(), 20u);
}

// The hook is called with ?.() so nothing throws when the page has not defined it. The
// whole-number 40 is written as 40.0 and 12.5 stays as it is.
TEST(DropCall, HandsThePageTheTokenAndThePoint) {
  EXPECT_EQ(drop_call(12.5, 40, "0123456789abcdef0123456789abcdef"),
            "window.__qrvlHostDrop?.(\"0123456789abcdef0123456789abcdef\", 12.5, 40.0);");
}
