/*
 * Checks the page scripts as text, without running any JavaScript. link_capture_hosts derives two
 * host lists from the app URL, build_link_capture_script writes them into a script, and the tests
 * search the result for exact fragments, so a change in spacing or quoting there also shows up
 * here.
 */
#include "lib/page_scripts.h"

#include <gtest/gtest.h>

#include "test_urls.h"

namespace corvane {
namespace {

using testing::parse_url;

TEST(LinkCaptureScript, HostListsFollowTheAppHost) {
  struct Case {
    std::string app_url;
    std::vector<std::string> own;
  };
  const std::vector<std::string> payment = {"whop.com", "checkout.stripe.com", "hooks.stripe.com"};
  const std::vector<Case> cases = {
      {"https://app.corvane.com:8443/", {"app.corvane.com", "corvane.com", "www.corvane.com"}},
      {"https://corvane.com/", {"corvane.com"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.app_url);
    std::vector<std::string> own = c.own;
    own.insert(own.end(), payment.begin(), payment.end());
    // The inside list is the own list plus the sign-in hosts, and the comparison includes order.
    // For app.corvane.com that makes 3 + 3 = 6 own and 9 inside; for corvane.com, which has no
    // related hosts, 4 and 7.
    std::vector<std::string> inside = own;
    inside.insert(inside.end(), {"accounts.google.com", "accounts.youtube.com", "appleid.apple.com"});

    const LinkCaptureHosts hosts = link_capture_hosts(parse_url(c.app_url));
    EXPECT_EQ(hosts.own, own);
    EXPECT_EQ(hosts.inside, inside);
  }
}

TEST(LinkCaptureScript, WritesTheListsAsEscapedArrayLiterals) {
  const std::string script =
      build_link_capture_script(link_capture_hosts(parse_url("https://app.corvane.com/")));
  EXPECT_NE(script.find(R"(var own = ["app.corvane.com","corvane.com","www.corvane.com","whop.com",)"
                        R"("checkout.stripe.com","hooks.stripe.com"];)"),
            std::string::npos);
  EXPECT_NE(
      script.find(R"("hooks.stripe.com","accounts.google.com","accounts.youtube.com","appleid.apple.com"];)"),
      std::string::npos);
  // The escaped leading dot and the end anchor keep evilwhop.com from matching. The bare whop.com
  // comes from the list instead.
  EXPECT_NE(script.find(R"(/\.whop\.com$/)"), std::string::npos);
  EXPECT_NE(script.find(R"(/\.supabase\.co$/)"), std::string::npos);
  EXPECT_NE(script.find("document.addEventListener(\"click\""), std::string::npos);

  // Entries are JavaScript strings whatever they hold; a slot name inside one stays text.
  const std::string odd = build_link_capture_script({{"a\"b\\c\n\u2028", "@INSIDE@"}, {"x"}});
  // U+2028 is escaped because JavaScript before ES2019 treated it as a line end inside a string.
  EXPECT_NE(odd.find(R"(var own = ["a\"b\\c\n\u2028","@INSIDE@"];)"), std::string::npos);
  EXPECT_NE(odd.find(R"(var inside = ["x"];)"), std::string::npos);
}

TEST(PopupScript, SendsCloseToTheSentinelOnlyInAnOpenedTopFrame) {
  EXPECT_EQ(parse_url(std::string(POPUP_CLOSE_URL)).hostname(), POPUP_CLOSE_HOST);
  // The .invalid top-level domain is reserved and never resolves, so the sentinel cannot collide
  // with a real site.
  EXPECT_TRUE(std::string_view(POPUP_CLOSE_HOST).ends_with(".invalid"));
  EXPECT_NE(POPUP_SCRIPT.find("window.top !== window || !window.opener"), std::string::npos);
  EXPECT_NE(POPUP_SCRIPT.find("\"https://close-popup.corvane.invalid/\""), std::string::npos);
}

}  // namespace
}  // namespace corvane
