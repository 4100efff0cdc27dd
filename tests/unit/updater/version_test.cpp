#include "services/updater/version.h"

#include <gtest/gtest.h>

namespace corvane::updater {
namespace {

TEST(Version, ParsesAndRendersSemanticVersions) {
  struct Case {
    std::string text;
    std::string expect;  // rendered text, or "!" + start of the failure
  } cases[] = {
      {"1.0.3", "1.0.3"},
      {"10.20.30-rc.1.alpha-2+build.007", "10.20.30-rc.1.alpha-2+build.007"},
      {"1.0.3+7", "1.0.3+7"},
      {"1.0", "!invalid version `1.0`: expected major.minor.patch"},
      {"01.0.0", "!invalid version `01.0.0`: the major number has a leading zero"},
      {"1.0.0-01", "!invalid version `1.0.0-01`: numeric pre-release identifier has a leading zero"},
      {"1.0.0-", "!invalid version `1.0.0-`: empty or invalid pre-release identifier"},
      {"1.0.0+a..b", "!invalid version `1.0.0+a..b`: empty or invalid build metadata identifier"},
      {"1.x.0", "!invalid version `1.x.0`: the minor number must be digits"},
      {"v1.0.0", "!invalid version `v1.0.0`: the major number must be digits"},
  };
  for (const auto& c : cases) {
    auto parsed = Version::parse(c.text);
    EXPECT_EQ(parsed ? parsed->to_string() : "!" + parsed.error().message, c.expect) << c.text;
  }
  EXPECT_EQ(strip_v("vv1.0.0"), "1.0.0");
}

TEST(Version, PrecedenceWithBuildMetadataAsTheLastTieBreaker) {
  // Each row: a < b for updates; `precedence_equal` when only build metadata differs.
  struct Case {
    std::string a, b;
    bool precedence_equal;
  } cases[] = {
      {"1.0.3", "1.0.4", false},
      {"1.9.0", "1.10.0", false},
      {"1.0.4-beta.1", "1.0.4", false},
      {"1.0.4-beta.1", "1.0.4-beta.2", false},
      {"1.0.4-beta.2", "1.0.4-beta.10", false},
      {"1.0.4-1", "1.0.4-alpha", false},
      {"1.0.4-alpha", "1.0.4-alpha.1", false},
      {"1.0.4-alpha.beta", "1.0.4-beta", false},
      {"1.0.3", "1.0.3+1", true},
      {"1.0.3+1", "1.0.3+2", true},
      {"1.0.3+2", "1.0.3+10", true},
      {"1.0.3+9", "1.0.3+a", true},
  };
  for (const auto& c : cases) {
    Version a = *Version::parse(c.a), b = *Version::parse(c.b);
    EXPECT_LT(compare_for_update(a, b), 0) << c.a << " < " << c.b;
    EXPECT_GT(compare_for_update(b, a), 0) << c.b << " > " << c.a;
    EXPECT_EQ(compare_precedence(a, b) == 0, c.precedence_equal) << c.a << " vs " << c.b;
    EXPECT_FALSE(a == b);
  }
  EXPECT_EQ(compare_for_update(*Version::parse("1.0.3+1"), *Version::parse("1.0.3+1")), 0);
}

}  // namespace
}  // namespace corvane::updater
