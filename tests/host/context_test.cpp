// The compiled-in manifest: identity, window, permissions, embedded page
// files (byte-exact against web/dist) and the window icon.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/context.h"
#include "shell/bridge.h"

namespace fs = std::filesystem;
using namespace tembrel;

namespace {

// Reads the whole file as bytes; a file that cannot be opened reads as empty.
std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Lists every regular file under the dist folder in the embedded key form: a leading "/", forward
// slashes, sorted. The two lists can then be compared directly.
std::vector<std::string> dist_paths() {
  std::vector<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(TEMBREL_WEB_DIST)) {
    if (entry.is_regular_file()) out.push_back("/" + fs::relative(entry.path(), TEMBREL_WEB_DIST).generic_string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// Checks the identity fields as built in, and that the authors list is empty.
TEST(Manifest, IdentityAndPackage) {
  const auto id = app::build_context().identity;
  EXPECT_EQ(id.product_name, "QRVL Tembrel");
  EXPECT_EQ(shell::to_string(id.version), "1.0.0");
  EXPECT_EQ(id.identifier, "com.quorvel.tembrel");
  EXPECT_EQ(id.package_name, "qrvl-tembrel");
  EXPECT_EQ(id.description, "QRVL Tembrel \u2014 Tembrel by Quorvel");
  EXPECT_TRUE(id.authors.empty());
}

// file_drop is off, so the shell's own handling of dropped files is disabled for the single
// window, which is also not centred.
TEST(Manifest, OneWindowDefinedAsTheEditorNeedsIt) {
  const auto windows = app::build_context().windows;
  ASSERT_EQ(windows.size(), 1u);
  const auto& w = windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "QRVL Tembrel");
  EXPECT_EQ(std::pair(w.width, w.height), std::pair(1450, 900));
  EXPECT_EQ(std::pair(w.min_width, w.min_height), std::pair(960, 640));
  EXPECT_FALSE(w.center);
  EXPECT_TRUE(w.resizable);
  EXPECT_FALSE(w.file_drop);
  EXPECT_EQ(w.background, (shell::Rgba{0x07, 0x09, 0x0f, 0xff}));
  EXPECT_TRUE(w.visible);
}

// Exactly one capability exists, listing only "main", so allows_events is true for "main" and
// false for any other label.
TEST(Manifest, DefaultPermissionsForTheMainWindowOnly) {
  const auto context = app::build_context();
  ASSERT_EQ(context.capabilities.size(), 1u);
  EXPECT_EQ(context.capabilities[0].windows, std::vector<std::string>{"main"});
  EXPECT_EQ(context.capabilities[0].permissions, std::vector<std::string>{"core:default"});
  EXPECT_TRUE(shell::allows_events(context, "main"));
  EXPECT_FALSE(shell::allows_events(context, "other"));
}

// "-" and "+" appear only for non-empty parts; a build part alone gives "0.0.1+7".
TEST(Manifest, VersionTextCarriesPreReleaseAndBuild) {
  EXPECT_EQ(shell::to_string({1, 0, 0, "", ""}), "1.0.0");
  EXPECT_EQ(shell::to_string({2, 10, 3, "beta.1", ""}), "2.10.3-beta.1");
  EXPECT_EQ(shell::to_string({1, 2, 3, "rc.2", "exp.sha.5114f85"}), "1.2.3-rc.2+exp.sha.5114f85");
  EXPECT_EQ(shell::to_string({0, 0, 1, "", "7"}), "0.0.1+7");
}

// Comparing the sorted path lists first proves there are no extra and no missing files, and only
// then are bytes compared. substr(1) drops the leading "/" before joining, because appending an
// absolute path with std::filesystem replaces the base.
TEST(EmbeddedFiles, EveryDistFileDecompressesToItsExactBytes) {
  const auto context = app::build_context();
  auto embedded = context.assets.paths();
  std::vector<std::string> names(embedded.begin(), embedded.end());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names, dist_paths());
  for (const auto& path : names) {
    const auto asset = context.assets.get(path);
    ASSERT_TRUE(asset) << path;
    EXPECT_EQ(asset->bytes, read_bytes(fs::path(TEMBREL_WEB_DIST) / path.substr(1))) << path;
  }
}

// The start page must contain the app's mount element, and at least one script must sit under
// "/assets/".
TEST(EmbeddedFiles, TheStartPageAndItsScriptAreThere) {
  const auto context = app::build_context();
  const auto index = context.assets.get("/index.html");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->media_type, "text/html");
  const std::string html(index->bytes.begin(), index->bytes.end());
  EXPECT_NE(html.find("<div id=\"app\"></div>"), std::string::npos);
  const auto paths = context.assets.paths();
  EXPECT_TRUE(std::any_of(paths.begin(), paths.end(), [](std::string_view p) {
    return p.starts_with("/assets/") && p.ends_with(".js");
  }));
}

// Lookups are exact keys. There is no root alias, no case folding, no trailing slash, no directory
// entries, no ".." resolving, and bridge paths are not files.
TEST(EmbeddedFiles, AnythingElseIsNotFound) {
  const auto context = app::build_context();
  for (const char* path : {"/", "", "index.html", "/INDEX.HTML", "/index.html/", "/assets/", "/assets", "/../index.html",
                           "/missing.js", "/__qrvl/invoke/app_info"}) {
    EXPECT_FALSE(context.assets.get(path)) << path;
  }
}

// The type follows the last extension, case-sensitively. "/assets.d/file" shows that a dot in a
// folder name does not count, and a file with no extension gets the octet-stream type.
TEST(EmbeddedFiles, MediaTypeByExtension) {
  const std::vector<std::pair<const char*, const char*>> cases{
      {"/index.html", "text/html"},
      {"/assets/index-BML_CQhj.js", "text/javascript"},
      {"/assets/worker.mjs", "text/javascript"},
      {"/assets/index-x1.css", "text/css"},
      {"/app-icon.png", "image/png"},
      {"/logo.svg", "image/svg+xml"},
      {"/data.json", "application/json"},
      {"/assets/font.woff2", "font/woff2"},
      {"/README", "application/octet-stream"},
      {"/assets.d/file", "application/octet-stream"},
      {"/page.HTML", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(shell::media_type_for(path), type) << path;
}

// A 32 by 32 RGBA icon is 32 × 32 × 4 = 4096 bytes. When the PNG is absent from the dist folder,
// the icon must be empty instead.
TEST(EmbeddedFiles, WindowIconIsTheAppIconAt32Pixels) {
  const auto icon = app::build_context().window_icon;
  if (!fs::exists(fs::path(TEMBREL_WEB_DIST) / "app-icon.png")) {
    EXPECT_TRUE(icon.rgba.empty());
    return;
  }
  EXPECT_EQ(std::pair(icon.width, icon.height), std::pair(32, 32));
  ASSERT_EQ(icon.rgba.size(), 4096u);
  bool visible = false;
  // Alpha is every fourth byte from offset 3; one nonzero alpha is enough to show the icon is not
  // fully transparent.
  for (std::size_t alpha = 3; alpha < icon.rgba.size(); alpha += 4) visible = visible || icon.rgba[alpha] > 0;
  EXPECT_TRUE(visible);
}
