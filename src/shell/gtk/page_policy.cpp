#include "shell/gtk/page_policy.h"

#include "shell/bridge.h"

namespace tembrel::shell::gtk {
namespace {

// Navigation stays on the embedded origin; new windows and downloads are refused.
gboolean decide_policy_cb(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri && is_embedded_uri(uri)) return FALSE;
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

}  // namespace

void limit_page(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy_cb), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(permission_cb), nullptr);
}

}  // namespace tembrel::shell::gtk
