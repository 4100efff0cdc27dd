#include "lib/external_open.h"

#include <utility>

#include "base/log.h"
#include "url/url.h"

namespace corvane {

std::string dropped_open_text(std::string_view url) {
  std::string target = "a URL that cannot be read";
  if (Result<url::Url> parsed = url::Url::parse(url)) {
    target = std::string(parsed->scheme()) + ":";
    if (parsed->has_host()) target += "//" + parsed->host();
  }
  return "refused to open " + target + " outside the shell: no click or key press of the user asked for it";
}

UserInitiatedOpener::UserInitiatedOpener(Open open) : open_(std::move(open)) {}

void UserInitiatedOpener::request(const std::string& url, const shell::RequestContext& context) {
  if (context.user_gesture) {
    if (open_) open_(url);
    return;
  }
  // A page may retry as often as it likes: one line per page load is enough to tell.
  if (logged_page_load_ == context.page_load) return;
  logged_page_load_ = context.page_load;
  log_line("opener", dropped_open_text(url));
}

}  // namespace corvane
