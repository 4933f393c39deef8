// Test doubles for the shell: an opener that records instead of starting
// processes, an application that records emitted events, and a temporary
// folder builder with helpers for file-system cases.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/shell.h"

namespace tembrel::fakes {

// Records open targets and revealed files instead of acting on them.
class RecordingOpener final : public shell::Opener {
 public:
  std::vector<std::string> opened;
  std::vector<std::filesystem::path> revealed;
  // While failure is set, open returns that error and records nothing.
  std::optional<std::string> failure;  // set: open() fails with this text

  shell::Status open(const std::string& target) override {
    if (failure) return shell::Error{*failure};
    opened.push_back(target);
    return {};
  }
  // reveal cannot fail; every path passed to it is recorded in call order.
  void reveal(const std::filesystem::path& file) override { revealed.push_back(file); }
};

// emit always succeeds and records the event. evaluate calls done with an error before it returns.
class FakeApp final : public shell::App {
 public:
  RecordingOpener recording_opener;
  std::vector<std::pair<std::string, shell::Json>> emitted;

  shell::Status emit(std::string_view event, const shell::Json& payload) override {
    emitted.emplace_back(std::string(event), payload);
    return {};
  }
  void evaluate(std::string, std::function<void(shell::Result<shell::Json>)> done) override {
    done(shell::Error{"no page in unit tests"});
  }
  shell::Opener& opener() override { return recording_opener; }
};

/// A fresh folder, removed with everything in it when the test ends.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tembrel-test-XXXXXX").string();
    m_path = ::mkdtemp(pattern.data());
  }
  // Copying is deleted, so only one object ever removes the folder.
  TempDir(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    // Owner permissions are added back to the folder itself before removal. Errors are ignored so
    // the destructor never throws.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
  }

  const std::filesystem::path& path() const { return m_path; }
  std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

  // Creates any missing parent folders. The default content "old" is what tests check to prove a
  // file was left untouched. Returns *this so calls can be chained.
  TempDir& file(const std::string& name, const std::string& content = "old") {
    std::filesystem::create_directories((m_path / name).parent_path());
    std::ofstream(m_path / name, std::ios::binary) << content;
    return *this;
  }
  TempDir& folder(const std::string& name) {
    std::filesystem::create_directories(m_path / name);
    return *this;
  }
  // The link target does not need to exist, so dangling and self-pointing links can be built.
  TempDir& link(const std::string& name, const std::filesystem::path& target) {
    std::filesystem::create_directories((m_path / name).parent_path());
    std::filesystem::create_symlink(target, m_path / name);
    return *this;
  }

 private:
  std::filesystem::path m_path;
};

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Returns an empty string when the file cannot be opened.
  return {std::istreambuf_iterator<char>(in), {}};
}

// A count of zero or less gives an empty string.
inline std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

/// The names in a folder, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  // directory_iterator throws if the folder does not exist.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) out.push_back(entry.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace tembrel::fakes
