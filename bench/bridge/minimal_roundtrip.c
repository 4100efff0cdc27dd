/* The engine's own limit for a page -> native -> page round trip: the smallest WebKitGTK
 * program that answers a page's calls over a custom URL scheme, with no work behind them.
 * The page and its calls use the scheme "rt" (registered secure and CORS-enabled, like the
 * shell's transport). Each call is a POST carrying its id and command in headers and a JSON
 * body, as the shell's calls do; the answer is JSON, handed back
 *   MODE "eval":     by script evaluation (empty scheme response), as the shell answers;
 *   MODE "response": in the scheme response's body (the cheapest possible answer);
 *   MODE "cross":    as "response", but the page comes from another scheme (another
 *                    origin), as the shell's pages do, so the calls are CORS requests.
 * The page runs roundtrip.js and the program prints its JSON report and quits.
 *
 * usage: minimal_roundtrip MODE ROUNDTRIP_JS
 */

#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static gboolean answer_by_eval;
static gboolean cross_origin;
static int preflights;
static gchar *bench_js;
static WebKitWebView *view;

static void finish(WebKitURISchemeRequest *request, const char *content_type, const char *body) {
  gsize len = strlen(body);
  GInputStream *stream = g_memory_input_stream_new_from_data(g_strdup(body), (gssize)len, g_free);
  WebKitURISchemeResponse *response = webkit_uri_scheme_response_new(stream, (gint64)len);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  SoupMessageHeaders *headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_append(headers, "Access-Control-Allow-Headers", "*");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

static gboolean quit_now(gpointer data) {
  (void)data;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

static void on_request(WebKitURISchemeRequest *request, gpointer data) {
  (void)data;
  const char *path = webkit_uri_scheme_request_get_path(request);
  if (g_strcmp0(webkit_uri_scheme_request_get_http_method(request), "OPTIONS") == 0) {
    preflights++;
    finish(request, "text/plain", "");
    return;
  }
  if (g_strcmp0(path, "/page") == 0) {
    gchar *html = g_strdup_printf(
        "<!doctype html><html><body><script>%s\n"
        "const byEval = %s; const pending = new Map(); let next = 1;\n"
        "window.__answer = (id, value) => { const r = pending.get(id); pending.delete(id); r(value); };\n"
        "function call() {\n"
        "  const id = next++;\n"
        "  return new Promise((resolve) => {\n"
        "    if (byEval) pending.set(id, resolve);\n"
        "    fetch('rt://bench/invoke', { method: 'POST', body: '{}', headers: {\n"
        "        'Content-Type': 'application/json', 'rt-command': 'ping', 'rt-callback': String(id) } })\n"
        "      .then((r) => byEval ? undefined : r.json().then(resolve));\n"
        "  });\n"
        "}\n"
        "runRoundTripBench(call, (result) => fetch('rt://bench/result', { method: 'POST', body: JSON.stringify(result) }));\n"
        "</script></body></html>",
        bench_js, answer_by_eval ? "true" : "false");
    finish(request, "text/html", html);
    g_free(html);
    return;
  }
  if (g_strcmp0(path, "/invoke") == 0) {
    if (answer_by_eval) {
      SoupMessageHeaders *h = webkit_uri_scheme_request_get_http_headers(request);
      const char *id = h ? soup_message_headers_get_one(h, "rt-callback") : NULL;
      gchar *script = g_strdup_printf("window.__answer(%s,\"pong\")", id ? id : "0");
      webkit_web_view_evaluate_javascript(view, script, -1, NULL, NULL, NULL, NULL, NULL);
      g_free(script);
      finish(request, "text/plain", "");
    } else {
      finish(request, "application/json", "\"pong\"");
    }
    return;
  }
  if (g_strcmp0(path, "/result") == 0) {
    GInputStream *body = webkit_uri_scheme_request_get_http_body(request);
    char buffer[4096] = {0};
    gsize got = 0;
    if (body) g_input_stream_read_all(body, buffer, sizeof buffer - 1, &got, NULL, NULL);
    printf("%s\n", buffer);
    fprintf(stderr, "preflight requests: %d\n", preflights);
    fflush(stdout);
    if (body) g_object_unref(body);
    finish(request, "text/plain", "");
    g_idle_add(quit_now, NULL);
    return;
  }
  finish(request, "text/plain", "");
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s eval|response|cross ROUNDTRIP_JS\n", argv[0]);
    return 2;
  }
  answer_by_eval = g_strcmp0(argv[1], "eval") == 0;
  cross_origin = g_strcmp0(argv[1], "cross") == 0;
  GError *error = NULL;
  if (!g_file_get_contents(argv[2], &bench_js, NULL, &error)) {
    fprintf(stderr, "cannot read %s: %s\n", argv[2], error->message);
    return 1;
  }
  gtk_init(&argc, &argv);
  WebKitWebContext *context = webkit_web_context_get_default();
  WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
  for (int i = 0; i < 2; i++) {
    const char *scheme = i == 0 ? "rt" : "rtpage";
    webkit_web_context_register_uri_scheme(context, scheme, on_request, NULL, NULL);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, cross_origin ? "rtpage://bench/page" : "rt://bench/page");
  gtk_main();
  return 0;
}
