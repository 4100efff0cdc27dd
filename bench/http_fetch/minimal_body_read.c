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

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "minimal_page.h"

static gchar* bench_js;
static guint8* body;
static gsize body_size, chunk_size, offset;

static void on_request(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (g_strcmp0(path, "/page") == 0) {
    gchar* html = g_strdup_printf(
        "<!doctype html><html><body><script>%s\n"
        "const call = (path) => fetch('rt://bench' + path, { method: 'POST', body: '{\"rid\":1}', headers: "
        "{\n"
        "    'Content-Type': 'application/json', 'rt-command': 'read', 'rt-callback': '1' } })\n"
        "  .then((r) => r.arrayBuffer());\n"
        "runBodyReadBench(async () => 1, () => call('/read'),\n"
        "  (result) => fetch('rt://bench/result', { method: 'POST', body: JSON.stringify(result) }));\n"
        "</script></body></html>",
        bench_js);
    minimal_finish_text(request, "text/html", html);
    g_free(html);
    return;
  }
  if (g_strcmp0(path, "/read") == 0) {
    gsize n = offset >= body_size ? 0 : MIN(chunk_size, body_size - offset);
    guint8* answer = g_malloc(n + 1);
    if (n > 0) {
      memcpy(answer, body + offset, n);
      answer[n] = 0;
      offset += n;
    } else {
      answer[0] = 1;
    }
    minimal_finish(request, "application/octet-stream", answer, n + 1);
    return;
  }
  if (g_strcmp0(path, "/result") == 0) {
    minimal_report(request);
    return;
  }
  minimal_finish_text(request, "text/plain", "");
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s BODY_READ_JS BODY_SIZE CHUNK_SIZE\n", argv[0]);
    return 2;
  }
  GError* error = NULL;
  if (!g_file_get_contents(argv[1], &bench_js, NULL, &error)) {
    fprintf(stderr, "cannot read %s: %s\n", argv[1], error->message);
    return 1;
  }
  body_size = strtoull(argv[2], NULL, 10);
  chunk_size = strtoull(argv[3], NULL, 10);
  if (chunk_size == 0) chunk_size = 1;
  body = g_malloc(body_size ? body_size : 1);
  for (gsize i = 0; i < body_size; ++i) body[i] = (guint8)(i * 7 % 251);

  const char* const schemes[] = {"rt"};
  minimal_run(schemes, 1, on_request, "rt://bench/page", NULL);
  return 0;
}
