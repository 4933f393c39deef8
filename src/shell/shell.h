// The window shell as the host sees it: what an application is built from
// (the context), what the callbacks may ask of it (emit, evaluate, open),
// and the bridge request each command handler answers. The platform backend
// (src/shell/gtk) implements Builder::build; nothing here names GTK.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/assets.h"
#include "shell/menu.h"
#include "shell/result.h"

namespace tembrel::shell {

/// Bridge values keep their keys in the order they were written.
using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

// ---- the context: everything an application is built from -----------------

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // without the "-"
  std::string build;        // without the "+"
};

/// "1.0.0", with "-pre" and "+build" when present.
std::string to_string(const Version& version);

struct Identity {
  std::string product_name;
  Version version;
  std::string identifier;
  std::string package_name;
  std::string description;
  std::vector<std::string> authors;
};

struct Rgba {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
  bool operator==(const Rgba&) const = default;
};

struct WindowConfig {
  std::string label;
  std::string url;  // the start page among the embedded files
  std::string title;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  bool center = false;
  bool resizable = true;
  bool file_drop = true;  // the shell's own handling of dropped files
  Rgba background;
  bool visible = true;
};

/// One grant of permission sets to some windows.
struct Capability {
  std::string identifier;
  std::vector<std::string> windows;
  std::vector<std::string> permissions;
};

struct Icon {
  int width = 0, height = 0;
  std::span<const std::uint8_t> rgba;  // 8-bit RGBA rows; empty when there is no icon
};

struct Context {
  Identity identity;
  std::vector<WindowConfig> windows;
  std::vector<Capability> capabilities;
  Assets assets;
  Icon window_icon;
};

/// Whether the window may use the bridge's event operations (listen).
bool allows_events(const Context& context, std::string_view window_label);

// ---- bridge requests ---------------------------------------------------------

/// Request headers; names compare without regard to case.
class Headers {
 public:
  Headers() = default;
  Headers(std::initializer_list<std::pair<std::string, std::string>> list) : m_list(list) {}

  void add(std::string name, std::string value) { m_list.emplace_back(std::move(name), std::move(value)); }
  const std::string* find(std::string_view name) const;

 private:
  std::vector<std::pair<std::string, std::string>> m_list;
};

struct Request {
  using Body = std::variant<Json, Bytes>;  // JSON arguments, or the raw bytes of the request

  std::string command;
  Body body;
  Headers headers;
};

/// The JSON argument `name` as a string; the error text is the shell's own.
[[nodiscard]] Result<std::string> string_arg(const Request& request, std::string_view name);

/// Bytes of a media type answered as they are, such as a recorded take.
struct RawAnswer {
  std::string content_type;
  Bytes bytes;
};

/// What a request resolves with: a JSON value, or raw bytes.
using Answer = std::variant<Json, RawAnswer>;

/// The answer to one request: resolved with a JSON value or raw bytes, or
/// rejected with a message. Settles exactly once; one that is dropped
/// unsettled rejects, so the page never waits forever. Moved, the answer
/// goes with it: one that waits for an event outlives the request's handler.
class Reply {
 public:
  using Settle = std::function<void(Result<Answer>)>;

  Reply(std::string command, Settle settle) : m_command(std::move(command)), m_settle(std::move(settle)) {}
  Reply(Reply&& other) noexcept : m_command(std::move(other.m_command)), m_settle(std::exchange(other.m_settle, nullptr)) {}
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  Reply& operator=(Reply&&) = delete;
  ~Reply();

  void resolve(Json value) { settle(Answer{std::move(value)}); }
  void resolve(RawAnswer raw) { settle(Answer{std::move(raw)}); }
  void reject(std::string message) { settle(Error{std::move(message)}); }
  void settle(Result<Answer> outcome);
  bool settled() const { return !m_settle; }

 private:
  std::string m_command;
  Settle m_settle;
};

// ---- what the callbacks may ask of the running application -----------------

/// Starts the system's opener; a setting of the shell so tests can replace it.
class Opener {
 public:
  virtual ~Opener() = default;
  /// Hands a link to the opener without waiting for it.
  [[nodiscard]] virtual Status open(const std::string& target) = 0;
  /// Shows a saved file in the file browser; best effort, never fails.
  virtual void reveal(const std::filesystem::path& file) = 0;
};

class App {
 public:
  virtual ~App() = default;
  /// Sends a named event with a JSON payload to every page.
  [[nodiscard]] virtual Status emit(std::string_view event, const Json& payload) = 0;
  /// Runs an async function body in the main page and hands back its JSON result.
  virtual void evaluate(std::string function_body, std::function<void(Result<Json>)> done) = 0;
  virtual Opener& opener() = 0;
};

using MenuBuilder = std::function<Result<MenuBar>(App&)>;
using MenuEventHandler = std::function<void(App&, std::string_view id)>;
/// Returns whether it took the request; a request it takes is answered before it returns.
using InvokeHandler = std::function<bool(App&, const Request&, Reply&)>;

/// Hands a request to the handler; one it does not take is rejected with
/// "Command <name> not found".
void dispatch(App& app, const InvokeHandler& handler, const Request& request, Reply& reply);

class Application {
 public:
  virtual ~Application() = default;
  /// Runs the event loop until the user quits; returns the exit status.
  virtual int run() = 0;
};

class Builder {
 public:
  Builder& menu(MenuBuilder builder) { m_menu = std::move(builder); return *this; }
  Builder& on_menu_event(MenuEventHandler handler) { m_menu_event = std::move(handler); return *this; }
  Builder& invoke_handler(InvokeHandler handler) { m_invoke = std::move(handler); return *this; }

  /// Builds the application and its menu bar; defined by the platform backend.
  [[nodiscard]] Result<std::unique_ptr<Application>> build(Context context) &&;

 private:
  MenuBuilder m_menu;
  MenuEventHandler m_menu_event;
  InvokeHandler m_invoke;
};

}  // namespace tembrel::shell
