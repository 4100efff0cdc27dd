/* The engine's own limit for reading a body through a page bridge: the smallest WebKitGTK
 * program whose page pulls a body chunk by chunk over a custom URL scheme (registered
 * secure and CORS-enabled, like the shell's transport), with no work behind the calls.
 * Each read is a POST with a JSON body, as the shell's calls are, answered in the scheme
 * response's body with CHUNK_SIZE bytes of a body of BODY_SIZE bytes held in memory plus
 * the 0 marker, and the single byte 1 at the end. The page runs body_read.js and the
 * program prints its JSON report and quits.
 *
 * usage: minimal_body_read BODY_READ_JS BODY_SIZE CHUNK_SIZE
 */

#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static gchar *bench_js;
static guint8 *body;
static gsize body_size, chunk_size, offset;

static void finish(WebKitURISchemeRequest *request, const char *content_type, guint8 *data, gsize len) {
  GInputStream *stream = g_memory_input_stream_new_from_data(data, (gssize)len, g_free);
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

static void finish_text(WebKitURISchemeRequest *request, const char *content_type, const char *text) {
  finish(request, content_type, (guint8 *)g_strdup(text), strlen(text));
}

static gboolean quit_now(gpointer data) {
  (void)data;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

static void on_request(WebKitURISchemeRequest *request, gpointer data) {
  (void)data;
  const char *path = webkit_uri_scheme_request_get_path(request);
  if (g_strcmp0(path, "/page") == 0) {
    gchar *html = g_strdup_printf(
        "<!doctype html><html><body><script>%s\n"
        "const call = (path) => fetch('rt://bench' + path, { method: 'POST', body: '{\"rid\":1}', headers: {\n"
        "    'Content-Type': 'application/json', 'rt-command': 'read', 'rt-callback': '1' } })\n"
        "  .then((r) => r.arrayBuffer());\n"
        "runBodyReadBench(async () => 1, () => call('/read'),\n"
        "  (result) => fetch('rt://bench/result', { method: 'POST', body: JSON.stringify(result) }));\n"
        "</script></body></html>",
        bench_js);
    finish_text(request, "text/html", html);
    g_free(html);
    return;
  }
  if (g_strcmp0(path, "/read") == 0) {
    gsize n = offset >= body_size ? 0 : MIN(chunk_size, body_size - offset);
    guint8 *answer = g_malloc(n + 1);
    if (n > 0) {
      memcpy(answer, body + offset, n);
      answer[n] = 0;
      offset += n;
    } else {
      answer[0] = 1;
    }
    finish(request, "application/octet-stream", answer, n + 1);
    return;
  }
  if (g_strcmp0(path, "/result") == 0) {
    GInputStream *in = webkit_uri_scheme_request_get_http_body(request);
    char buffer[4096] = {0};
    gsize got = 0;
    if (in) g_input_stream_read_all(in, buffer, sizeof buffer - 1, &got, NULL, NULL);
    printf("%s\n", buffer);
    fflush(stdout);
    if (in) g_object_unref(in);
    finish_text(request, "text/plain", "");
    g_idle_add(quit_now, NULL);
    return;
  }
  finish_text(request, "text/plain", "");
}

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s BODY_READ_JS BODY_SIZE CHUNK_SIZE\n", argv[0]);
    return 2;
  }
  GError *error = NULL;
  if (!g_file_get_contents(argv[1], &bench_js, NULL, &error)) {
    fprintf(stderr, "cannot read %s: %s\n", argv[1], error->message);
    return 1;
  }
  body_size = strtoull(argv[2], NULL, 10);
  chunk_size = strtoull(argv[3], NULL, 10);
  if (chunk_size == 0) chunk_size = 1;
  body = g_malloc(body_size ? body_size : 1);
  for (gsize i = 0; i < body_size; ++i) body[i] = (guint8)(i * 7 % 251);

  gtk_init(&argc, &argv);
  WebKitWebContext *context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "rt", on_request, NULL, NULL);
  WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "rt");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "rt");

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  WebKitWebView *view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, "rt://bench/page");
  gtk_main();
  return 0;
}
