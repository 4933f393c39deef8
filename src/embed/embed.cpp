// Build-time tool: compiles the page build and the application manifest into
// the host. Every file of web/dist is Brotli-compressed into a byte table
// (each round trip checked here, so the running host never meets a damaged
// file); the manifest becomes constants and the context's parts; the app
// icon becomes the 32×32 RGBA window icon.
//
//   tembrel_embed <dist folder> <app-manifest.json> <out header> <out source>
#include <brotli/decode.h>
#include <brotli/encode.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr int k_icon_size = 32;

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) fail("cannot write " + path.string());
}

std::string cpp_string(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f || c >= 0x80) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string byte_array(const std::string& name, const Bytes& bytes) {
  std::ostringstream out;
  out << "constexpr std::uint8_t " << name << "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 24 == 0) out << "\n ";
    out << ' ' << static_cast<unsigned>(bytes[i]) << ',';
  }
  if (bytes.empty()) out << "0";
  out << "\n};\n";
  return out.str();
}

Bytes compress(const Bytes& input, const fs::path& source) {
  Bytes out(BrotliEncoderMaxCompressedSize(input.size()) + 16);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, input.size(), input.data(),
                             &size, out.data())) {
    fail("cannot compress " + source.string());
  }
  out.resize(size);
  Bytes check(input.size());
  std::size_t decoded = check.size();
  if (BrotliDecoderDecompress(out.size(), out.data(), &decoded, check.data()) != BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != input.size() || check != input) {
    fail("compressed " + source.string() + " does not decompress to the same bytes");
  }
  return out;
}

// The app icon scaled to the window icon; empty when the page has no icon.
Bytes window_icon(const fs::path& png) {
  if (!fs::exists(png)) return {};
  GError* error = nullptr;
  GdkPixbuf* full = gdk_pixbuf_new_from_file(png.c_str(), &error);
  if (!full) {
    const std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    fail("cannot read " + png.string() + ": " + message);
  }
  GdkPixbuf* small = gdk_pixbuf_scale_simple(full, k_icon_size, k_icon_size, GDK_INTERP_HYPER);
  GdkPixbuf* rgba = gdk_pixbuf_add_alpha(small, FALSE, 0, 0, 0);
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(rgba));
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba);
  Bytes out;
  for (std::size_t row = 0; row < k_icon_size; ++row) {
    out.insert(out.end(), pixels + row * stride, pixels + row * stride + k_icon_size * 4);
  }
  g_object_unref(rgba);
  g_object_unref(small);
  g_object_unref(full);
  return out;
}

std::string version_initializer(const std::string& text) {
  static const std::regex semver(R"(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(?:-([0-9A-Za-z.-]+))?(?:\+([0-9A-Za-z.-]+))?$)");
  std::smatch m;
  if (!std::regex_match(text, m, semver)) fail("version \"" + text + "\" is not a semantic version");
  return "{" + m[1].str() + ", " + m[2].str() + ", " + m[3].str() + ", " + cpp_string(m[4].str()) + ", " +
         cpp_string(m[5].str()) + "}";
}

std::string rgba_initializer(const std::string& text) {
  static const std::regex hex(R"(^#([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})?$)");
  std::smatch m;
  if (!std::regex_match(text, m, hex)) fail("background colour \"" + text + "\" is not #rrggbb or #rrggbbaa");
  const auto part = [&](std::size_t i, const char* fallback) {
    return std::to_string(std::stoi(m[i].matched ? m[i].str() : fallback, nullptr, 16));
  };
  return "{" + part(1, "") + ", " + part(2, "") + ", " + part(3, "") + ", " + part(4, "ff") + "}";
}

std::string string_list(const Json& list) {
  std::string out = "{";
  for (const auto& item : list) out += cpp_string(item.get<std::string>()) + ", ";
  return out + "}";
}

