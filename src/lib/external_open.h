#pragma once
// The way out of the shell: what the web content policies send to the system's browser or
// mail program leaves only when the user's click or key press started the request. A page
// that opens windows from a timer, or a frame that navigates to a mail address by itself,
// gets nothing opened; the first such request of each page load leaves one line on
// standard error naming the URL's scheme and host.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/webview.h"

namespace corvane {

// Hands a URL the policies do not keep to the system (no program named); the policies
// ignore the outcome. The context is the engine's account of the request.
using OpenExternally = std::function<void(const std::string& url, const shell::RequestContext& context)>;

// What the log says of a dropped request (topic "opener"). It names the URL's scheme and
// host, never its path, query or mail address.
std::string dropped_open_text(std::string_view url);

class UserInitiatedOpener {
 public:
  using Open = std::function<void(const std::string& url)>;

  explicit UserInitiatedOpener(Open open);

  // Opens `url` when the user started the request; drops it otherwise.
  void request(const std::string& url, const shell::RequestContext& context);

 private:
  Open open_;
  std::optional<uint64_t> logged_page_load_;
};

}  // namespace corvane
