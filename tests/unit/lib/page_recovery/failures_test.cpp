#include "lib/page_recovery/failures.h"

#include <gtest/gtest.h>

#include "url/form_urlencoded.h"

namespace corvane::page_recovery {
namespace {

using shell::LoadFailureReason;
using std::chrono::milliseconds;

const std::optional<url::Url> kAppUrl = url::Url::parse("https://app.corvane.com/").value();

TEST(PageFailures, RetryDelayStartsAtTwoSecondsAndDoublesUpToAMinute) {
  const std::vector<std::pair<unsigned, long>> cases = {{0, 2000},  {1, 4000},  {2, 8000},  {3, 16000},
                                                        {4, 32000}, {5, 60000}, {6, 60000}, {1000, 60000}};
  for (const auto& [failures, expected] : cases) {
    EXPECT_EQ(retry_delay(failures), milliseconds(expected)) << failures;
  }
}

TEST(PageFailures, OnlyFailuresToReachTheAppsHostsCount) {
  struct Case {
    std::string url;
    LoadFailureReason reason;
    int status;
    bool with_app_url;
    bool unreachable;
  };
  const std::vector<Case> cases = {
      {"https://app.corvane.com/", LoadFailureReason::ConnectionRefused, 0, true, true},
      {"https://app.corvane.com/reports/7?tab=2", LoadFailureReason::Offline, 0, true, true},
      {"https://app.corvane.com/", LoadFailureReason::HostNotFound, 0, true, true},
      {"https://app.corvane.com/", LoadFailureReason::ConnectionFailed, 0, true, true},
      {"https://app.corvane.com/", LoadFailureReason::TimedOut, 0, true, true},
      {"https://app.corvane.com/", LoadFailureReason::Tls, 0, true, true},
      {"https://app.corvane.com:8443/", LoadFailureReason::ConnectionRefused, 0, true, true},
      // The hosts derived from the app's own.
      {"https://corvane.com/", LoadFailureReason::ConnectionRefused, 0, true, true},
      {"https://www.corvane.com/pricing", LoadFailureReason::HostNotFound, 0, true, true},
      // Not the app's: sign-in, payment, foreign, plain http, no app at all.
      {"https://accounts.google.com/", LoadFailureReason::ConnectionRefused, 0, true, false},
      {"https://checkout.stripe.com/", LoadFailureReason::Offline, 0, true, false},
      {"https://example.org/", LoadFailureReason::ConnectionRefused, 0, true, false},
      {"http://app.corvane.com/", LoadFailureReason::ConnectionRefused, 0, true, false},
      {"https://app.corvane.com/", LoadFailureReason::ConnectionRefused, 0, false, false},
      {"not a url", LoadFailureReason::ConnectionRefused, 0, true, false},
      // A stopped load, or one the engine cannot explain, is no outage.
      {"https://app.corvane.com/", LoadFailureReason::Cancelled, 0, true, false},
      {"https://app.corvane.com/", LoadFailureReason::Other, 0, true, false},
      // A server error counts on the start page only.
      {"https://app.corvane.com/", LoadFailureReason::ServerError, 503, true, true},
      {"https://app.corvane.com/#inbox", LoadFailureReason::ServerError, 500, true, true},
      {"https://app.corvane.com/reports", LoadFailureReason::ServerError, 503, true, false},
      {"https://app.corvane.com/?x=1", LoadFailureReason::ServerError, 502, true, false},
      {"https://corvane.com/", LoadFailureReason::ServerError, 503, true, false},
  };
  for (const Case& c : cases) {
    const shell::LoadFailure failure{c.url, c.reason, c.status, ""};
    EXPECT_EQ(is_unreachable_app(failure, c.with_app_url ? kAppUrl : std::nullopt), c.unreachable)
        << c.url << " reason " << static_cast<int>(c.reason);
  }
}

TEST(PageFailures, ASecondEndWithinAMinuteShowsTheStoppedPage) {
  using std::chrono::seconds;
  const auto now = std::chrono::steady_clock::now();
  EXPECT_EQ(respond_to_web_process_end(std::nullopt, now), CrashResponse::Reload);
  EXPECT_EQ(respond_to_web_process_end(now - seconds(1), now), CrashResponse::ShowStoppedPage);
  EXPECT_EQ(respond_to_web_process_end(now - seconds(59), now), CrashResponse::ShowStoppedPage);
  EXPECT_EQ(respond_to_web_process_end(now - seconds(60), now), CrashResponse::Reload);
  EXPECT_EQ(respond_to_web_process_end(now - seconds(600), now), CrashResponse::Reload);
}

// The texts as the status page reads them from its address.
StatusPage shown(const std::string& address) {
  EXPECT_TRUE(is_status_page_url(address)) << address;
  StatusPage page;
  for (const auto& [name, value] : url::parse_form_urlencoded(address.substr(address.find('?') + 1))) {
    if (name == "heading") page.heading = value;
    if (name == "detail") page.detail = value;
    if (name == "button") page.button = value;
  }
  return page;
}

TEST(PageFailures, StatusPagesCarryTheirTextsInTheirAddress) {
  const StatusPage unreachable = shown(status_page_url(unreachable_page(
      "Corvane",
      {"https://app.corvane.com/x", LoadFailureReason::ConnectionRefused, 0, "Connection refused"})));
  EXPECT_EQ(unreachable.heading, "Can't reach Corvane");
  EXPECT_EQ(unreachable.detail, "app.corvane.com refused the connection.");
  EXPECT_EQ(unreachable.button, "Retry");

  const StatusPage stopped = shown(status_page_url(stopped_page("Corvane")));
  EXPECT_EQ(stopped.heading, "Corvane stopped unexpectedly");
  EXPECT_EQ(stopped.button, "Reload");

  // Characters that mean something in a query arrive as they were.
  EXPECT_EQ(shown(status_page_url({"a&b=c", "50% + #1", "?"})).detail, "50% + #1");
}

TEST(PageFailures, ReasonsInPlainWords) {
  const std::vector<std::pair<shell::LoadFailure, std::string>> cases = {
      {{"https://app.corvane.com/", LoadFailureReason::Offline, 0, ""},
       "Your computer is not connected to a network."},
      {{"https://app.corvane.com/", LoadFailureReason::HostNotFound, 0, ""},
       "The address app.corvane.com could not be found."},
      {{"https://app.corvane.com/", LoadFailureReason::Tls, 0, ""},
       "A secure connection to app.corvane.com could not be established."},
      {{"https://app.corvane.com/", LoadFailureReason::ServerError, 503, ""},
       "app.corvane.com has a problem of its own (error 503)."},
  };
  for (const auto& [failure, words] : cases) EXPECT_EQ(describe_load_failure(failure), words);
}

TEST(PageFailures, OnlyTheStatusPageIsRecognisedAsOne) {
  EXPECT_FALSE(is_status_page_url(status_action_url()));
  for (const char* other : {"corvane://localhost/index.html", "https://app.corvane.com/status.html",
                            "corvane-asset://localhost/status.html", "corvane://elsewhere/status.html", ""}) {
    EXPECT_FALSE(is_status_page_url(other)) << other;
  }
}

}  // namespace
}  // namespace corvane::page_recovery
