/*
 * Answers requests for the shell's two local URL schemes with files from disk. Both handlers parse
 * the URL, check its host, percent-decode the path and resolve links before file_response reads
 * anything. They differ in their limit: local pages are confined to one root folder, while local
 * files may lie anywhere but are given only to a requesting page of the local scheme. Each request
 * gets exactly one response, and failures become a bare status.
 */
#include "lib/local_content.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/atomic_file.h"
#include "shell/schemes.h"
#include "url/percent_encode.h"
#include "url/url.h"

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

namespace corvane {
namespace fs = std::filesystem;

namespace {

shell::SchemeResponse status_only(int status) {
  shell::SchemeResponse response;
  response.status = status;
  response.content_type = "text/plain";
  return response;
}

std::string content_type(const fs::path& file) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes = {{
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
  }};
  // The match is case-sensitive and looks at the last extension only: "a.min.js" is JavaScript,
  // while "A.PNG" falls through to the generic type.
  const std::string ext = file.extension().string();
  for (const auto& [suffix, type] : kTypes) {
    if (ext == suffix) return std::string(type);
  }
  return "application/octet-stream";
}

// The regular file `candidate` resolves to, when it lies inside `root` (both canonical).
std::optional<fs::path> contained_file(const fs::path& root, const fs::path& candidate) {
  std::error_code ec;
  // Links are followed before the comparison, or a link inside the folder could lead out of it. A
  // missing file fails here too.
  fs::path resolved = fs::canonical(candidate, ec);
  if (ec || !fs::is_regular_file(resolved, ec)) return std::nullopt;
  // Compares whole path components, not characters: for root "/a/web", "/a/web/x.js" uses up the
  // root and passes, while "/a/web-old/x.js" stops at "web" and is refused.
  auto [root_end, unused] = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
  (void)unused;
  if (root_end != root.end()) return std::nullopt;
  return resolved;
}

shell::SchemeResponse file_response(const fs::path& file) {
  Result<std::string> body = read_file(file);
  // A file that passed the checks but cannot be read is answered like a missing one.
  if (!body) return status_only(404);
  shell::SchemeResponse response;
  response.content_type = content_type(file);
  response.body = std::move(*body);
  return response;
}

bool from_local_page(const shell::SchemeRequest& request) {
  Result<url::Url> page = url::Url::parse(request.page_url);
  return page && page->scheme() == shell::kLocalScheme;
}

}  // namespace

shell::SchemeHandler local_page_handler(fs::path root) {
  std::error_code ec;
  fs::path canonical_root = fs::canonical(root, ec);
  // The root is resolved once, since contained_file compares canonical paths; if that fails, the
  // path is kept as given. The handler owns its copy.
  return [root = ec ? root : canonical_root](const shell::SchemeRequest& request,
                                             shell::SchemeResponder respond) {
    Result<url::Url> target = url::Url::parse(request.uri);
    if (!target || target->hostname() != shell::kLocalHost) return respond(status_only(404));
    // The parser has already resolved "." and ".." segments; what is left is decoded and
    // must still lie inside the folder once links are followed.
    std::string path = url::percent_decode(target->pathname());
    // Only the top folder has an index; any other folder is not a regular file and gets 404.
    if (path.empty() || path == "/") path = "/index.html";
    // relative_path drops the leading slash, because joining an absolute path would replace the
    // root: "/css/a.css" becomes root/css/a.css.
    auto file = contained_file(root, root / fs::path(path).relative_path());
    respond(file ? file_response(*file) : status_only(404));
  };
}

shell::SchemeHandler local_file_handler() {
  return [](const shell::SchemeRequest& request, shell::SchemeResponder respond) {
    // No root folder limits this handler, so the page check must come before the file system is
    // touched.
    if (!from_local_page(request)) return respond(status_only(403));
    Result<url::Url> target = url::Url::parse(request.uri);
    if (!target || target->hostname() != shell::kLocalHost) return respond(status_only(404));
    std::error_code ec;
    fs::path file = fs::canonical(url::percent_decode(target->pathname()), ec);
    if (ec || !fs::is_regular_file(file, ec)) return respond(status_only(404));
    respond(file_response(file));
  };
}

fs::path web_shell_directory() {
  std::error_code ec;
#ifdef __APPLE__
  // Inside the application bundle: Contents/MacOS/<exe> next to Contents/Resources.
  std::array<char, 4096> buffer{};
  // On input the size of the buffer; a longer path makes the call fail and leaves `exe` empty.
  uint32_t size = buffer.size();
  fs::path exe = _NSGetExecutablePath(buffer.data(), &size) == 0 ? fs::path(buffer.data()) : fs::path();
  return fs::weakly_canonical(exe, ec).parent_path().parent_path() / "Resources" / "web-shell";
#else
  // The link names the running executable whatever the working directory is. If it cannot be read,
  // the result is the relative path "web-shell".
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return exe.parent_path() / "web-shell";
#endif
}

}  // namespace corvane
