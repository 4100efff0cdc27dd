/* The engine's own limit for a page -> native -> page round trip: the smallest WebKitGTK
 * program that answers a page's calls over a custom URL scheme, with no work behind them.
 * The page and its calls use the scheme "rt" (registered secure and CORS-enabled, like the
 * shell's transport). Each call is a GET to an address of its own, uncached, carrying its id,
 * command and JSON arguments in headers, as the shell's calls do; the answer is JSON, handed back
 *   MODE "eval":     by script evaluation (empty scheme response), as the shell answers;
 *   MODE "response": in the scheme response's body (the cheapest possible answer);
 *   MODE "cross":    as "response", but the page comes from another scheme (another
 *                    origin), as the shell's pages do, so the calls are CORS requests.
 * The page runs roundtrip.js and the program prints its JSON report and quits.
 *
 * usage: minimal_roundtrip MODE ROUNDTRIP_JS
 */

#include <stdio.h>

#include "minimal_page.h"

static gboolean answer_by_eval;
static gboolean cross_origin;
static int preflights;
static gchar* bench_js;
static WebKitWebView* view;

static void on_request(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (g_strcmp0(webkit_uri_scheme_request_get_http_method(request), "OPTIONS") == 0) {
    preflights++;
    minimal_finish_text(request, "text/plain", "");
    return;
  }
  if (g_strcmp0(path, "/page") == 0) {
    gchar* html = g_strdup_printf(
        "<!doctype html><html><body><script>%s\n"
        "const byEval = %s; const pending = new Map(); let next = 1;\n"
        "window.__answer = (id, value) => { const r = pending.get(id); pending.delete(id); r(value); };\n"
        "function call() {\n"
        "  const id = next++;\n"
        "  return new Promise((resolve) => {\n"
        "    if (byEval) pending.set(id, resolve);\n"
        "    fetch('rt://bench/invoke?' + id, { cache: 'no-store', headers: {\n"
        "        'rt-command': 'ping', 'rt-callback': String(id), 'rt-args': '{}' } })\n"
        "      .then((r) => byEval ? undefined : r.json().then(resolve));\n"
        "  });\n"
        "}\n"
        "runRoundTripBench(call, (result) => fetch('rt://bench/result', { method: 'POST', body: "
        "JSON.stringify(result) }));\n"
        "</script></body></html>",
        bench_js, answer_by_eval ? "true" : "false");
    minimal_finish_text(request, "text/html", html);
    g_free(html);
    return;
  }
  if (g_strcmp0(path, "/invoke") == 0) {
    if (answer_by_eval) {
      SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request);
      const char* id = h ? soup_message_headers_get_one(h, "rt-callback") : NULL;
      gchar* script = g_strdup_printf("window.__answer(%s,\"pong\")", id ? id : "0");
      webkit_web_view_evaluate_javascript(view, script, -1, NULL, NULL, NULL, NULL, NULL);
      g_free(script);
      minimal_finish_text(request, "text/plain", "");
    } else {
      minimal_finish_text(request, "application/json", "\"pong\"");
    }
    return;
  }
  if (g_strcmp0(path, "/result") == 0) {
    fprintf(stderr, "preflight requests: %d\n", preflights);
    minimal_report(request);
    return;
  }
  minimal_finish_text(request, "text/plain", "");
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s eval|response|cross ROUNDTRIP_JS\n", argv[0]);
    return 2;
  }
  answer_by_eval = g_strcmp0(argv[1], "eval") == 0;
  cross_origin = g_strcmp0(argv[1], "cross") == 0;
  GError* error = NULL;
  if (!g_file_get_contents(argv[2], &bench_js, NULL, &error)) {
    fprintf(stderr, "cannot read %s: %s\n", argv[2], error->message);
    return 1;
  }
  const char* const schemes[] = {"rt", "rtpage"};
  minimal_run(schemes, 2, on_request, cross_origin ? "rtpage://bench/page" : "rt://bench/page", &view);
  return 0;
}
