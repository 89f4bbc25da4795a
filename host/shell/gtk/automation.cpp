// Test hook for the desktop end-to-end tests, compiled into the test build only
// (see automation.h).
#include "shell/gtk/automation.h"

#include <gio/gunixsocketaddress.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/gtk/gtk_internal.h"

namespace velix::shell::gtk {

namespace {

// One client. It is passed as user data from read_next to line_read to evaluated and back, with
// one operation pending at a time, so whichever callback runs next is the only one using it. It
// holds a reference to both socket and input until close_connection.
struct Connection {
  GtkApp* app;
  GSocketConnection* socket;
  GDataInputStream* input;
};

// One answer is one line: dump without indentation escapes line breaks inside strings, and invalid
// UTF-8 is replaced instead of throwing. The write blocks the caller until it is done or fails; a
// failure is ignored here, and the connection ends when a read gives no line.
void reply(Connection* c, const Json& answer) {
  const std::string line = answer.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(c->socket));
  (void)g_output_stream_write_all(out, line.data(), line.size(), nullptr, nullptr, nullptr);
}

void read_next(Connection* c);

void evaluated(GObject* source, GAsyncResult* result, gpointer data) {
  auto* c = static_cast<Connection*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                          result, &error);
  if (!value) {
    reply(c, Json{{"ok", false}, {"error", error ? error->message : "evaluation failed"}});
    if (error) g_error_free(error);
  } else {
    // undefined has no JSON form, so a script that returns nothing answers
    // {"ok":true,"value":null}. Text that does not parse becomes null as well, since a discarded
    // value does not print as JSON.
    char* text = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
    Json parsed = text ? Json::parse(text, nullptr, false) : Json();
    g_free(text);
    if (parsed.is_discarded()) parsed = Json();
    reply(c, Json{{"ok", true}, {"value", parsed}});
    g_object_unref(value);
  }
  // The next request is read only after this answer, so answers come in the order of the requests.
  read_next(c);
}

void close_connection(Connection* c) {
  g_object_unref(c->input);
  g_object_unref(c->socket);
  delete c;
}

void line_read(GObject* source, GAsyncResult* result, gpointer data) {
  auto* c = static_cast<Connection*>(data);
  gsize length = 0;
  char* line = g_data_input_stream_read_line_finish_utf8(G_DATA_INPUT_STREAM(source), result,
                                                         &length, nullptr);
  // No line means the client closed, the read failed or the text was not UTF-8; each ends the
  // connection.
  if (!line) return close_connection(c);
  // Bad JSON gives a discarded value instead of an exception, and the is_object test below turns
  // it away.
  Json request = Json::parse(line, nullptr, false);
  g_free(line);
  if (!request.is_object() || !request.contains("window") || !request["window"].is_string() ||
      !request.contains("script") || !request["script"].is_string()) {
    reply(c, Json{{"ok", false}, {"error", "expected {\"window\": label, \"script\": text}"}});
    return read_next(c);
  }
  auto window = c->app->find(request["window"].get<std::string>());
  if (!window || !window->view()) {
    reply(c, Json{{"ok", false},
                  {"error", "no window labelled " + request["window"].get<std::string>()}});
    return read_next(c);
  }
  const std::string script = request["script"].get<std::string>();
  webkit_web_view_call_async_javascript_function(window->view(), script.c_str(),
                                                 static_cast<gssize>(script.size()), nullptr,
                                                 nullptr, nullptr, nullptr, evaluated, c);
}

void read_next(Connection* c) {
  g_data_input_stream_read_line_async(c->input, G_PRIORITY_DEFAULT, nullptr, line_read, c);
}

gboolean incoming(GSocketService*, GSocketConnection* socket, GObject*, gpointer app) {
  // The signal lends its reference only while the handler runs, so the connection takes its own.
  auto* c =
      new Connection{static_cast<GtkApp*>(app), G_SOCKET_CONNECTION(g_object_ref(socket)), nullptr};
  c->input = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(socket)));
  read_next(c);
  return TRUE;
}

}  // namespace

void start_test_automation(App& shell_app, const char* path) {
  auto* app = &static_cast<GtkApp&>(shell_app);
  // lstat looks at the path itself, so a symbolic link to a socket is not removed.
  struct stat st {};
  // A socket left by an earlier run is replaced; any other file is left alone.
  if (lstat(path, &st) == 0 && S_ISSOCK(st.st_mode)) unlink(path);
  GSocketService* service = g_socket_service_new();
  GSocketAddress* address = g_unix_socket_address_new(path);
  GError* error = nullptr;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                     G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error)) {
    g_printerr("[shell] test automation socket %s: %s\n", path, error->message);
    g_error_free(error);
    g_object_unref(address);
    g_object_unref(service);
    return;
  }
  // The service is not released on this path, so it goes on listening after the function returns,
  // and app must outlive it.
  g_object_unref(address);
  g_signal_connect(service, "incoming", G_CALLBACK(incoming), app);
  g_socket_service_start(service);
}

}  // namespace velix::shell::gtk
