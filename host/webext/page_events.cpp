#include "webext/page_events.h"

#include <glib.h>

#include "shell/page_messages.h"

namespace {

using velix::shell::kPageEventMessage;
using velix::shell::kPageEventsReadyMessage;

constexpr const char* kContextKey = "velix-page-context";

// The page's script context, kept on the page from the moment its window
// object is made (each load makes a new one).
void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  g_object_set_data_full(G_OBJECT(page), kContextKey, webkit_frame_get_js_context(frame),
                         g_object_unref);
}

// Calls the page's `__velixDispatch(event, payload)`, if the page has one
// yet, as the script the host would otherwise send does; a payload that is
// no JSON is dropped.
void dispatch(WebKitWebPage* page, const char* event, const char* payload_json) {
  auto* context = static_cast<JSCContext*>(g_object_get_data(G_OBJECT(page), kContextKey));
  if (context == nullptr) return;
  JSCValue* global = jsc_context_get_global_object(context);
  JSCValue* handler = jsc_value_object_get_property(global, "__velixDispatch");
  if (jsc_value_is_function(handler)) {
    JSCValue* payload = jsc_value_new_from_json(context, payload_json);
    if (payload != nullptr) {
      JSCValue* result = jsc_value_function_call(handler, G_TYPE_STRING, event, JSC_TYPE_VALUE,
                                                 payload, G_TYPE_NONE);
      if (result != nullptr) g_object_unref(result);
      g_object_unref(payload);
    }
    // The dispatcher reports its listeners' faults itself; nothing else may
    // stay pending on the context.
    jsc_context_clear_exception(context);
  }
  g_object_unref(handler);
  g_object_unref(global);
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), kPageEventMessage) != 0) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ss)"))) {
    return TRUE;
  }
  const gchar* event = nullptr;
  const gchar* payload = nullptr;
  g_variant_get(parameters, "(&s&s)", &event, &payload);
  dispatch(page, event, payload);
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
  webkit_web_page_send_message_to_view(
      page, webkit_user_message_new(kPageEventsReadyMessage, nullptr), nullptr, nullptr, nullptr);
}

}  // namespace

void velix_install_page_events(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
