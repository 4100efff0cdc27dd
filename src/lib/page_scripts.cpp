#include "lib/page_scripts.h"

#include <nlohmann/json.hpp>

#include "lib/host_classification.h"

namespace corvane {
namespace {

// The body of a JavaScript array literal: JSON strings (with all the escaping JSON needs,
// non-ASCII as \u escapes) joined by ",".
std::string array_body(const std::vector<std::string>& entries) {
  const std::string literal = nlohmann::json(entries).dump(-1, ' ', true);
  return literal.substr(1, literal.size() - 2);
}

// A regular-expression literal matching text that ends with `suffix`.
std::string ends_with_regex(std::string_view suffix) {
  std::string out = "/";
  for (char c : suffix) {
    if (std::string_view("\\^$.|?*+()[]{}/").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out + "$/";
}

// Fills the "@NAME@" slots of `text` in one pass, so inserted values are never rescanned.
std::string fill(std::string_view text, const std::vector<std::pair<std::string_view, std::string>>& values) {
  std::string out;
  while (!text.empty()) {
    const size_t open = text.find('@');
    const size_t close = open == std::string_view::npos ? open : text.find('@', open + 1);
    if (close == std::string_view::npos) break;
    out.append(text.substr(0, open));
    const std::string_view name = text.substr(open + 1, close - open - 1);
    for (const auto& [slot, value] : values) {
      if (slot == name) out += value;
    }
    text.remove_prefix(close + 1);
  }
  out.append(text);
  return out;
}

constexpr std::string_view kLinkCaptureTemplate = R"JS((function () {
  var own = [@OWN@];
  var paymentPlatform = @PAYMENT_PLATFORM@;
  var backendProject = @BACKEND_PROJECT@;
  if (window.top !== window) return;
  if (own.indexOf(location.host) < 0 && !paymentPlatform.test(location.host)) return;
  var inside = [@INSIDE@];
  document.addEventListener("click", function (e) {
    if (e.button !== 0 || e.metaKey || e.ctrlKey || e.shiftKey || e.altKey) return;
    var t = e.target;
    var a = t && typeof t.closest === "function" ? t.closest("a[href]") : null;
    if (!a) return;
    var u;
    try {
      u = new URL(a.href, location.href);
    } catch (err) {
      return;
    }
    var outside = u.protocol === "mailto:" ||
        (u.protocol === "https:" && inside.indexOf(u.host) < 0 &&
         !backendProject.test(u.host) && !paymentPlatform.test(u.host));
    if (!outside) return;
    e.preventDefault();
    e.stopPropagation();
    window.open(u.href, "_blank");
  }, true);
})();
)JS";

constexpr std::string_view kPopupTemplate = R"JS((function () {
  if (window.top !== window || !window.opener) return;
  var closeUrl = @CLOSE_URL@;
  window.close = function () {
    location.href = closeUrl;
  };
})();
)JS";

std::string popup_script() {
  return fill(kPopupTemplate, {{"CLOSE_URL", nlohmann::json(POPUP_CLOSE_URL).dump()}});
}

}  // namespace

const std::string POPUP_SCRIPT = popup_script();

LinkCaptureHosts link_capture_hosts(const url::Url& app_url) {
  LinkCaptureHosts hosts;
  hosts.own.push_back(app_host(app_url));
  for (std::string& host : related_app_hosts(app_url)) hosts.own.push_back(std::move(host));
  hosts.own.insert(hosts.own.end(), PAYMENT_HOSTS.begin(), PAYMENT_HOSTS.end());
  hosts.inside = hosts.own;
  hosts.inside.insert(hosts.inside.end(), SIGN_IN_HOSTS.begin(), SIGN_IN_HOSTS.end());
  return hosts;
}

std::string build_link_capture_script(const LinkCaptureHosts& hosts) {
  return fill(kLinkCaptureTemplate, {{"OWN", array_body(hosts.own)},
                                     {"INSIDE", array_body(hosts.inside)},
                                     {"PAYMENT_PLATFORM", ends_with_regex(PAYMENT_PLATFORM_SUFFIX)},
                                     {"BACKEND_PROJECT", ends_with_regex(BACKEND_PROJECT_SUFFIX)}});
}

}  // namespace corvane
