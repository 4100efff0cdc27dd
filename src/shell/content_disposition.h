#pragma once
// The Content-Disposition header of a response, for backends whose engine hands it over
// as text.

#include <string_view>

namespace corvane::shell {

// Whether the header's disposition type is "attachment" (any case): the server asks for
// the response to be saved rather than shown.
bool is_attachment_disposition(std::string_view header);

}  // namespace corvane::shell
