#pragma once
// Text put into markup (XML, and the small subset of HTML that the Linux desktop's
// notification service reads in a notification's body), so that it shows as the text it
// is and never as tags, links or images.

#include <string>
#include <string_view>

namespace corvane {

// `text` with "&", "<", ">", '"' and "'" written as character references.
std::string markup_escaped(std::string_view text);

}  // namespace corvane
