/*
 * Sorts URLs by scheme first and then by exact host or host suffix, against the fixed tables and
 * the host of app_url. app_host and related_app_hosts derive the app's own names, on which
 * is_internal_url, the widest test, and the narrower is_app_page and is_on_app_hosts build. No
 * state is kept, so an answer depends on the arguments alone.
 */
#include "lib/host_classification.h"

#include <algorithm>

#include "shell/schemes.h"

namespace corvane {
namespace {

template <std::size_t N>
bool in_table(const std::array<std::string_view, N>& table, std::string_view host) {
  return std::find(table.begin(), table.end(), host) != table.end();
}

bool is_local_scheme(std::string_view scheme) {
  return scheme == shell::kLocalScheme || scheme == shell::kAssetScheme;
}

}  // namespace

bool is_sign_in_host(std::string_view host) { return in_table(SIGN_IN_HOSTS, host); }
bool is_sign_in_asset_host(std::string_view host) { return in_table(SIGN_IN_ASSET_HOSTS, host); }
bool is_payment_host(std::string_view host) { return in_table(PAYMENT_HOSTS, host); }

bool is_backend_project_host(std::string_view host) {
  // The suffix starts with a dot, so "supabase.co" fails and "abc.supabase.co" passes; the size
  // test also rejects the bare suffix, which has no label before the dot.
  return host.size() > BACKEND_PROJECT_SUFFIX.size() && host.ends_with(BACKEND_PROJECT_SUFFIX);
}

bool is_payment_platform_subdomain(std::string_view host) { return host.ends_with(PAYMENT_PLATFORM_SUFFIX); }

std::string app_host(const std::optional<url::Url>& app_url) {
  return app_url && app_url->has_host() ? app_url->hostname() : std::string();
}

std::vector<std::string> related_app_hosts(const std::optional<url::Url>& app_url) {
  constexpr std::string_view prefix = "app.";
  const std::string host = app_host(app_url);
  if (!host.starts_with(prefix)) return {};
  const std::string rest = host.substr(prefix.size());
  if (rest.find('.') == std::string::npos) return {};
  return {rest, "www." + rest};
}

bool is_internal_url(const url::Url& url, const std::optional<url::Url>& app_url) {
  const std::string_view scheme = url.scheme();
  if (scheme == "about" || scheme == "blob" || scheme == "data") return true;
  // Local pages are internal only while the shell has no hosted app; with an app_url they count as
  // outside.
  if (is_local_scheme(scheme)) return !app_url.has_value();
  if (scheme != "https") return false;

  const std::string own_host = app_host(app_url);
  // Without an app host no https URL is internal, not even a sign-in or payment page.
  if (own_host.empty() || !url.has_host()) return false;
  const std::string host = url.hostname();
  if (host == own_host || is_sign_in_host(host) || is_backend_project_host(host) || is_payment_host(host) ||
      is_payment_platform_subdomain(host)) {
    return true;
  }
  const std::vector<std::string> related = related_app_hosts(app_url);
  return std::find(related.begin(), related.end(), host) != related.end();
}

bool is_app_page(const url::Url& url, const std::optional<url::Url>& app_url) {
  if (url.scheme() != "https" || !url.has_host()) return false;
  const std::string own_host = app_host(app_url);
  // The emptiness test keeps a missing app host from ever matching.
  return !own_host.empty() && url.hostname() == own_host;
}

bool is_on_app_hosts(const url::Url& url, const std::optional<url::Url>& app_url) {
  if (is_app_page(url, app_url)) return true;
  if (url.scheme() != "https" || !app_url) return false;
  const std::vector<std::string> related = related_app_hosts(app_url);
  return std::find(related.begin(), related.end(), url.hostname()) != related.end();
}

}  // namespace corvane
