#pragma once
// Mail addresses handed to the system. Mail programs honour more fields in a mailto URL
// than the standard ones: some attach the local files an "attach", "attachment" or
// "insert" field names, so a page could have a user send files off the machine with one
// click. The shell therefore hands over a mail link rebuilt from the fields it knows to be
// harmless, never the page's text.

#include <string>
#include <string_view>

namespace corvane::opener {

// A mailto URL as the mail program gets it; every other URL is returned byte for byte.
//
// The rebuilt link keeps the addresses before the "?" and, in their order, only the
// fields to, cc, bcc, subject, body and in-reply-to (names compared after
// percent-decoding, in any case, and written in lower case); everything from the first
// "#" on is dropped. Addresses and values are percent-decoded and encoded again, so that
// "&", "=", ";", "#" and "?" inside a value reach the mail program as text, never as
// structure.
//
// Fields are split on "&". Since some mail programs also read "&amp;" as a separator, an
// "amp;" right after a "&" is taken as part of that separator: the field after it is
// judged by the list like any other. A literal "&amp;" in a value is therefore cut there
// and the rest dropped unless it is itself a harmless field; a value that means "&" has
// to carry it encoded (%26), which is how browsers write it.
std::string safe_mail_link(std::string_view url);

}  // namespace corvane::opener
