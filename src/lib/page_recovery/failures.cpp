/*
 * Holds the decisions behind page recovery as functions without state: how long to wait, whether a
 * failure means the app is unreachable, what to do when a web process ends, and what the status
 * pages say. Status texts become the query of a local address, and is_status_page_url recognises
 * that address again by its parts. The caller keeps the failure count and the time of the last
 * process end and passes them in.
 */
#include "lib/page_recovery/failures.h"

#include <algorithm>

#include "lib/host_classification.h"
#include "shell/schemes.h"
#include "url/form_urlencoded.h"

namespace corvane::page_recovery {

namespace {

constexpr std::chrono::milliseconds kFirstRetryDelay{2000};
constexpr std::chrono::milliseconds kLongestRetryDelay{60000};
constexpr std::string_view kStatusPagePath = "/status.html";
constexpr std::string_view kStatusActionPath = "/status-action";

// The start page, whatever fragment the address carries.
bool is_start_page(url::Url page, const std::optional<url::Url>& app_url) {
  if (!app_url) return false;
  url::Url start = *app_url;
  page.set_hash("");
  start.set_hash("");
  return page == start;
}

std::string host_of(const std::string& address) {
  Result<url::Url> parsed = url::Url::parse(address);
  // The fallback has to fit as a noun into the sentences of describe_load_failure, as in "the
  // server refused the connection."
  if (!parsed || parsed->hostname().empty()) return "the server";
  return parsed->hostname();
}

std::string local_url(std::string_view path) { return std::string(shell::kLocalOrigin) + std::string(path); }

}  // namespace

std::chrono::milliseconds retry_delay(unsigned failures_before) {
  std::chrono::milliseconds delay = kFirstRetryDelay;
  // Doubling stops once the limit is reached, so a large count cannot overflow the delay. Three
  // earlier failures give 16 s; five give 64 s, which the next line cuts to 60 s.
  for (unsigned i = 0; i < failures_before && delay < kLongestRetryDelay; ++i) delay *= 2;
  return std::min(delay, kLongestRetryDelay);
}

bool is_unreachable_app(const shell::LoadFailure& failure, const std::optional<url::Url>& app_url) {
  Result<url::Url> page = url::Url::parse(failure.url);
  // Checked before the reason, so being offline on a page of another host does not count as the
  // app being unreachable.
  if (!page || !is_on_app_hosts(*page, app_url)) return false;
  switch (failure.reason) {
    case shell::LoadFailureReason::Offline:
    case shell::LoadFailureReason::HostNotFound:
    case shell::LoadFailureReason::ConnectionRefused:
    case shell::LoadFailureReason::ConnectionFailed:
    case shell::LoadFailureReason::TimedOut:
    case shell::LoadFailureReason::Tls:
      return true;
    case shell::LoadFailureReason::ServerError:
      // Other pages on the app's hosts may answer 5xx without the app being down, so only the
      // start page counts.
      return failure.http_status >= 500 && failure.http_status <= 599 && is_start_page(*page, app_url);
    case shell::LoadFailureReason::Cancelled:
    case shell::LoadFailureReason::Other:
      return false;
  }
  return false;
}

CrashResponse respond_to_web_process_end(std::optional<std::chrono::steady_clock::time_point> previous,
                                         std::chrono::steady_clock::time_point now) {
  // The comparison is strict: an end 59 s after the last shows the stopped page, one exactly 60 s
  // after reloads. A first end has no previous time and reloads.
  if (previous && now - *previous < kRepeatedCrashWindow) return CrashResponse::ShowStoppedPage;
  return CrashResponse::Reload;
}

std::string describe_load_failure(const shell::LoadFailure& failure) {
  const std::string host = host_of(failure.url);
  switch (failure.reason) {
    case shell::LoadFailureReason::Offline:
      return "Your computer is not connected to a network.";
    case shell::LoadFailureReason::HostNotFound:
      return "The address " + host + " could not be found.";
    case shell::LoadFailureReason::ConnectionRefused:
      return host + " refused the connection.";
    case shell::LoadFailureReason::ConnectionFailed:
      return "The connection to " + host + " failed.";
    case shell::LoadFailureReason::TimedOut:
      return host + " took too long to answer.";
    case shell::LoadFailureReason::Tls:
      return "A secure connection to " + host + " could not be established.";
    case shell::LoadFailureReason::ServerError:
      return host + " has a problem of its own (error " + std::to_string(failure.http_status) + ").";
    case shell::LoadFailureReason::Cancelled:
      return "The page load was stopped.";
    case shell::LoadFailureReason::Other:
      break;
  }
  return "The page could not be loaded.";
}

StatusPage unreachable_page(std::string_view product_name, const shell::LoadFailure& failure) {
  return {"Can't reach " + std::string(product_name), describe_load_failure(failure), "Retry"};
}

StatusPage stopped_page(std::string_view product_name) {
  return {std::string(product_name) + " stopped unexpectedly",
          "The page stopped working twice in a short time.", "Reload"};
}

std::string status_page_url(const StatusPage& page) {
  // Form encoding keeps a & or = inside a text from splitting it into further parameters. Equal
  // pages give equal addresses, which the caller uses to see that a page is already shown.
  return local_url(kStatusPagePath) + "?" +
         url::serialize_form_urlencoded(
             {{"heading", page.heading}, {"detail", page.detail}, {"button", page.button}});
}

bool is_status_page_url(std::string_view address) {
  Result<url::Url> parsed = url::Url::parse(address);
  // The query is left out of the comparison, so the unreachable page and the stopped page both
  // match whatever their texts.
  return parsed && parsed->scheme() == shell::kLocalScheme && parsed->hostname() == shell::kLocalHost &&
         parsed->pathname() == kStatusPagePath;
}

// Its path differs from the status page's, so is_status_page_url does not match it.
std::string status_action_url() { return local_url(kStatusActionPath); }

}  // namespace corvane::page_recovery
