/* The smallest WebKitGTK program that shows one page: the yardstick for the shell's start-up
 * time and memory. It opens a 1440x900 window, loads URL through the HTTP proxy PROXY,
 * trusting a server certificate issued by CA_FILE the same way the shell's test build does
 * (allow it for the host when a load fails on it, then load again), prints
 * "load-finished <ms since start>" when the page has loaded, and quits shortly after so
 * that the page's own report of its load can still go out.
 *
 * With the engine's defaults it keeps nothing and runs web content unconfined. Two switches
 * give it what any real program that hosts a web app sets up, and what costs memory:
 *   --sandbox     web content runs in the engine's sandbox (bubblewrap and a filtered
 *                 session bus: two helper processes more);
 *   --persistent  cookies, local storage and caches live in the user's data and cache
 *                 folders (a cookie database and the network process's storage).
 *
 * usage: minimal_webview URL PROXY CA_FILE [--sandbox] [--persistent]
 */

#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static GTlsCertificate* trusted_ca;
static gint64 started_at;

static gboolean quit_now(gpointer data) {
  (void)data;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

static gboolean on_tls_error(WebKitWebView* view, gchar* failing_uri, GTlsCertificate* certificate,
                             GTlsCertificateFlags errors, gpointer data) {
  (void)errors;
  (void)data;
  if (trusted_ca == NULL || g_tls_certificate_verify(certificate, NULL, trusted_ca) != 0) return FALSE;
  GUri* uri = g_uri_parse(failing_uri, G_URI_FLAGS_NONE, NULL);
  if (uri == NULL) return FALSE;
  webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view), certificate,
                                                    g_uri_get_host(uri));
  g_uri_unref(uri);
  webkit_web_view_load_uri(view, failing_uri);
  return TRUE;
}

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (uri == NULL || g_str_has_prefix(uri, "about:")) return;
  printf("load-finished %.1f\n", (double)(g_get_monotonic_time() - started_at) / 1000.0);
  fflush(stdout);
  g_timeout_add(5000, quit_now, NULL);
}

static WebKitWebsiteDataManager* make_data_manager(gboolean persistent) {
  if (!persistent) return webkit_website_data_manager_new_ephemeral();
  gchar* data = g_build_filename(g_get_user_data_dir(), "minimal-webview", NULL);
  gchar* cache = g_build_filename(g_get_user_cache_dir(), "minimal-webview", NULL);
  gchar* cookies = g_build_filename(data, "cookies.sqlite", NULL);
  WebKitWebsiteDataManager* manager =
      webkit_website_data_manager_new("base-data-directory", data, "base-cache-directory", cache, NULL);
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                               cookies, WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  g_free(cookies);
  g_free(cache);
  g_free(data);
  return manager;
}

int main(int argc, char** argv) {
  started_at = g_get_monotonic_time();
  gboolean sandbox = FALSE, persistent = FALSE, usage_ok = argc >= 4;
  for (int i = 4; i < argc; ++i) {
    if (strcmp(argv[i], "--sandbox") == 0) {
      sandbox = TRUE;
    } else if (strcmp(argv[i], "--persistent") == 0) {
      persistent = TRUE;
    } else {
      usage_ok = FALSE;
    }
  }
  if (!usage_ok) {
    fprintf(stderr, "usage: %s URL PROXY CA_FILE [--sandbox] [--persistent]\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);

  GError* error = NULL;
  trusted_ca = g_tls_certificate_new_from_file(argv[3], &error);
  if (trusted_ca == NULL) {
    fprintf(stderr, "cannot read %s: %s\n", argv[3], error->message);
    g_error_free(error);
    return 1;
  }

  WebKitWebsiteDataManager* manager = make_data_manager(persistent);
  WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(argv[2], NULL);
  webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
  webkit_network_proxy_settings_free(proxy);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_set_sandbox_enabled(context, sandbox);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "minimal webview");
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  GtkWidget* view = webkit_web_view_new_with_context(context);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_error), NULL);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_main();
  g_object_unref(context);
  g_object_unref(trusted_ca);
  return 0;
}
