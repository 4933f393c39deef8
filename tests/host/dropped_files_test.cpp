// Files dropped on the window: which paths are taken and how (never in a
// way that can block), their media types, the slices they travel in, and
// the table that answers each slice once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "shell/dropped_files.h"

using namespace tembrel::shell;
namespace fs = std::filesystem;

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

std::string read_all(int fd, std::uint64_t offset, std::uint64_t length) {
  std::string bytes(length, '\0');
  EXPECT_EQ(::pread(fd, bytes.data(), length, static_cast<off_t>(offset)), static_cast<ssize_t>(length));
  return bytes;
}

DroppedFile dropped(const TempDir& dir, const std::string& name, const std::string& bytes) {
  auto file = open_dropped_file(dir.write(name, bytes).string());
  EXPECT_TRUE(file) << file.error();
  return std::move(file).value();
}

}  // namespace

TEST(OpenDroppedFile, TakesRegularFilesAndSkipsEverythingElseWithoutBlocking) {
  TempDir dir;
  const auto take = dir.write("take.wav", "RIFF....");
  fs::create_symlink(take, dir.path() / "link to take.wav");
  fs::create_directory(dir.path() / "folder.wav");
  // A named pipe with no writer: opening it for reading the ordinary way would wait forever.
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.wav").c_str(), 0600), 0);
  fs::create_symlink(dir.path() / "gone.wav", dir.path() / "dangling.wav");

  for (const std::string name : {"take.wav", "link to take.wav"}) {
    auto file = open_dropped_file((dir.path() / name).string());
    ASSERT_TRUE(file) << name << ": " << file.error();
    EXPECT_EQ(file->name, name);
    EXPECT_EQ(file->size, 8u);
    EXPECT_EQ(read_all(file->fd.get(), 0, 8), "RIFF....");
    EXPECT_GT(file->modified_ms, 0);
    EXPECT_TRUE(is_regular_file((dir.path() / name).string()));
  }
  for (const std::string name : {"folder.wav", "pipe.wav", "dangling.wav", "missing.wav"}) {
    EXPECT_FALSE(open_dropped_file((dir.path() / name).string())) << name;
    EXPECT_FALSE(is_regular_file((dir.path() / name).string())) << name;
  }
  EXPECT_FALSE(open_dropped_file("/dev/null"));
  EXPECT_FALSE(open_dropped_file("/dev/tty"));
}

TEST(OpenDroppedFile, SkipsAFileItMayNotRead) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  TempDir dir;
  const auto secret = dir.write("secret.wav", "x");
  fs::permissions(secret, fs::perms::none);
  const auto file = open_dropped_file(secret.string());
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), "Permission denied (os error 13)");
}

TEST(MediaType, ComesFromTheExtensionOrIsEmpty) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"take.wav", "audio/wav"},    {"TAKE.WAV", "audio/wav"},   {"a.b.mp3", "audio/mpeg"},
      {"song.flac", "audio/flac"},  {"x.aif", "audio/aiff"},     {"x.aiff", "audio/aiff"},
      {"x.m4a", "audio/mp4"},       {"x.aac", "audio/aac"},      {"x.ogg", "audio/ogg"},
      {"Recording.webm", "audio/webm"}, {"notes.txt", "text/plain"}, {"s.quorvel.json", "application/json"},
      {"noext", ""},                {".wav", ""},                {"trailing.", ""},
      {"x.unknown", ""},            {"wav", ""},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(dropped_file_type(name), type) << name;
}

