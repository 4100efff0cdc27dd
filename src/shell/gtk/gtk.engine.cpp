// The web contexts: where website data lives, the shell's URL schemes, and the test-only
// proxy and certificate.

#include <libsoup/soup.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/file_mask.h"
#include "base/log.h"
#include "base/paths.h"
#include "shell/gtk/gtk.shell.h"
#include "shell/renderer_choice.h"
#include "shell/scheme_dispatch.h"
#include "shell/spelling.h"

namespace corvane::shell::gtk {

namespace {

// Hands `outcome` to the engine and lets go of the request.
void finish(WebKitURISchemeRequest* request, Result<SchemeAnswer> outcome) {
  if (!outcome) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, outcome.error().message.c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
    g_object_unref(request);
    return;
  }
  // The engine reads the body straight from the answer's own buffer: no copy.
  const auto length = static_cast<gint64>(outcome->body.size());
  auto body = std::make_unique<std::string>(std::move(outcome->body));
  const char* data = body->data();
  const size_t size = body->size();
  GBytes* bytes =
      g_bytes_new_with_free_func(data, size, destroy_notify<std::string>, hand_over(std::move(body)));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> answer(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(outcome->status), nullptr);
  // The engine takes the MIME type and the charset from the whole Content-Type.
  webkit_uri_scheme_response_set_content_type(answer.get(), outcome->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : outcome->headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(answer.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, answer.get());
  g_object_unref(request);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  GtkShellApp& app = *static_cast<GtkShellApp*>(data);
  SchemeRequest head;
  head.uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  head.method = method != nullptr ? method : "GET";
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) head.headers.emplace_back(name, value);
  }
  if (GtkShellWebview* webview = app.find_webview(webkit_uri_scheme_request_get_web_view(request))) {
    head.webview_label = webview->label();
    head.window_label = webview->window().label();
    head.page_url = webview->url().value_or("");
  }

  // The body is never asked for: for some bodies (a Blob, a FormData holding a file) the
  // engine's call to read it crashes the whole process, and none of the shell's schemes
  // takes a body. The request is held until its answer is handed over.
  g_object_ref(request);
  dispatch_scheme_request(app.builder(), head, [request](Result<SchemeAnswer> outcome) {
    // An answer given on the main thread (most bridge calls) finishes at once instead of
    // waiting for another turn of the event loop.
    if (g_main_context_is_owner(g_main_context_default())) return finish(request, std::move(outcome));
    queue([request, outcome = std::move(outcome)]() mutable { finish(request, std::move(outcome)); });
  });
}

// Why web content would run outside the engine's sandbox, if it would. The engine turns
// the sandbox off by itself when told to through the environment, and aborts when the
// sandbox's tools are missing; either way the user is told.
std::optional<std::string> sandbox_off_reason() {
  const char* off = std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS");
  if (off != nullptr && *off != '\0' && std::strcmp(off, "0") != 0) {
    return std::string("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set");
  }
  for (const char* tool : {"/usr/bin/bwrap", "/usr/bin/xdg-dbus-proxy"}) {
    if (::access(tool, X_OK) != 0)
      return std::string(tool) + " cannot be run (install bubblewrap and xdg-dbus-proxy)";
  }
  return std::nullopt;
}

// What decides whether the DMA-BUF renderer can draw here, read from the system.
GraphicsFacts read_graphics_facts() {
  GraphicsFacts facts;
  facts.user_chose = std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER") != nullptr;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/dev/dri", error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().filename().string().starts_with("renderD")) facts.render_node = true;
  }
  // The proprietary kernel module is "nvidia"; the open driver's is "nouveau".
  facts.nvidia_proprietary = ::access("/sys/module/nvidia", F_OK) == 0;
  return facts;
}

// Spell checking in the user's languages, for every editable field.
void check_spelling(WebKitWebContext* context) {
  std::vector<std::string> names;
  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) names.emplace_back(*name);
  const std::vector<std::string> languages = spelling_languages(names);
  std::vector<const gchar*> list;
  for (const auto& language : languages) list.push_back(language.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  webkit_web_context_set_spell_checking_languages(context, list.data());
}

}  // namespace

std::optional<std::string> choose_renderer() {
  std::optional<std::string> reason = dmabuf_renderer_off_reason(read_graphics_facts());
  if (reason) ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
  return reason;
}

Engine::Engine(GtkShellApp& app, const AppConfig& config, const Builder& builder)
    : app_(app), identifier_(config.identifier), options_(builder.engine) {
  // The engine's network and web processes inherit this process's file-creation mask and
  // create the cookie database, local storage and cache files with it: they come out
  // readable by the user alone.
  make_created_files_private();
  if (auto reason = sandbox_off_reason()) {
    log_line("engine", "web content runs without the engine's sandbox: " + *reason);
    sandboxed_ = false;
  }
  for (const auto& [scheme, handler] : builder.schemes) schemes_.push_back(scheme);
  if (options_.extra_ca_file) {
    extra_ca_.reset(g_tls_certificate_new_from_file(options_.extra_ca_file->c_str(), nullptr));
  }
}

WebKitWebContext* Engine::context(bool ephemeral) {
  auto& slot = ephemeral ? ephemeral_ : persistent_;
  if (!slot) slot = make_context(ephemeral);
  return slot.get();
}

GObjectPtr<WebKitWebContext> Engine::make_context(bool ephemeral) {
  const auto data_dir = data_directory(identifier_);
  const auto cache_dir = cache_directory(identifier_);
  GObjectPtr<WebKitWebsiteDataManager> manager;
  if (ephemeral || !data_dir || !cache_dir) {
    manager.reset(webkit_website_data_manager_new_ephemeral());
  } else {
    // Cookies, local storage and caches persist between launches; all of it is set up
    // before the first load. Startup has made both folders private already.
    manager.reset(webkit_website_data_manager_new("base-data-directory", data_dir->c_str(),
                                                  "base-cache-directory", cache_dir->c_str(), nullptr));
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager.get()), (*data_dir / "cookies.sqlite").c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  if (options_.proxy) {
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(options_.proxy->c_str(), nullptr);
    webkit_website_data_manager_set_network_proxy_settings(manager.get(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                           proxy);
    webkit_network_proxy_settings_free(proxy);
  }

  GObjectPtr<WebKitWebContext> context(webkit_web_context_new_with_website_data_manager(manager.get()));
  // Web content processes run in the engine's sandbox (bubblewrap), set before the first
  // of them starts: a page that takes over its process finds neither the user's files
  // nor an unfiltered session bus.
  if (sandboxed_) webkit_web_context_set_sandbox_enabled(context.get(), TRUE);
  check_spelling(context.get());
  follow_downloads(app_, context.get());
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  for (const auto& scheme : schemes_) {
    webkit_web_context_register_uri_scheme(context.get(), scheme.c_str(), on_scheme_request, &app_, nullptr);
    // https pages may call on them (the page bridge); their pages count as secure.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  }
  return context;
}

bool Engine::trusts(GTlsCertificate* peer) const {
  if (!extra_ca_ || peer == nullptr) return false;
  if (g_tls_certificate_is_same(peer, extra_ca_.get())) return true;
  return g_tls_certificate_verify(peer, nullptr, extra_ca_.get()) == 0;
}

}  // namespace corvane::shell::gtk
