#pragma once
// Where a window's page starts: its settings name a full URL, or a bare path that is one of
// the shell's own local pages.

#include <string>
#include <string_view>

namespace corvane::shell {

// A URL (anything with a scheme) as it stands; a bare path ("index.html", "/status.html")
// as the local page at that path; an empty URL stays empty (no page to load).
std::string start_url(std::string_view url);

}  // namespace corvane::shell
