#include "lib/host_classification.h"

#include <gtest/gtest.h>

#include "test_urls.h"

namespace corvane {
namespace {

using testing::app;
using testing::kApp;
using testing::parse_url;

struct HostCase {
  std::string url;
  std::string app_url;  // "" = absent
  bool internal;
  bool app_page;
};

TEST(HostClassification, InternalUrlsAndAppPages) {
  const std::vector<HostCase> cases = {
      // The app host itself; ports and letter case play no part.
      {"https://app.corvane.com/", kApp, true, true},
      {"https://app.corvane.com:8443/billing?x=1", kApp, true, true},
      {"https://APP.Corvane.com/", kApp, true, true},
      {"https://app.corvane.com/", "https://app.corvane.com:8443/", true, true},
      {"http://app.corvane.com/", kApp, false, false},
      {"wss://app.corvane.com/", kApp, false, false},
      {"https://app.corvane.com.evil.example/", kApp, false, false},
      // Related app hosts: the apex and its www form, nothing else below it.
      {"https://corvane.com/", kApp, true, false},
      {"https://www.corvane.com/pricing", kApp, true, false},
      {"https://blog.corvane.com/", kApp, false, false},
      {"https://www.corvane.com/", "https://corvane.com/", false, false},
      {"https://localhost/", "https://app.localhost/", false, false},
      // Sign-in hosts are internal; Google's web and static hosts are not.
      {"https://accounts.google.com/o/oauth2", kApp, true, false},
      {"https://accounts.youtube.com/", kApp, true, false},
      {"https://appleid.apple.com/auth", kApp, true, false},
      {"https://www.google.com/", kApp, false, false},
      {"https://ssl.gstatic.com/", kApp, false, false},
      // Backend projects: any subdomain, not the bare project domain.
      {"https://qvhxkzmrtwplnbca.supabase.co/auth/v1", kApp, true, false},
      {"https://a.b.supabase.co/", kApp, true, false},
      {"https://supabase.co/", kApp, false, false},
      {"https://notsupabase.co/", kApp, false, false},
      // Payments: the platform's apex and subdomains; of Stripe only checkout and hooks.
      {"https://whop.com/checkout", kApp, true, false},
      {"https://corvane.whop.com/", kApp, true, false},
      {"https://evilwhop.com/", kApp, false, false},
      {"https://checkout.stripe.com/c/pay", kApp, true, false},
      {"https://hooks.stripe.com/", kApp, true, false},
      {"https://stripe.com/", kApp, false, false},
      {"https://dashboard.stripe.com/", kApp, false, false},
      {"https://example.com/", kApp, false, false},
      // Schemes that are always inside, whatever app_url is.
      {"about:blank", kApp, true, false},
      {"about:srcdoc", "", true, false},
      {"blob:https://app.corvane.com/0d1c-44", kApp, true, false},
      {"data:text/html,hi", "", true, false},
      // The shell's local schemes are inside only without an app.
      {"corvane://localhost/index.html", "", true, false},
      {"corvane://localhost/index.html", kApp, false, false},
      {"corvane-asset://localhost/tmp/a.png", "", true, false},
      {"corvane-asset://localhost/tmp/a.png", kApp, false, false},
      // Without app_url every https URL is outside.
      {"https://app.corvane.com/", "", false, false},
      {"https://accounts.google.com/", "", false, false},
      // Other schemes are always outside.
      {"mailto:help@corvane.com", kApp, false, false},
      {"tel:+15551234", kApp, false, false},
      {"file:///etc/passwd", "", false, false},
      {"http://example.com/", "", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url + " with app_url " + (c.app_url.empty() ? "absent" : c.app_url));
    const url::Url url = parse_url(c.url);
    EXPECT_EQ(is_internal_url(url, app(c.app_url)), c.internal);
    EXPECT_EQ(is_app_page(url, app(c.app_url)), c.app_page);
  }
}

TEST(HostClassification, RelatedAppHosts) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {kApp, {"corvane.com", "www.corvane.com"}},
      {"https://app.corvane.com:8443/x", {"corvane.com", "www.corvane.com"}},
      {"https://app.eu.corvane.co.uk/", {"eu.corvane.co.uk", "www.eu.corvane.co.uk"}},
      {"https://app.localhost/", {}},
      {"https://corvane.com/", {}},
      {"https://application.corvane.com/", {}},
      {"https://web.app.corvane.com/", {}},
      {"", {}},
  };
  for (const auto& [app_url, expected] : cases) {
    SCOPED_TRACE(app_url);
    EXPECT_EQ(related_app_hosts(app(app_url)), expected);
  }
}

}  // namespace
}  // namespace corvane