std::string header(const Json& manifest) {
  const auto& links = manifest.at("links");
  std::ostringstream out;
  out << "// Generated by tembrel_embed from web/app-manifest.json; do not edit.\n"
      << "#pragma once\n\n#include <span>\n#include <string_view>\n#include <vector>\n\n#include \"shell/shell.h\"\n\n"
      << "namespace tembrel::generated {\n\n"
      << "inline constexpr std::string_view product_name = " << cpp_string(manifest.at("productName").get<std::string>()) << ";\n"
      << "inline constexpr std::string_view short_name = " << cpp_string(manifest.at("shortName").get<std::string>()) << ";\n"
      << "inline constexpr std::string_view product_code = " << cpp_string(manifest.at("code").get<std::string>()) << ";\n"
      << "inline constexpr std::string_view site = " << cpp_string(links.at("site").get<std::string>()) << ";\n"
      << "inline constexpr std::string_view site_www = " << cpp_string(links.at("siteWww").get<std::string>()) << ";\n"
      << "inline constexpr std::string_view support_email = " << cpp_string(links.at("supportEmail").get<std::string>()) << ";\n\n"
      << "shell::Identity identity();\n"
      << "std::vector<shell::WindowConfig> windows();\n"
      << "std::vector<shell::Capability> capabilities();\n"
      << "std::span<const shell::EmbeddedFile> embedded_files();\n"
      << "shell::Icon window_icon();\n\n"
      << "}  // namespace tembrel::generated\n";
  return out.str();
}

std::string source(const Json& manifest, const fs::path& dist) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());

  std::ostringstream out;
  out << std::boolalpha;
  out << "// Generated by tembrel_embed from web/dist and web/app-manifest.json; do not edit.\n"
      << "#include \"tembrel/generated/manifest_settings.h\"\n\n#include <array>\n#include <cstdint>\n\n"
      << "namespace tembrel::generated {\nnamespace {\n\n";
  std::ostringstream table;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto bytes = read_file(files[i]);
    const auto name = "k_file_" + std::to_string(i);
    out << byte_array(name, compress(bytes, files[i]));
    const auto path = "/" + fs::relative(files[i], dist).generic_string();
    table << "    {" << cpp_string(path) << ", " << name << ", " << bytes.size() << "},\n";
  }
  const auto icon = window_icon(dist / "app-icon.png");
  out << byte_array("k_icon", icon) << "\n"
      << "const std::array<shell::EmbeddedFile, " << files.size() << "> k_files{{\n" << table.str() << "}};\n\n"
      << "}  // namespace\n\n";

  const auto& w = manifest.at("window");
  out << "shell::Identity identity() {\n  return {" << cpp_string(manifest.at("productName").get<std::string>()) << ", "
      << version_initializer(manifest.at("version").get<std::string>()) << ", "
      << cpp_string(manifest.at("identifier").get<std::string>()) << ", "
      << cpp_string(manifest.at("packageName").get<std::string>()) << ", "
      << cpp_string(manifest.at("description").get<std::string>()) << ", " << string_list(manifest.at("authors"))
      << "};\n}\n\n"
      << "std::vector<shell::WindowConfig> windows() {\n  return {{" << cpp_string(w.at("label").get<std::string>())
      << ", " << cpp_string(w.at("url").get<std::string>()) << ", " << cpp_string(w.at("title").get<std::string>())
      << ", " << w.at("width").get<int>() << ", " << w.at("height").get<int>() << ", " << w.at("minWidth").get<int>()
      << ", " << w.at("minHeight").get<int>() << ", " << w.at("center").get<bool>() << ", "
      << w.at("resizable").get<bool>() << ", " << w.at("fileDropEnabled").get<bool>() << ", "
      << rgba_initializer(w.at("backgroundColor").get<std::string>()) << ", " << w.at("visible").get<bool>()
      << "}};\n}\n\n"
      << "std::vector<shell::Capability> capabilities() {\n  return {\n";
  for (const auto& c : manifest.at("permissions")) {
    out << "      {" << cpp_string(c.at("identifier").get<std::string>()) << ", " << string_list(c.at("windows")) << ", "
        << string_list(c.at("permissions")) << "},\n";
  }
  out << "  };\n}\n\n"
      << "std::span<const shell::EmbeddedFile> embedded_files() { return k_files; }\n\n"
      << "shell::Icon window_icon() {\n  return {" << (icon.empty() ? 0 : k_icon_size) << ", "
      << (icon.empty() ? 0 : k_icon_size) << ", std::span<const std::uint8_t>(k_icon, " << icon.size() << ")};\n}\n\n"
      << "}  // namespace tembrel::generated\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: tembrel_embed <dist folder> <app-manifest.json> <out header> <out source>\n";
    return 2;
  }
  try {
    const fs::path dist = argv[1];
    const auto manifest_bytes = read_file(argv[2]);
    const auto manifest = Json::parse(manifest_bytes.begin(), manifest_bytes.end());
    write_file(argv[3], header(manifest));
    write_file(argv[4], source(manifest, dist));
  } catch (const std::exception& e) {
    std::cerr << "tembrel_embed: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
