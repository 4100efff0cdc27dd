/*
 * Answers custom-scheme requests from memory and hosts the one window whose page sends them.
 * minimal_run registers the caller's handler and stays in the GTK main loop while that handler
 * replies through minimal_finish or minimal_finish_text. minimal_report queues quit_now, which
 * lets minimal_run return.
 */
#include "minimal_page.h"

#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>

void minimal_finish(WebKitURISchemeRequest* request, const char* content_type, guint8* data, gsize len) {
  GInputStream* stream = g_memory_input_stream_new_from_data(data, (gssize)len, g_free);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, (gint64)len);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  /* A page of another origin can read the answer and send headers such as rt-command only because
     of these two. */
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_append(headers, "Access-Control-Allow-Headers", "*");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void minimal_finish_text(WebKitURISchemeRequest* request, const char* content_type, const char* text) {
  /* The stream frees its bytes, so the caller's text is duplicated; the terminator is not counted,
     and "" gives an empty body. */
  minimal_finish(request, content_type, (guint8*)g_strdup(text), strlen(text));
}

static gboolean quit_now(gpointer data) {
  (void)data;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

void minimal_report(WebKitURISchemeRequest* request) {
  GInputStream* in = webkit_uri_scheme_request_get_http_body(request);
  /* At most 4095 bytes go into the zeroed buffer, so it stays terminated; a longer report is cut. */
  char buffer[4096] = {0};
  gsize got = 0;
  if (in) g_input_stream_read_all(in, buffer, sizeof buffer - 1, &got, NULL, NULL);
  printf("%s\n", buffer);
  fflush(stdout);
  if (in) g_object_unref(in);
  minimal_finish_text(request, "text/plain", "");
  /* Quitting from an idle callback lets the handler return to the main loop first. */
  g_idle_add(quit_now, NULL);
}

void minimal_run(const char* const* schemes, int count, WebKitURISchemeRequestCallback handler,
                 const char* uri, WebKitWebView** view) {
  gtk_init(NULL, NULL);
  WebKitWebContext* context = webkit_web_context_get_default();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (int i = 0; i < count; i++) {
    webkit_web_context_register_uri_scheme(context, schemes[i], handler, NULL, NULL);
    webkit_security_manager_register_uri_scheme_as_secure(security, schemes[i]);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, schemes[i]);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  WebKitWebView* web_view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  /* Stored before the load, so the handler can already use it for the first request. */
  if (view) *view = web_view;
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web_view));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(web_view, uri);
  gtk_main();
}
