#pragma once
// Downloads carry the system's quarantine mark, as a browser's do: Gatekeeper then checks
// an app or installer from the file (or from an archive unpacked from it) before it first
// runs, and the Finder tells where it came from.

#include <string>

namespace corvane::shell::cocoa {

// Marks the file at `path` as a web download of `source_url`, found on the page
// `page_url` (either may be empty). Set on the partial file before it is renamed into
// place, so that the finished file never exists without the mark. False when the system
// refused it.
bool quarantine_download(const std::string& path, const std::string& source_url, const std::string& page_url);

}  // namespace corvane::shell::cocoa
