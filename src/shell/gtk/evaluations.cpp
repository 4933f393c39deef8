/*
 * Holds function bodies until the embedded page has finished loading, then calls each
 * asynchronously and hands its callback the result as JSON. Any load event other than a finished
 * load of an embedded URI clears the loaded flag, so later bodies queue until the next finish.
 */
#include "shell/gtk/evaluations.h"

#include <memory>

#include "shell/bridge.h"
#include "shell/gtk/gobject.h"

namespace tembrel::shell::gtk {

void Evaluations::add(WebKitWebView* view, std::string function_body, std::function<void(Result<Json>)> done) {
  m_waiting.push_back({std::move(function_body), std::move(done)});
  if (m_page_loaded) run(view);
}

void Evaluations::load_changed(WebKitWebView* view, WebKitLoadEvent event) {
  const char* uri = webkit_web_view_get_uri(view);
  m_page_loaded = event == WEBKIT_LOAD_FINISHED && uri && is_embedded_uri(uri);
  if (m_page_loaded) run(view);
}

void Evaluations::run(WebKitWebView* view) {
  // The queue is emptied before any call, so each body runs once and any added meanwhile wait in a
  // fresh queue.
  for (auto& [body, done] : std::exchange(m_waiting, {})) {
    // evaluated_cb takes ownership of this heap copy and frees it after its one call.
    auto* pending = new std::function<void(Result<Json>)>(std::move(done));
    webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                   evaluated_cb, pending);
  }
}

void Evaluations::evaluated_cb(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::function<void(Result<Json>)>> done(static_cast<std::function<void(Result<Json>)>*>(data));
  GError* error = nullptr;
  auto value = GRef<JSCValue>::adopt(
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error));
  if (!value) {
    (*done)(Error{take_message(error)});
    return;
  }
  // An undefined result is reported as JSON null.
  if (jsc_value_is_undefined(value.get())) {
    (*done)(Json(nullptr));
    return;
  }
  const GCharPtr text(jsc_value_to_json(value.get(), 0));
  // Parsing without exceptions marks bad text as discarded; a null text parses as "null".
  auto parsed = Json::parse(text ? text.get() : "null", nullptr, false);
  if (parsed.is_discarded()) {
    (*done)(Error{"the result is not JSON"});
  } else {
    (*done)(std::move(parsed));
  }
}

}  // namespace tembrel::shell::gtk
