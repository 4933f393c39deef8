// Owning handles for GLib objects at the seam: a counted reference for
// GObjects, a sole owner for the other GLib and WebKit types the backend
// holds, and the taking of a GError's message.
#pragma once

#include <glib-object.h>
#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>
#include <utility>

namespace tembrel::shell::gtk {

/// Holds one reference to a GObject; copies take another.
template <class T>
class GRef {
 public:
  GRef() = default;
  /// Takes over a reference the caller owns (transfer full).
  static GRef adopt(T* object) { return GRef(object); }
  /// Adds a reference to an object owned elsewhere.
  static GRef retain(T* object) { return GRef(object ? static_cast<T*>(g_object_ref(object)) : nullptr); }

  GRef(const GRef& other) : m_object(other.m_object) {
    if (m_object) g_object_ref(m_object);
  }
  GRef(GRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
  GRef& operator=(GRef other) noexcept {
    std::swap(m_object, other.m_object);
    return *this;
  }
  ~GRef() {
    if (m_object) g_object_unref(m_object);
  }

  T* get() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }

 private:
  explicit GRef(T* object) : m_object(object) {}
  T* m_object = nullptr;
};

/// Frees with the type's own function; the deleter of the sole owners below.
template <auto Free>
struct Freer {
  template <class T>
  void operator()(T* pointer) const {
    Free(pointer);
  }
};

using GBytesPtr = std::unique_ptr<GBytes, Freer<g_bytes_unref>>;
using GVariantPtr = std::unique_ptr<GVariant, Freer<g_variant_unref>>;
using GCharPtr = std::unique_ptr<gchar, Freer<g_free>>;
/// A list that owns its links, not what they point to.
using GSListPtr = std::unique_ptr<GSList, Freer<g_slist_free>>;
using UserScriptPtr = std::unique_ptr<WebKitUserScript, Freer<webkit_user_script_unref>>;
using SoupHeadersPtr = std::unique_ptr<SoupMessageHeaders, Freer<soup_message_headers_unref>>;

/// Owns a new variant: takes its floating reference, or adds one to a variant already owned elsewhere.
inline GVariantPtr sink(GVariant* variant) { return GVariantPtr(g_variant_ref_sink(variant)); }

/// The error's message; frees the error.
inline std::string take_message(GError* error) {
  std::string message = error && error->message ? error->message : "unknown error";
  g_clear_error(&error);
  return message;
}

}  // namespace tembrel::shell::gtk
