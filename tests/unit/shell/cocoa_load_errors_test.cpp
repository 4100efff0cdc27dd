#include <gtest/gtest.h>

#include "shell/cocoa/cocoa.load_errors.h"

namespace corvane::shell::cocoa {
namespace {

TEST(UrlLoadErrors, MapsEachDomainAndCodeToTheReasonTheRecoveryPolicyActsOn) {
  struct Row {
    std::string_view domain;
    long code;
    LoadFailureReason reason;
  };
  using R = LoadFailureReason;
  const Row rows[] = {
      {kURLErrorDomain, -1009, R::Offline},
      {kURLErrorDomain, -1003, R::HostNotFound},
      {kURLErrorDomain, -1006, R::HostNotFound},
      {kURLErrorDomain, -1004, R::ConnectionRefused},
      {kURLErrorDomain, -1005, R::ConnectionFailed},
      {kURLErrorDomain, -1020, R::ConnectionFailed},
      {kURLErrorDomain, -1001, R::TimedOut},
      {kURLErrorDomain, -1200, R::Tls},
      {kURLErrorDomain, -1202, R::Tls},
      {kURLErrorDomain, -1206, R::Tls},
      {kURLErrorDomain, -999, R::Cancelled},
      // Neither the network nor a secure connection: a bad address, a page the cache
      // alone was to give, the edges of the secure-connection range.
      {kURLErrorDomain, -1000, R::Other},
      {kURLErrorDomain, -1002, R::Other},
      {kURLErrorDomain, -2000, R::Other},
      {kURLErrorDomain, -1199, R::Other},
      {kURLErrorDomain, -1207, R::Other},
      // A navigation refused by the policy or turned into a download, and a type the
      // view cannot show: stopped on purpose.
      {kWebKitErrorDomain, 102, R::Cancelled},
      {kWebKitErrorDomain, 100, R::Cancelled},
      {kWebKitErrorDomain, 103, R::Cancelled},
      {kWebKitErrorDomain, 204, R::Other},
      // A code means nothing outside its domain.
      {"WKErrorDomain", 2, R::Other},
      {"WKErrorDomain", -1009, R::Other},
      {"", -999, R::Other},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(url_load_failure_reason(r.domain, r.code), r.reason) << r.domain << " " << r.code;
  }
}

}  // namespace
}  // namespace corvane::shell::cocoa
