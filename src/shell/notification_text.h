#pragma once
// Notification texts as the Linux desktop's notification service reads them: the body is
// markup there (a small subset of HTML), the title plain text. Every body passes through
// here on its way out, so that a text chosen elsewhere (a download's file name, say) shows
// as the text it is and never as tags, links or images.

#include <string>
#include <string_view>

namespace corvane::shell {

// `text` with "&", "<", ">", '"' and "'" written as character references.
std::string markup_escaped(std::string_view text);

}  // namespace corvane::shell
