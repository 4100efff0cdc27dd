/*
 * Maps an error's domain name and code to a LoadFailureReason, and checks the domain names
 * themselves against the GIO library. A code has meaning only within its domain, so each row gives
 * both. The second test guards the first: were a name constant wrong, the table would still pass,
 * since it uses the same constants.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "shell/gtk/gtk.load_errors.h"

namespace corvane::shell::gtk {
namespace {

TEST(GtkLoadErrors, MapsEachDomainAndCodeToTheReasonTheRecoveryPolicyActsOn) {
  struct Row {
    std::string_view domain;
    int code;
    LoadFailureReason reason;
  };
  using R = LoadFailureReason;
  // Close neighbours part ways here: an unreachable network means Offline but an unreachable host
  // ConnectionFailed, and G_IO_ERROR_HOST_NOT_FOUND is HostNotFound while G_IO_ERROR_NOT_FOUND is
  // Other. The cancelled code under an unknown domain gives Other, so the domain has to be checked
  // as well.
  const Row rows[] = {
      {kIOErrorDomain, G_IO_ERROR_CANCELLED, R::Cancelled},
      {kIOErrorDomain, G_IO_ERROR_NETWORK_UNREACHABLE, R::Offline},
      {kIOErrorDomain, G_IO_ERROR_CONNECTION_REFUSED, R::ConnectionRefused},
      {kIOErrorDomain, G_IO_ERROR_TIMED_OUT, R::TimedOut},
      {kIOErrorDomain, G_IO_ERROR_HOST_NOT_FOUND, R::HostNotFound},
      {kIOErrorDomain, G_IO_ERROR_HOST_UNREACHABLE, R::ConnectionFailed},
      {kIOErrorDomain, G_IO_ERROR_CONNECTION_CLOSED, R::ConnectionFailed},
      {kIOErrorDomain, G_IO_ERROR_PARTIAL_INPUT, R::ConnectionFailed},
      {kIOErrorDomain, G_IO_ERROR_NOT_CONNECTED, R::ConnectionFailed},
      {kIOErrorDomain, G_IO_ERROR_PROXY_FAILED, R::ConnectionFailed},
      {kIOErrorDomain, G_IO_ERROR_PROXY_AUTH_FAILED, R::ConnectionFailed},
      {kIOErrorDomain, G_IO_ERROR_PROXY_NEED_AUTH, R::ConnectionFailed},
      {kIOErrorDomain, G_IO_ERROR_PROXY_NOT_ALLOWED, R::ConnectionFailed},
      {kIOErrorDomain, G_IO_ERROR_FAILED, R::Other},
      {kIOErrorDomain, G_IO_ERROR_NOT_FOUND, R::Other},
      {kResolverErrorDomain, G_RESOLVER_ERROR_NOT_FOUND, R::HostNotFound},
      {kResolverErrorDomain, G_RESOLVER_ERROR_TEMPORARY_FAILURE, R::HostNotFound},
      {kTlsErrorDomain, G_TLS_ERROR_BAD_CERTIFICATE, R::Tls},
      {kTlsErrorDomain, G_TLS_ERROR_HANDSHAKE, R::Tls},
      {kPolicyErrorDomain, 100, R::Cancelled},  // a type the view cannot show
      {kPolicyErrorDomain, 102, R::Cancelled},  // a load a policy decision stopped
      {kNetworkErrorDomain, network_error::kCancelled, R::Cancelled},
      {kNetworkErrorDomain, network_error::kTransport, R::ConnectionFailed},
      {kNetworkErrorDomain, 399, R::Other},  // the file does not exist
      {"some-other-domain", G_IO_ERROR_CANCELLED, R::Other},
      {"", 0, R::Other},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(load_failure_reason(r.domain, r.code), r.reason) << r.domain << " " << r.code;
  }
}

// The backend hands in g_quark_to_string of the error's domain: these are GIO's names.
TEST(GtkLoadErrors, TheDomainNamesAreTheOnesGioGivesItsErrors) {
  // G_IO_ERROR is a macro that calls GIO for the domain's quark, so the name is read from the
  // library at run time.
  EXPECT_EQ(kIOErrorDomain, g_quark_to_string(G_IO_ERROR));
  EXPECT_EQ(kResolverErrorDomain, g_quark_to_string(G_RESOLVER_ERROR));
  EXPECT_EQ(kTlsErrorDomain, g_quark_to_string(G_TLS_ERROR));
}

}  // namespace
}  // namespace corvane::shell::gtk
