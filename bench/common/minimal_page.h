/* What the minimal engine programs share: one window whose page and calls use custom URL
 * schemes registered secure and CORS-enabled (as the shell's transport is), answers from
 * memory, and the report the page posts at the end, which is printed before the program
 * quits. */
#pragma once

#include <webkit2/webkit2.h>

/* Answers `request` with `len` bytes of `data`, which the engine frees with g_free. */
void minimal_finish(WebKitURISchemeRequest* request, const char* content_type, guint8* data, gsize len);
void minimal_finish_text(WebKitURISchemeRequest* request, const char* content_type, const char* text);
/* Prints the report posted in `request`'s body, answers it and ends the main loop. */
void minimal_report(WebKitURISchemeRequest* request);
/* Registers `handler` for each of the `count` schemes, opens the window on `uri` and runs
 * the main loop. Returns the view through `view` before the loop starts when not NULL. */
void minimal_run(const char* const* schemes, int count, WebKitURISchemeRequestCallback handler,
                 const char* uri, WebKitWebView** view);
