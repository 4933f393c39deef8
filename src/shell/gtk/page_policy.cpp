#include "shell/gtk/page_policy.h"

#include <vector>

#include "shell/bridge.h"

namespace tembrel::shell::gtk {
namespace {

// A reload or a step through the page's history would start the editor
// afresh and lose its session, whoever asks for it: a key, a menu or the
// page itself. The shell's own loads are of neither kind.
bool loses_the_session(WebKitNavigationAction* action) {
  const auto type = webkit_navigation_action_get_navigation_type(action);
  return type == WEBKIT_NAVIGATION_TYPE_RELOAD || type == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD;
}

// Navigation stays on the embedded origin and keeps the editor's session;
// new windows and downloads are refused.
gboolean decide_policy_cb(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri && is_embedded_uri(uri) && !loses_the_session(action)) return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      if (webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
        return FALSE;
      }
      webkit_policy_decision_ignore(decision);
      return TRUE;
  }
  return FALSE;
}

// Only audio capture, and only for the embedded page; everything else is denied.
gboolean permission_cb(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  const char* page = webkit_web_view_get_uri(view);
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) && page && is_embedded_uri(page)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_audio_device(media) &&
        !webkit_user_media_permission_is_for_video_device(media) &&
        !webkit_user_media_permission_is_for_display_device(media)) {
      webkit_permission_request_allow(request);
      return TRUE;
    }
  }
  webkit_permission_request_deny(request);
  return TRUE;
}

// The editing actions a text field offers, and the typing aids beside them.
bool is_editing(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
      return true;
    default:
      return false;
  }
}

// An editor window is no browser: the context menu keeps the editing items
// and drops the rest (history, reload, links, images, media, the
// inspector), tidying the separators; with nothing left none is shown.
gboolean context_menu_cb(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer) {
  GList* items = webkit_context_menu_get_items(menu);
  std::vector<WebKitContextMenuItem*> dropped;
  WebKitContextMenuItem* pending_separator = nullptr;
  bool any_kept = false;
  for (GList* it = items; it; it = it->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(it->data);
    if (webkit_context_menu_item_is_separator(item)) {
      // A separator stays only between two kept items.
      if (!any_kept || pending_separator) {
        dropped.push_back(item);
      } else {
        pending_separator = item;
      }
    } else if (is_editing(webkit_context_menu_item_get_stock_action(item))) {
      any_kept = true;
      pending_separator = nullptr;
    } else {
      dropped.push_back(item);
    }
  }
  if (pending_separator) dropped.push_back(pending_separator);
  for (auto* item : dropped) webkit_context_menu_remove(menu, item);
  return webkit_context_menu_get_n_items(menu) == 0;
}

}  // namespace

void limit_page(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy_cb), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(permission_cb), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(context_menu_cb), nullptr);
}

}  // namespace tembrel::shell::gtk
