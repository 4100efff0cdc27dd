#pragma once
// Mail addresses handed to the system. Some mail programs attach the local files a mailto
// URL names in an "attach" or "attachment" field, so a page could have a user send files
// off the machine with one click; those fields never leave the shell.

#include <string>
#include <string_view>

namespace corvane::opener {

// `url` without the "attach" and "attachment" fields of its query (names compared after
// percent-decoding, in any case) when it is a mailto URL; every other URL, and every other
// field, is returned byte for byte.
std::string without_mail_attachments(std::string_view url);

}  // namespace corvane::opener