TEST(Slices, CoverTheFileInOrderWithoutGaps) {
  struct Case {
    std::uint64_t size;
    std::vector<SliceRange> slices;
  };
  const std::vector<Case> cases{
      {0, {{0, 0}}},
      {1, {{0, 1}}},
      {4, {{0, 4}}},
      {5, {{0, 4}, {4, 1}}},
      {12, {{0, 4}, {4, 4}, {8, 4}}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(slice_count(c.size, 4), c.slices.size()) << c.size;
    for (std::uint64_t i = 0; i < c.slices.size(); ++i) EXPECT_EQ(slice_range(c.size, i, 4), c.slices[i]) << c.size;
    EXPECT_EQ(slice_range(c.size, c.slices.size(), 4), std::nullopt) << c.size;
  }
  // An hour of stereo 16-bit 44.1 kHz audio in 16 MiB slices.
  const std::uint64_t hour = 3600ull * 44100 * 4 + 44;
  EXPECT_EQ(slice_count(hour), 38u);
  EXPECT_EQ(slice_range(hour, 37), (SliceRange{37 * k_slice_bytes, hour - 37 * k_slice_bytes}));
}

TEST(Slices, RequestPathsAreStrict) {
  const std::string token = "0123456789abcdef0123456789abcdef";
  const std::vector<std::pair<std::string, std::optional<SliceRequest>>> cases{
      {"/__qrvl/drop/" + token + "/0", SliceRequest{token, 0}},
      {"/__qrvl/drop/" + token + "/37", SliceRequest{token, 37}},
      {"/__qrvl/drop/" + token + "/007", std::nullopt},
      {"/__qrvl/drop/" + token + "/", std::nullopt},
      {"/__qrvl/drop/" + token + "/1/", std::nullopt},
      {"/__qrvl/drop/" + token + "/-1", std::nullopt},
      {"/__qrvl/drop/" + token + "/1e3", std::nullopt},
      {"/__qrvl/drop/" + token + "/9999999999999", std::nullopt},
      {"/__qrvl/drop/" + token, std::nullopt},
      {"/__qrvl/drop/0123456789ABCDEF0123456789ABCDEF/0", std::nullopt},
      {"/__qrvl/drop/" + token.substr(1) + "/0", std::nullopt},
      {"/__qrvl/drop/../index.html", std::nullopt},
      {"/__qrvl/drop/", std::nullopt},
      {"/assets/__qrvl/drop/" + token + "/0", std::nullopt},
  };
  for (const auto& [path, request] : cases) EXPECT_EQ(slice_request(path), request) << path;
  EXPECT_TRUE(is_drop_path("/__qrvl/drop/anything"));
  EXPECT_FALSE(is_drop_path("/index.html"));
}

TEST(DropTable, AnswersEachSliceOnceThenForgetsTheFile) {
  TempDir dir;
  DropTable table(4, std::chrono::seconds(30));
  const auto now = DropTable::Clock::now();
  const auto offer = table.add(dropped(dir, "take.wav", "0123456789"), now);
  EXPECT_EQ(offer.name, "take.wav");
  EXPECT_EQ(offer.type, "audio/wav");
  EXPECT_EQ(offer.size, 10u);
  EXPECT_EQ(offer.slices, 3u);

  // Out of order, as parallel reads may come; each slice's descriptor outlives the table's.
  std::vector<std::string> read(3);
  for (const std::uint64_t index : {2u, 0u, 1u}) {
    auto slice = table.take({offer.token, index}, now);
    ASSERT_TRUE(slice) << index;
    EXPECT_FALSE(table.take({offer.token, index}, now)) << "slice " << index << " answered twice";
    if (index != 1) {
      EXPECT_FALSE(table.empty());
    }
    read[index] = read_all(slice->fd.get(), slice->range.offset, slice->range.length);
  }
  EXPECT_EQ(read, (std::vector<std::string>{"0123", "4567", "89"}));
  EXPECT_TRUE(table.empty());
  EXPECT_FALSE(table.take({offer.token, 0}, now));
}

TEST(DropTable, AnswersNothingForAnotherTokenAnIndexPastTheEndOrAfterItsTime) {
  TempDir dir;
  DropTable table(4, std::chrono::seconds(30));
  const auto now = DropTable::Clock::now();
  const auto offer = table.add(dropped(dir, "a.wav", "abcdef"), now);
  const auto other = table.add(dropped(dir, "b.wav", "xy"), now);

  EXPECT_FALSE(table.take({std::string(32, '0'), 0}, now));
  EXPECT_FALSE(table.take({offer.token, 2}, now));
  // A drop's files are read one after another: reading any keeps them all; a pause forgets them all.
  ASSERT_TRUE(table.take({offer.token, 0}, now + std::chrono::seconds(20)));
  table.forget_expired(now + std::chrono::seconds(40));
  ASSERT_TRUE(table.take({other.token, 0}, now + std::chrono::seconds(40)));
  table.forget_expired(now + std::chrono::seconds(69));
  EXPECT_FALSE(table.empty());
  table.forget_expired(now + std::chrono::seconds(70));
  EXPECT_TRUE(table.empty());
  EXPECT_FALSE(table.take({offer.token, 1}, now + std::chrono::seconds(70)));
}

TEST(DropTable, TokensAreFreshAndUnguessable) {
  TempDir dir;
  DropTable table;
  std::set<std::string> tokens;
  for (int i = 0; i < 20; ++i) {
    const auto offer = table.add(dropped(dir, "t.wav", "x"), DropTable::Clock::now());
    EXPECT_EQ(offer.token.size(), 32u);  // 128 bits in hexadecimal
    EXPECT_TRUE(slice_request(std::string(k_drop_path) + offer.token + "/0")) << offer.token;
    tokens.insert(offer.token);
  }
  EXPECT_EQ(tokens.size(), 20u);
}

TEST(DropCall, HandsThePageTheOffersAsJson) {
  const std::vector<Offer> offers{{"0123456789abcdef0123456789abcdef", "a \"b\" </script>.wav", "audio/wav", 5, 1, 7}};
  EXPECT_EQ(drop_call(12.5, 40, offers),
            "window.__qrvlHostDrop?.([{\"token\":\"0123456789abcdef0123456789abcdef\",\"name\":\"a \\\"b\\\" "
            "</script>.wav\",\"type\":\"audio/wav\",\"size\":5,\"slices\":1,\"lastModified\":7}], 12.5, 40.0);");
}
