#pragma once
// Whether a page's response is saved as a download instead of shown, the same on every
// backend: each hands in what its engine says about the response.

#include <string_view>

namespace corvane::shell {

struct ResponseFacts {
  int status = 0;                        // the HTTP status; 0 when not over HTTP
  std::string_view content_disposition;  // the header's text; empty when absent
  bool engine_can_show = true;           // the engine can display the response's type
};

// What the engine cannot show, and what the server sends as an attachment, is saved. A
// response without content (204, 205) is neither.
bool should_save_response(const ResponseFacts& response);

// Whether a Content-Disposition header's type is "attachment" (any case): the server asks
// for the response to be saved rather than shown.
bool is_attachment_disposition(std::string_view header);

}  // namespace corvane::shell
